/*
 * Runs one generation as a chain: the summary request, then from its reply the risks request, and
 * both results are published together in one changed(). A failure, the deadline and a cancel all
 * end in finishWithText() instead. m_loading keeps a second run from starting, the ticket from
 * m_run tells wanted replies from stale ones, and one timer spans both requests.
 */
#include "DiffSummaryModel.h"

#include "Services/AnthropicClient.h"
#include "ViewModels/Editor/MarkdownConverter.h"

#include <QPointer>
#include <QTimer>

DiffSummaryModel::Backend DiffSummaryModel::clientBackend(AnthropicClient &client)
{
    // The backend does not own the client. Once the client is destroyed the pointer is null and a
    // request does nothing, so no reply comes and the deadline ends the run.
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
    backend.cancel = [guarded](QObject *context) {
        if (guarded)
            guarded->cancel(context);
    };
    return backend;
}

DiffSummaryModel::DiffSummaryModel(Backend backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(m_backend.deadline);
    // A reply that never comes must not leave "Analyzing" on screen for good.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (!m_loading)
            return;
        // The ticket goes stale before the backend is told, so a reply delivered during that call
        // is already dropped. The backend's cancel may be unset, and calling an empty
        // std::function would throw.
        m_run.cancel();
        if (m_backend.cancel)
            m_backend.cancel(this);
        finishWithText(QStringLiteral("Error generating summary: no answer within %1 seconds. Try Generate again.")
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(m_backend.deadline).count()));
    });
}

void DiffSummaryModel::cancel()
{
    if (!m_loading)
        return;
    m_run.cancel();
    if (m_backend.cancel)
        m_backend.cancel(this);
    m_deadline->stop();
    finishWithText(QStringLiteral("Summary cancelled."));
}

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
    // Error text is not Markdown: it is escaped, so a "<" in it shows as typed.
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

    // The replies come to this model (the context), and only while the run is current: a model
    // destroyed meanwhile makes its ticket stale too.
    const Background::Task::Ticket run = m_run.renew();
    // Running before the request is made, so a reply that comes during the call itself finds a
    // timer to stop.
    m_deadline->start();
    QPointer<DiffSummaryModel> self(this);
    m_backend.summarize(m_diff, this, [self, run](const AnthropicResult<QString> &summary) {
        // Must come before any use of self, which is null once the model is gone.
        if (!run.isCurrent())
            return;
        if (!summary) {
            self->finishWithError(summary.error());
            return;
        }
        const QString text = summary.value();
        // The summary text travels in the capture and is not stored yet, so a failure here shows
        // the error alone. The timer is not restarted: with a 60 second deadline, a summary that
        // took 45 leaves 15 for the risks.
        self->m_backend.detectRisks(self->m_diff, self, [self, run, text](const AnthropicResult<QStringList> &risks) {
            if (!run.isCurrent())
                return;
            if (!risks) {
                self->finishWithError(risks.error());
                return;
            }
            self->m_deadline->stop();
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
    finishWithText(QStringLiteral("Error generating summary: ") + error.description());
}

// The shared end of failed, timed out and cancelled runs. All fields are set before changed() is
// emitted, so a listener reads a finished state and may generate again at once.
void DiffSummaryModel::finishWithText(const QString &text)
{
    m_deadline->stop();
    m_summary = text;
    m_summaryIsError = true;
    m_risks.clear();
    m_loading = false;
    m_expanded = true;
    Q_EMIT changed();
}

#include "moc_DiffSummaryModel.cpp"
