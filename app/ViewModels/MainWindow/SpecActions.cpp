/*
 * Writes specs and bug reports into the repository, then refreshes the tree and, after a delay,
 * asks for the new file to be selected. A template spec goes through ProgramPlan and a background
 * task, whose outcome comes back as a path or an error. A dictated report starts with an
 * availability check, is polled until the dictation ends, and is then written directly in the
 * calling thread. One clock, replaceable through setClock, times the selection delays and the
 * polling.
 */
#include "SpecActions.h"
#include "Services/AppServices.h"

#include "RepositoryViewModel.h"

#include "Pipeline/ProgramPlan.h"
#include "Platform/Background.h"
#include <Git/Repository.h>
#include <Platform/Clock.h>
#include <Services/BugReportWriter.h>
#include <Services/DictationBackend.h>
#include <Services/VoiceDictationHandler.h>
#include <Services/Logger.h>
#include <Services/Prompter.h>
#include <Services/SpecTemplateManager.h>
#include <Services/SpecsFolder.h>

#include <QFileInfo>

namespace {

// Milliseconds between starting the refresh and asking for the selection, which give the tree time
// to list the new file.
constexpr int kSpecSelectionDelayMs = 300;
constexpr int kReportSelectionDelayMs = 500;
// Milliseconds between two looks at whether the dictation has ended.
constexpr int kDictationCheckMs = 500;

/// The outcome of writing a spec off the UI thread.
struct SpecOutcome {
    // Empty means that writing failed: the completion step tests this field and reads `error` only
    // then.
    QString specPath;
    QString error;
};

} // namespace

// The struct is copied, so the caller's own AppServices object need not outlive this one.
SpecActions::SpecActions(RepositoryViewModel &repository, const AppServices &services, QObject *parent)
    : QObject(parent), m_repository(repository), m_services(std::make_shared<const AppServices>(services)), m_dictation(DictationBackend::createDefault())
{
}

// Defined here because the header only forward-declares the types its unique_ptrs own, and
// deleting them needs the full types. Members go in reverse order, so the handler goes before the
// backend it refers to.
SpecActions::~SpecActions() = default;

// References obtained earlier from dictation() or dictationHandler() dangle after this call.
// `backend` must not be null, since both accessors dereference it without a check.
void SpecActions::setDictationBackend(std::unique_ptr<DictationBackend> backend)
{
    m_handler.reset(); // it watches the backend that goes
    m_dictation = std::move(backend);
}

VoiceDictationHandler &SpecActions::dictationHandler()
{
    // A later setClock does not reach a handler that already exists, although the delays here
    // follow the new clock at once.
    if (!m_handler)
        m_handler = std::make_unique<VoiceDictationHandler>(*m_dictation, clock(), m_services->logger);
    return *m_handler;
}

Clock &SpecActions::clock() const { return m_clock ? *m_clock : m_services->clock; }

std::optional<QString> SpecActions::repositoryPath() const
{
    if (!m_repository.hasRepository())
        return std::nullopt;
    return m_repository.repositoryPath();
}

