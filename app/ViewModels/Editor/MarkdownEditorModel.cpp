/*
 * Works out the run line, clipboard text and badge afresh on each call from the open document, the
 * preferences and the usage tracker, so the view mode is the only state of its own that changes.
 * Tracker updates and certain preference changes are folded into one changed() signal that carries
 * no values; a listener has to call the getters again. Executing a spec only emits the built line,
 * and whoever is connected to that signal does the running.
 */
#include "MarkdownEditorModel.h"

#include "Models/SpecFileNames.h"

#include "ViewModels/MainWindow/AIProviderSettings.h"
#include "EditorDocument.h"
#include "Services/AnthropicClient.h"
#include "Services/Preferences.h"
#include "Services/TokenUsageTracker.h"

#include <Execution/SpecRunLine.h>

#include <QFileInfo>

// The document, preferences and tracker are held by reference, so they must outlive this object.
MarkdownEditorModel::MarkdownEditorModel(EditorDocument &document, Preferences &preferences, TokenUsageTracker &tracker,
                                         std::function<std::optional<QString>()> toolPath, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_preferences(preferences)
    , m_tracker(tracker)
    , m_toolPath(std::move(toolPath))
{
    connect(&m_tracker, &TokenUsageTracker::dailyUsageChanged, this, &MarkdownEditorModel::changed);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == AIProviderSettings::providerKey() || key == QLatin1String("useVurorOdodo")
            || key == QLatin1String("claudeModel"))
            Q_EMIT changed();
    });
}

void MarkdownEditorModel::setViewMode(ViewMode mode)
{
    // Setting the current mode again emits nothing, so a listener that writes the mode back from
    // changed() cannot loop.
    if (m_viewMode == mode)
        return;
    m_viewMode = mode;
    Q_EMIT changed();
}

bool MarkdownEditorModel::isSpec() const
{
    return SpecFileNames::isSpecPath(m_document.path());
}

QString MarkdownEditorModel::provider() const
{
    return AIProviderSettings::storedProvider(m_preferences);
}

QString MarkdownEditorModel::runLine() const
{
    SpecRunLine::Request request;
    request.provider = provider();
    request.targetPath = SpecRunLine::runTarget(m_document.path(), [](const QString &p) { return QFileInfo::exists(p); });
    // Calling an empty std::function would throw, so a missing finder counts as a tool not found.
    request.toolPath = m_toolPath ? m_toolPath() : std::nullopt;
    request.smallContext = m_preferences.boolValue(QStringLiteral("useVurorOdodo"), false);
    request.claudeCodeParameters = m_preferences.stringValue(QStringLiteral("claudeCodeParameters"));
    // The run asks for the model the application's own requests use, the one Settings shows.
    request.model = AnthropicClient::selectedModel(m_preferences);
    return SpecRunLine::executeLine(request);
}

QString MarkdownEditorModel::copyText() const
{
    return SpecRunLine::copyText(
        provider(), SpecRunLine::runTarget(m_document.path(), [](const QString &p) { return QFileInfo::exists(p); }));
}

void MarkdownEditorModel::executeSpec()
{
    Q_EMIT runInTerminalRequested(runLine());
}

QString MarkdownEditorModel::badgeTokens() const
{
    const qint64 total = m_tracker.dailyUsage().total();
    return total > 0 ? QStringLiteral("%1 tokens today").arg(total) : QString();
}

QString MarkdownEditorModel::badgeCost() const
{
    const TokenUsage usage = m_tracker.dailyUsage();
    // Without usage the cost stays empty instead of reading "$0.000".
    if (usage.total() <= 0)
        return QString();
    const std::optional<TokenUsageTracker::ModelPrice> price =
        TokenUsageTracker::price(AnthropicClient::selectedModel(m_preferences));
    if (!price)
        return QString();
    // Prices count per million tokens: at 3 for input and 15 for output, 200000 tokens in and
    // 10000 out give 0.6 + 0.15, shown as "$0.750".
    const double cost = price->input * double(usage.input) / 1e6 + price->output * double(usage.output) / 1e6;
    return QStringLiteral("$%1").arg(cost, 0, 'f', 3);
}

#include "moc_MarkdownEditorModel.cpp"
