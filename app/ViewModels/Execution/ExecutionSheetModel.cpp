/*
 * Turns the state of an execution engine into the texts and permissions of a sheet, and passes
 * start, cancel and discard on to it. Counters, files and the running state are read from the
 * engine at each call; kept here are how the last run ended, whether the sheet is done, the error
 * line and the resolved repository root. A run goes from start() to the finished handler, and a
 * discard from discard() to the revertFinished handler. Both handlers refresh the window's tree
 * where needed before they emit changed(), so a view can then read everything again.
 */
#include "ExecutionSheetModel.h"

#include "Services/AnthropicClient.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"
#include "Services/TokenUsageTracker.h"

#include <Execution/SpecExecutionEngine.h>

#include <QDir>
#include <QFileInfo>

ExecutionSheetModel::ExecutionSheetModel(SpecExecutionEngine &engine, AnthropicClient *client, Preferences &preferences,
                                         Prompter &prompter, QString specPath, std::optional<QString> repositoryRoot,
                                         std::function<void()> refresh, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_anthropicClient(client)
    , m_preferences(preferences)
    , m_prompter(prompter)
    , m_specPath(std::move(specPath))
    , m_root(std::move(repositoryRoot))
    , m_refresh(std::move(refresh))
{
    connect(&engine, &SpecExecutionEngine::changed, this, &ExecutionSheetModel::changed);
    connect(&engine, &SpecExecutionEngine::logAppended, this, &ExecutionSheetModel::logAppended);
    connect(&engine, &SpecExecutionEngine::finished, this, [this](const SpecExecutionEngine::Outcome &outcome) {
        using Kind = SpecExecutionEngine::Outcome::Kind;
        switch (outcome.kind) {
        case Kind::completed:
            // m_done is not set back anywhere, so a sheet whose run completed or hit the round
            // limit cannot start another. Cancelled and failed runs leave it false, which lets
            // canStart() allow a retry.
            m_done = true;
            m_ending = Ending::completed;
            break;
        case Kind::roundLimit:
            m_done = true;
            m_ending = Ending::stoppedAtLimit;
            break;
        case Kind::cancelled:
            m_error = QStringLiteral("Execution cancelled");
            m_ending = Ending::cancelled;
            break;
        case Kind::failed:
            m_error = outcome.error;
            m_ending = Ending::failed;
            break;
        }
        // A cancelled or failed run may have written files too, so the refresh depends on the file
        // list and not on how the run ended.
        if (m_refresh && !m_engine.modifiedFiles().isEmpty())
            m_refresh();
        Q_EMIT changed();
    });
    connect(&engine, &SpecExecutionEngine::revertFinished, this,
            [this](const ExecutionWorkspace::RevertReport &report) {
                // Even an incomplete revert may have put some files back, so the refresh does not
                // wait for complete().
                if (m_refresh)
                    m_refresh();
                if (report.complete()) {
                    Q_EMIT changed();
                    Q_EMIT closeRequested();
                    return;
                }
                // The sheet stays open so the user reads which files were left as they are.
                m_error = report.summary();
                Q_EMIT changed();
            });
    if (m_anthropicClient) {
        connect(m_anthropicClient, &AnthropicClient::isAuthenticatedChanged, this, [this](bool authenticated) {
            // Matched by its opening words, so the missing-key message goes away while an error
            // with other wording stays. Rewording the message set below without this test would
            // leave it showing after a key is added.
            if (authenticated && m_error.startsWith(QLatin1String("API key not configured")))
                m_error.clear();
            Q_EMIT changed();
        });
    }
    // canStart() is false without a key, so the sheet opens with the reason in its error line.
    if (!isAuthenticated())
        m_error = QStringLiteral("API key not configured. Please add your Anthropic API key in Settings.");
}

SpecExecutionEngine &ExecutionSheetModel::engine() const
{
    return m_engine;
}

QList<ExecutionLogEntry> ExecutionSheetModel::executionLog() const
{
    return m_engine.executionLog();
}

bool ExecutionSheetModel::isReverting() const
{
    return m_engine.isReverting();
}

QStringList ExecutionSheetModel::modifiedFiles() const
{
    return m_engine.modifiedFiles();
}

bool ExecutionSheetModel::isAuthenticated() const
{
    return !m_anthropicClient || m_anthropicClient->isAuthenticated();
}

QString ExecutionSheetModel::specName() const
{
    return QFileInfo(m_specPath).fileName();
}

bool ExecutionSheetModel::isRunning() const
{
    return engine().isExecuting();
}

bool ExecutionSheetModel::canStart() const
{
    return !m_done && !engine().isExecuting() && !engine().isReverting() && isAuthenticated();
}

bool ExecutionSheetModel::canClose() const
{
    return !engine().isExecuting() && !engine().isReverting();
}

bool ExecutionSheetModel::canCancel() const
{
    // A second cancel is not offered while the first is under way; canClose() stays false until
    // the engine stops executing.
    return engine().isExecuting() && !engine().isCancelling();
}

bool ExecutionSheetModel::canDiscard() const
{
    return canClose() && !engine().modifiedFiles().isEmpty();
}

// Before the sheet is done, keeping is offered only when there are files to keep, as after a
// failed or cancelled run.
bool ExecutionSheetModel::canKeep() const
{
    // With nothing written (every block refused, or all put back) the button closes the
    // sheet, so one button always does.
    return m_done ? canClose() : canDiscard();
}

QString ExecutionSheetModel::keepTitle() const
{
    return engine().modifiedFiles().isEmpty() ? QStringLiteral("Close") : QStringLiteral("Keep Changes");
}

QString ExecutionSheetModel::startTitle() const
{
    return engine().isExecuting() ? QStringLiteral("Executing...") : QStringLiteral("Start Execution");
}

QString ExecutionSheetModel::cancelTitle() const
{
    return engine().isCancelling() ? QStringLiteral("Cancelling...") : QStringLiteral("Cancel");
}

QString ExecutionSheetModel::roundTripsText() const
{
    return QStringLiteral("%1 / %2").arg(engine().roundTrips()).arg(SpecExecutionEngine::kMaxRounds);
}

bool ExecutionSheetModel::roundLimitReached() const
{
    // Judged by the count alone, so it is also true for a run that completed in its last allowed
    // round; m_ending tells the two apart.
    return engine().roundTrips() >= SpecExecutionEngine::kMaxRounds;
}

QString ExecutionSheetModel::tokenText() const
{
    return QString::number(engine().inputTokens() + engine().outputTokens());
}

QString ExecutionSheetModel::costText() const
{
    // Uses the model selected at the time of the call, so changing the selection reprices the
    // tokens already counted.
    const std::optional<TokenUsageTracker::ModelPrice> price =
        TokenUsageTracker::price(AnthropicClient::selectedModel(m_preferences));
    if (!price)
        return QStringLiteral("$0.00");
    // Prices are per million tokens: at 3 for input and 15 for output, 20000 input and 4000 output
    // tokens cost 0.06 + 0.06, shown as "$0.1200".
    const double cost = price->input * (double(engine().inputTokens()) / 1e6)
        + price->output * (double(engine().outputTokens()) / 1e6);
    return QStringLiteral("$%1").arg(cost, 0, 'f', 4);
}

QString ExecutionSheetModel::progressText() const
{
    return engine().progress();
}

QStringList ExecutionSheetModel::writtenFileNames() const
{
    QStringList names;
    for (const QString &file : m_engine.modifiedFiles())
        names.append(writtenFileName(file));
    return names;
}

QString ExecutionSheetModel::writtenFileName(const QString &absolutePath) const
{
    // The engine resolves the root through its links; compare against the same form.
    if (!m_realRoot)
        m_realRoot = m_root ? QFileInfo(*m_root).canonicalFilePath() : QString();
    // The root is empty when no repository is open or its folder does not exist, and the absolute
    // path is shown then. With root /home/u/app, /home/u/app/src/a.cpp is shown as src/a.cpp.
    return m_realRoot->isEmpty() ? absolutePath : QDir(*m_realRoot).relativeFilePath(absolutePath);
}

void ExecutionSheetModel::start()
{
    if (!canStart())
        return;
    // A missing repository is not part of canStart(), so the press gets through and is answered
    // with this message.
    if (!m_root) {
        m_error = QStringLiteral("No repository loaded");
        Q_EMIT changed();
        return;
    }
    // Cleared before the engine starts, so a retry does not show the last run's end, and an end
    // reported from within the call is not wiped.
    m_error.clear();
    m_ending = Ending::none;
    engine().start(m_specPath, *m_root);
}

void ExecutionSheetModel::cancel()
{
    engine().cancel();
}

QString ExecutionSheetModel::discardQuestion() const
{
    const QSet<QString> created = m_engine.createdFiles();
    QStringList removed;
    QStringList restored;
    // A file the run created has no earlier content, so putting it back means removing it; the
    // others are listed as restored.
    for (const QString &file : m_engine.modifiedFiles())
        (created.contains(file) ? removed : restored).append(QStringLiteral("  ") + writtenFileName(file));
    QString text = QStringLiteral("Put back everything this run wrote? This cannot be undone.");
    if (!removed.isEmpty())
        text += QStringLiteral("\n\nRemoved (the run created them):\n") + removed.join(QLatin1Char('\n'));
    if (!restored.isEmpty())
        text += QStringLiteral("\n\nRestored to what they held before the run:\n") + restored.join(QLatin1Char('\n'));
    text += QStringLiteral("\n\nA file changed since the run wrote it is kept as it is.");
    return text;
}

void ExecutionSheetModel::discard()
{
    if (!canDiscard())
        return;
    // Keeping is the answer a stray Return or Escape gives: only a deliberate Discard removes files.
    const int answer = m_prompter.alert(QStringLiteral("Discard Changes?"), discardQuestion(),
                                        {QStringLiteral("Cancel"), QStringLiteral("Discard Changes")},
                                        Prompter::Style::Warning);
    // The answer is the button's index, so 1 is "Discard Changes". canDiscard() is asked again
    // because the engine's state may have changed while the question was open.
    if (answer != 1 || !canDiscard())
        return;
    engine().revert();
}

QString ExecutionSheetModel::titleText() const
{
    if (isRunning())
        return QStringLiteral("Execute with Anthropic");
    switch (m_ending) {
    case Ending::none: break;
    case Ending::completed: return QStringLiteral("Execution Completed");
    case Ending::stoppedAtLimit: return QStringLiteral("Execution Stopped at Its Limit");
    case Ending::cancelled: return QStringLiteral("Execution Cancelled");
    case Ending::failed: return QStringLiteral("Execution Failed");
    }
    return QStringLiteral("Execute with Anthropic");
}

QString ExecutionSheetModel::endingText() const
{
    if (isRunning())
        return {};
    QString how;
    switch (m_ending) {
    case Ending::none: return {};
    case Ending::completed: how = QStringLiteral("Execution completed"); break;
    case Ending::stoppedAtLimit:
        how = QStringLiteral("Execution stopped at its limit of %1 round trips without being declared complete")
                  .arg(SpecExecutionEngine::kMaxRounds);
        break;
    case Ending::cancelled: how = QStringLiteral("Execution cancelled"); break;
    case Ending::failed: how = QStringLiteral("Execution failed"); break;
    }
    const qsizetype files = engine().modifiedFiles().size();
    if (files == 0)
        return how + QStringLiteral("; no files were written");
    // Three files after a failed run give "Execution failed; 3 files written".
    return how + (files == 1 ? QStringLiteral("; 1 file written") : QStringLiteral("; %1 files written").arg(files));
}

#include "moc_ExecutionSheetModel.cpp"
