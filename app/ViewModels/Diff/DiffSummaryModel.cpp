#include "DiffSummaryModel.h"

#include "Services/AnthropicClient.h"
#include "ViewModels/Editor/MarkdownConverter.h"

#include <QPointer>

DiffSummaryModel::Backend DiffSummaryModel::clientBackend(AnthropicClient &client)
{
    QPointer<AnthropicClient> guarded(&client);
    Backend backend;
    backend.summarize = [guarded](const QString &diff, QObject *context, Reply<QString> done) {
        if (guarded)
            guarded->generateDiffSummary(diff, context, std::move(done));
    };
    backend.detectRisks = [guarded](const QString &diff, QObject *context,
                                    Reply<QStringList> done) {
        if (guarded)
            guarded->detectDiffRisks(diff, context, std::move(done));
    };
    return backend;
}

DiffSummaryModel::DiffSummaryModel(Backend backend, QObject *parent) : QObject(parent), m_backend(std::move(backend)) {}

void DiffSummaryModel::setDiffContent(const QString &diff)
{
    if (m_diff == diff)
        return;
    m_diff = diff;
    Q_EMIT changed();
}

QString DiffSummaryModel::summaryHtml() const
{
    if (m_summary.isEmpty())
        return {};
    if (m_summaryIsError)
        return QStringLiteral("<p>") + m_summary.toHtmlEscaped() + QStringLiteral("</p>");
    return MarkdownConverter::bodyHtml(m_summary);
}

void DiffSummaryModel::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT changed();
}

void DiffSummaryModel::generate()
{
    if (m_diff.isEmpty() || m_loading)
        return;
    m_loading = true;
    m_summary.clear();
    m_summaryIsError = false;
    m_risks.clear();
    Q_EMIT changed();

    QPointer<DiffSummaryModel> self(this);
    m_backend.summarize(m_diff, this, [self](const AnthropicResult<QString> &summary) {
        if (!self)
            return;
        if (!summary) {
            self->finishWithError(summary.error());
            return;
        }
        const QString text = summary.value();
        self->m_backend.detectRisks(self->m_diff, self, [self, text](const AnthropicResult<QStringList> &risks) {
            if (!self)
                return;
            if (!risks) {
                self->finishWithError(risks.error());
                return;
            }
            self->m_summary = text;
            self->m_risks = risks.value();
            self->m_loading = false;
            self->m_expanded = true;
            Q_EMIT self->changed();
        });
    });
}

void DiffSummaryModel::finishWithError(const ApiError &error)
{
    m_summary = QStringLiteral("Error generating summary: ") + error.description();
    m_summaryIsError = true;
    m_risks.clear();
    m_loading = false;
    m_expanded = true;
    Q_EMIT changed();
}