void SpecActions::createSpecFromTemplate(const QString &name, const QString &focus, const QString &templateId,
                                         bool isAIEnhanced)
{
    // With no repository open the request ends silently, before anything is written.
    const std::shared_ptr<const Repository> repository = m_repository.hasRepository() ? m_repository.repository() : nullptr;
    if (!repository)
        return;
    // All the writing sits inside the callback, so it starts no earlier than ProgramPlan hands
    // over the Repository that the files are staged with.
    ProgramPlan::start(this, *repository, {GitAction::stage}, [=, this](Repository granted) {
        // The references to the template manager and the logger are taken while the task is being
        // set up, so its body reads no member of this object from the other thread.
        Background::run(
            this,
            [=, repo = std::move(granted), &templates = m_services->specTemplates,
             &logger = m_services->logger]() mutable {
                SpecOutcome outcome;
                const SpecTemplateManager::Result created =
                    templates.createSpecFileWithTemplate(name, focus, templateId, repo.path(), isAIEnhanced);
                if (!created) {
                    // specPath stays empty here, which is what makes the completion show the
                    // alert.
                    outcome.error = created.error().message;
                    return outcome;
                }
                outcome.specPath = created.value().specPath;
                // A failed add leaves the files unstaged but written; the spec still opens.
                const GitOutcome<> added = repo.actions().add({created.value().specPath, created.value().planPath});
                if (!added)
                    logger.log(QStringLiteral("Could not stage the new spec: ") + added.text(), LogLevel::warning,
                               LogCategory::git);
                return outcome;
            },
            [this](const SpecOutcome &outcome) {
                // A failed staging does not come this way: its outcome still carries a path, so it
                // is logged and the spec is selected as usual.
                if (outcome.specPath.isEmpty()) {
                    m_services->prompter.alert(QStringLiteral("Create Spec Failed"),
                                              QStringLiteral("Could not create spec: ") + outcome.error,
                                              {QStringLiteral("OK")}, Prompter::Style::Critical);
                    return;
                }
                m_repository.refresh();
                // `outcome` is a reference that may be gone when the delay ends, so the delayed
                // call keeps its own copy of the path.
                const QString spec = outcome.specPath;
                clock().schedule(kSpecSelectionDelayMs, this, [this, spec] {
                    Q_EMIT selectRequested(spec);
                    m_repository.ensureSpecsFolderExpanded();
                });
            });
    });
}

void SpecActions::startZeltoReportCapture()
{
    VoiceDictationHandler &handler = dictationHandler();
    if (!handler.checkDictationAvailability()) {
        m_services->prompter.alert(QStringLiteral("Dictation Not Available"), handler.unavailableReason(),
                                  {QStringLiteral("OK")}, Prompter::Style::Informational);
        return;
    }
    handler.startDictation();
    clock().schedule(kDictationCheckMs, this, [this] { monitorDictationCompletion(); });
}

// Looks once and re-arms itself while dictation runs. A dictation that ends 1.2 s after the start
// is noticed at the 1.5 s look. One that ends without text stops the polling and writes no report.
void SpecActions::monitorDictationCompletion()
{
    const bool dictating = dictationHandler().isDictating();
    if (!dictating && !m_dictation->dictationText().isEmpty()) {
        createBugSpecFromDictation(m_dictation->dictationText());
        // Cleared once used, so that a later capture that yields nothing does not report the same
        // text again.
        m_dictation->setDictationText(QString());
        return;
    }
    if (dictating)
        clock().schedule(kDictationCheckMs, this, [this] { monitorDictationCompletion(); });
}

void SpecActions::createBugSpecFromDictation(const QString &text)
{
    const std::optional<QString> root = repositoryPath();
    if (!root)
        return;
    QString error;
    // `error` is filled in by the call and shown only when no folder comes back.
    const std::optional<QString> folder = SpecsFolder::forRepository(m_services->preferences, *root, &error);
    if (!folder) {
        m_services->prompter.alert(QStringLiteral("Failed to Create Bug Report"), error, {QStringLiteral("OK")},
                                  Prompter::Style::Critical);
        return;
    }
    const BugReportWriter::Result result = BugReportWriter::write(*folder, text, clock().now(), &m_services->ownWrites);
    if (!result.ok) {
        m_services->prompter.alert(QStringLiteral("Failed to Create Bug Report"), result.error, {QStringLiteral("OK")},
                                  Prompter::Style::Critical);
        return;
    }
    m_repository.refresh();
    const QString path = result.path;
    // Scheduled before the alert, so the delay counts from the refresh and not from the user's
    // answer.
    clock().schedule(kReportSelectionDelayMs, this, [this, path] { Q_EMIT selectRequested(path); });
    m_services->prompter.alert(QStringLiteral("Bug Report Created"),
                              QStringLiteral("Bug report '%1' has been created successfully.").arg(result.fileName),
                              {QStringLiteral("OK")}, Prompter::Style::Informational);
}

#include "moc_SpecActions.cpp"
