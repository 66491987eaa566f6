#include "CommitDialogViewModel.h"

#include <Platform/VisibleText.h>

#include <Platform/FileName.h>
#include "Services/AppServices.h"

#include "Platform/Background.h"
#include "Services/PreferenceDefaults.h"
#include "Git/Repository.h"
#include "Services/GitLogging.h"
#include "Pipeline/FileChangeList.h"
#include "Pipeline/ProgramPlan.h"
#include <Services/APIKeyState.h>
#include <Services/CommitMessageGenerator.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

struct DiffText {
    QString text;
    QString error;
    bool ok = true;
};

DiffText collectDiffs(const std::shared_ptr<GitRunner> &runner, const QString &repositoryPath,
                      const QStringList &files, const GitLog &log)
{
    DiffText out;
    Repository repository(runner, repositoryPath, log);
    repository.setBackground(true);
    if (const GitOutcome<> opened = repository.open(); !opened) {
        out.ok = false;
        out.error = opened.text();
        return out;
    }
    const GitOutcome<QString> text =
        repository.diff().changesText(files, CommitDialogViewModel::kMaxAIInputBytes);
    if (!text) {
        out.ok = false;
        out.error = text.text();
        return out;
    }
    out.text = text.value();
    return out;
}

} // namespace

CommitDialogViewModel::CommitDialogViewModel(Setup setup, const AppServices &services, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_services(std::make_shared<const AppServices>(services))
{
    // Start from the sidebar's choice, but only among the files this dialog shows: a file the
    // user cannot see here must not be committed, and a stale one (no longer changed) would
    // make the add fail.
    findSubmodules();
    for (const QString &file : std::as_const(m_setup.modifiedFiles)) {
        if (startsTicked(file))
            m_selected.insert(file);
    }
    // A key read at last, or a keyring that did not answer, changes what Generate shows.
    connect(&services.keyState, &APIKeyState::changed, this, &CommitDialogViewModel::changed);
}

bool CommitDialogViewModel::startsTicked(const QString &file) const
{
    // A conflicted file holds git's markers until the user says otherwise; a submodule's
    // changes belong to its own repository.
    if (isConflicted(file) || isSubmodule(file))
        return false;
    if (m_setup.selectedFilesForCommit.contains(file))
        return true;
    // Without a choice in the sidebar every row starts ticked, but an untracked file (which may
    // hold a key) only ever by the user's own hand.
    const auto status = m_setup.statusOf.constFind(file);
    return m_setup.selectedFilesForCommit.isEmpty()
        && !ticksOnlyByHand(file,
                            status == m_setup.statusOf.constEnd() ? std::nullopt : std::optional<FileStatus>(*status),
                            m_setup.hiddenOf.value(file, HiddenFromStatus::no));
}

void CommitDialogViewModel::findSubmodules()
{
    m_submodules.clear();
    // Without submodules no row needs looking at on disk, which for twenty thousand rows would
    // hold the window up. (A repository nested without being declared is still refused at the
    // commit, with why.)
    if (!m_setup.repositoryPath || !QFileInfo::exists(*m_setup.repositoryPath + QStringLiteral("/.gitmodules")))
        return;
    for (const QString &file : std::as_const(m_setup.modifiedFiles)) {
        const auto it = m_setup.statusOf.constFind(file);
        // An untracked folder is listed as one too, but it is the parent's to add.
        if (it == m_setup.statusOf.constEnd() || *it == FileStatus::untracked || *it == FileStatus::deleted)
            continue;
        const QFileInfo info(file);
        if (info.isDir() && !info.isSymLink())
            m_submodules.insert(file);
    }
}

void CommitDialogViewModel::setRows(QStringList files, QHash<QString, FileStatus> statusOf,
                                    QHash<QString, QString> renamedFrom, GitOperation operation,
                                    QHash<QString, HiddenFromStatus> hiddenOf)
{
    // Every refresh while the sheet is open lands here; one that found what the rows already
    // say leaves them, and the ticks, alone.
    if (files == m_setup.modifiedFiles && statusOf == m_setup.statusOf && renamedFrom == m_setup.renamedFrom
        && operation == m_setup.operation && hiddenOf == m_setup.hiddenOf) {
        if (!m_rowsCurrent) {
            m_rowsCurrent = true;
            Q_EMIT changed();
        }
        return;
    }
    const QSet<QString> before(m_setup.modifiedFiles.cbegin(), m_setup.modifiedFiles.cend());
    QSet<QString> selected;
    Q_EMIT rowsAboutToChange();
    m_setup.modifiedFiles = std::move(files);
    m_setup.statusOf = std::move(statusOf);
    m_setup.hiddenOf = std::move(hiddenOf);
    m_setup.renamedFrom = std::move(renamedFrom);
    m_setup.operation = operation;
    findSubmodules();
    for (const QString &file : std::as_const(m_setup.modifiedFiles)) {
        const bool wanted = before.contains(file) ? m_selected.contains(file) : startsTicked(file);
        if (wanted && !isConflicted(file))
            selected.insert(file);
    }
    m_selected = std::move(selected);
    m_rowsCurrent = true;
    Q_EMIT rowsChanged();
    Q_EMIT changed();
}

void CommitDialogViewModel::markRowsStale()
{
    m_rowsCurrent = false;
    Q_EMIT changed();
}

bool CommitDialogViewModel::isConflicted(const QString &file) const
{
    const auto it = m_setup.statusOf.constFind(file);
    return it != m_setup.statusOf.constEnd() && *it == FileStatus::conflicted;
}

QStringList CommitDialogViewModel::keepMarkerLinesButtons()
{
    return {QStringLiteral("OK"), QStringLiteral("Keep These Lines")};
}

QStringList CommitDialogViewModel::gitlinkButtons(const GitlinkConflict &sides)
{
    const auto side = [](const QString &label, const QString &commit) {
        return commit.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, commit.left(7));
    };
    return {QStringLiteral("Cancel"), side(QStringLiteral("Keep Ours"), sides.ours),
            side(QStringLiteral("Take Theirs"), sides.theirs), QStringLiteral("Commit Checked Out Inside")};
}

void CommitDialogViewModel::resolveSubmodule(const QString &file)
{
    m_marking.run(
        [repo = *m_setup.repository, file]() mutable { return repo.actions().gitlinkConflict(file); },
        [this, file](const GitOutcome<std::optional<GitlinkConflict>> &sides) {
            if (!sides || !sides.value()) {
                Q_EMIT changed();
                m_services->prompter.alert(QStringLiteral("Could Not Mark as Resolved"),
                                           sides ? QStringLiteral("%1 is not a conflicted submodule.").arg(file)
                                                 : sides.text(),
                                           {QStringLiteral("OK")}, Prompter::Style::Warning);
                return;
            }
            // Git's own choices for a submodule: either side's commit, or the one checked out in
            // it; what is staged is that commit, never the folder's files.
            const int choice = m_services->prompter.alert(
                QStringLiteral("Resolve Submodule Conflict"),
                QStringLiteral("%1 is a submodule both sides moved. Choose the commit it records: ours, theirs, or "
                               "the one checked out in it now.")
                    .arg(rowPath(file)),
                gitlinkButtons(*sides.value()), Prompter::Style::Informational);
            if (choice < 1 || choice > 3) {
                Q_EMIT changed();
                return;
            }
            const GitlinkChoice chosen = choice == 1 ? GitlinkChoice::ours
                : choice == 2                        ? GitlinkChoice::theirs
                                                     : GitlinkChoice::checkedOutInside;
            const Background::Task::Ticket planned = m_marking.renew();
            m_markPlanned = true;
            ProgramPlan::start(this, *m_setup.repository, {GitAction::stage},
                               [this, planned, file, chosen](Repository granted) {
                if (!planned.isCurrent())
                    return;
                m_markPlanned = false;
                m_marking.run(
                    [repo = std::move(granted), file, chosen]() mutable {
                        return repo.actions().resolveGitlink(file, chosen);
                    },
                    [this, file](const GitOutcome<> &outcome) {
                        if (outcome) {
                            m_setup.statusOf.insert(file, FileStatus::modified);
                            m_selected.insert(file);
                        }
                        Q_EMIT changed();
                        if (!outcome)
                            m_services->prompter.alert(QStringLiteral("Could Not Mark as Resolved"), outcome.text(),
                                                       {QStringLiteral("OK")}, Prompter::Style::Warning);
                    });
            });
        });
    Q_EMIT changed();
}

void CommitDialogViewModel::markResolved(const QString &file, const QList<ConflictMarkerLine> &keptLines)
{
    if (!m_setup.repository || !isConflicted(file))
        return;
    if (isSubmodule(file)) {
        resolveSubmodule(file);
        return;
    }
    struct Marked {
        GitOutcome<> outcome = GitOutcome<>::success();
        QList<ConflictMarkerLine> markers; ///< what stopped it, when marker lines did
    };
    const Background::Task::Ticket planned = m_marking.renew();
    m_markPlanned = true;
    ProgramPlan::start(this, *m_setup.repository, {GitAction::stage},
                       [this, planned, file, keptLines](Repository granted) {
        if (!planned.isCurrent())
            return;
        m_markPlanned = false;
        m_marking.run(
            [repo = std::move(granted), file, keptLines]() mutable {
                Marked marked{repo.actions().markResolved(file, keptLines), {}};
                if (!marked.outcome) {
                    if (const GitOutcome<QList<ConflictMarkerLine>> lines = repo.actions().conflictMarkerLines(file))
                        marked.markers = lines.value();
                }
                return marked;
            },
            [this, file](const Marked &marked) {
                if (marked.outcome) {
                    m_setup.statusOf.insert(file, FileStatus::modified);
                    m_selected.insert(file);
                }
                Q_EMIT changed();
                if (marked.outcome)
                    return;
                if (marked.markers.isEmpty()) {
                    m_services->prompter.alert(QStringLiteral("Could Not Mark as Resolved"), marked.outcome.text(),
                                               {QStringLiteral("OK")}, Prompter::Style::Warning);
                    return;
                }
                // Lines that only look like markers (a test fixture, a text about merges) stay when the
                // user says so, naming exactly these lines; OK, the default, changes nothing.
                const int choice = m_services->prompter.alert(
                    QStringLiteral("Could Not Mark as Resolved"),
                    marked.outcome.text()
                        + QStringLiteral("\n\nIf these lines belong in the file, Keep These Lines marks it resolved "
                                         "with them in it, and they are committed as they are."),
                    keepMarkerLinesButtons(), Prompter::Style::Warning);
                if (choice == 1)
                    markResolved(file, marked.markers);
            });
    });
    Q_EMIT changed();
}

QString CommitDialogViewModel::operationNotice() const
{
    if (m_setup.operation == GitOperation::none)
        return {};
    if (m_setup.operation == GitOperation::bisect)
        return RepositoryActions::operationText(m_setup.operation)
            + QStringLiteral(": HEAD is detached at the commit being tested, so this commit lands there, on no "
                             "branch, and \"git bisect reset\" leaves it behind. Make a branch first to keep it.");
    return RepositoryActions::operationText(m_setup.operation)
        + QStringLiteral(". Git commits it whole: every staged change goes in with the files ticked here. "
                         "A conflicted file can be ticked once its markers are gone and it is marked resolved.");
}

bool CommitDialogViewModel::aiEnabled() const
{
    return PreferenceDefaults::boolean(m_services->preferences, QStringLiteral("enableAICommitMessages"));
}

bool CommitDialogViewModel::twoPhase() const
{
    return PreferenceDefaults::boolean(m_services->preferences, QStringLiteral("twoPhaseCommit"));
}

void CommitDialogViewModel::setChecked(const QString &file, bool checked)
{
    if (checked == m_selected.contains(file) || (checked && !isCheckable(file)))
        return;
    if (checked)
        m_selected.insert(file);
    else
        m_selected.remove(file);
    Q_EMIT changed();
}

QStringList CommitDialogViewModel::checkedFiles() const
{
    QStringList files;
    for (const QString &file : m_setup.modifiedFiles) {
        if (m_selected.contains(file))
            files.append(file);
    }
    return files;
}

QString CommitDialogViewModel::rowPath(const QString &file) const
{
    if (m_setup.repositoryPath) {
        const QString root = m_setup.repositoryPath->endsWith(QLatin1Char('/')) ? *m_setup.repositoryPath
                                                                                 : *m_setup.repositoryPath + QLatin1Char('/');
        if (file.startsWith(root) && file.size() > root.size()) {
            const QString relative = file.mid(root.size());
            const auto origin = m_setup.renamedFrom.constFind(relative);
            if (origin != m_setup.renamedFrom.constEnd() && !origin->isEmpty() && *origin != relative)
                return FileName::display(*origin) + QStringLiteral(" \u2192 ") + FileName::display(relative);
            return FileName::display(relative);
        }
    }
    return FileName::display(file);
}

QString CommitDialogViewModel::rowKind(const QString &file) const
{
    if (isSubmodule(file) && isConflicted(file))
        return QStringLiteral("Submodule conflict: choose its commit");
    if (isSubmodule(file))
        return QStringLiteral("Submodule: its own changes are committed inside it");
    const auto it = m_setup.statusOf.constFind(file);
    return it == m_setup.statusOf.constEnd()
               ? QString()
               : FileChangeList::kindText(*it, m_setup.hiddenOf.value(file, HiddenFromStatus::no));
}

QString CommitDialogViewModel::countText() const
{
    return QStringLiteral("%1 of %2 selected").arg(m_selected.size()).arg(m_setup.modifiedFiles.size());
}

void CommitDialogViewModel::setMessage(const QString &message)
{
    if (message == this->message())
        return;
    m_setup.message.set(message);
    if (!message.isEmpty() && !m_personalNotes.isEmpty() && message.startsWith(m_personalNotes))
        m_personalNotes.clear();
    Q_EMIT changed();
}

void CommitDialogViewModel::setPersonalNotes(const QString &notes)
{
    if (notes == m_personalNotes)
        return;
    m_personalNotes = notes;
    Q_EMIT changed();
}

bool CommitDialogViewModel::notesVisible() const { return twoPhase() && !m_personalNotes.isEmpty(); }

bool CommitDialogViewModel::canCommit() const
{
    if (message().trimmed().isEmpty() || isMarkingResolved() || !m_rowsCurrent)
        return false;
    if (m_setup.operation == GitOperation::none || m_setup.operation == GitOperation::bisect)
        return !m_selected.isEmpty();
    // Finishing an operation may take only what it staged, but never while a conflict is left.
    return std::none_of(m_setup.modifiedFiles.cbegin(), m_setup.modifiedFiles.cend(),
                        [this](const QString &file) { return isConflicted(file); });
}

bool CommitDialogViewModel::generateVisible() const
{
    return aiEnabled() && m_setup.generator
        && (m_setup.generator->isAuthenticated() || !m_setup.generator->keyUnreadable().isEmpty()) && !m_generating;
}

QString CommitDialogViewModel::generateUnavailable() const
{
    if (!generateVisible() || m_setup.generator->isAuthenticated())
        return {};
    return m_setup.generator->keyUnreadable();
}

void CommitDialogViewModel::appeared()
{
    // Finishing what git stopped in: its own message is offered, as its editor would.
    if (m_setup.operation != GitOperation::none && m_setup.operation != GitOperation::bisect && m_setup.repository
        && message().isEmpty()) {
        m_prepared.run([repo = *m_setup.repository] { return repo.actions().preparedMessage(); },
                       [this](const QString &prepared) {
                           // Whatever was typed meanwhile stays.
                           if (message().isEmpty() && !prepared.isEmpty())
                               setMessage(prepared);
                       });
        return;
    }
    if (aiEnabled() && m_setup.generator && m_setup.generator->isAuthenticated() && message().isEmpty())
        generateCommitMessage();
}

void CommitDialogViewModel::generateCommitMessage()
{
    if (!m_setup.repositoryPath || !m_setup.generator || m_generating)
        return;
    m_generating = true;
    const QUuid activity = m_services->activity.startOperation(QStringLiteral("Generating AI commit message"),
                                                              NetworkActivityTracker::OperationType::anthropic);
    Q_EMIT changed();

    // Reading the changes runs git: keep it off the UI thread. The reply is taken only while
    // this generation is the task's newest, so a cancel drops it whatever the generator does
    // with its request.
    const QStringList files = checkedFiles();
    m_messageAtStart = message();
    m_offered.clear();
    m_activity = activity;
    m_generation.run([runner = m_services->gitRunner, path = *m_setup.repositoryPath, files,
                      log = gitLogTo(m_services->logger)] {
        return collectDiffs(runner, path, files, log);
    },
                     [this](const DiffText &diff) {
        if (!diff.ok) {
            finishGeneration(std::nullopt, diff.error);
            return;
        }
        const Background::Task::Ticket ticket = m_generation.ticket();
        m_setup.generator->generateCommitMessage(
            diff.text, this, [this, ticket](const std::optional<QString> &generated, const QString &error) {
                if (ticket.isCurrent())
                    finishGeneration(generated, error);
            });
    });
}

void CommitDialogViewModel::cancelGeneration()
{
    if (!m_generating)
        return;
    m_generation.cancel();
    // A server that never answers would otherwise keep the request open until its deadline.
    if (m_setup.generator)
        m_setup.generator->cancel(this);
    m_generating = false;
    m_services->activity.endOperation(m_activity, false, QStringLiteral("Commit message generation cancelled"));
    Q_EMIT changed();
}

void CommitDialogViewModel::finishGeneration(const std::optional<QString> &reply, const QString &error)
{
    m_generating = false;
    m_services->activity.endOperation(m_activity);
    // A model's text shows its controls in the editor (an escape would drive nothing there, but
    // U+202E would turn the line around), and what is committed is what the editor showed: the
    // escapes, never the characters they stand for.
    const std::optional<QString> generated =
        reply ? std::optional<QString>(VisibleText::of(*reply, VisibleText::Lines::kept)) : std::nullopt;
    if (generated) {
        // Whatever stood there when the generation started is replaced; text typed since then
        // stays, and the reply waits beside it to be taken or let go.
        if (message() == m_messageAtStart) {
            putGenerated(*generated);
            Q_EMIT generatedPlaced();
        } else
            m_offered = *generated;
        Q_EMIT changed();
        return;
    }
    // What the user typed stays; only an empty field gets the fallback text.
    const bool keepTyped = !message().trimmed().isEmpty();
    if (!keepTyped)
        m_setup.message.set(fallbackMessage(VisibleText::of(error)));
    Q_EMIT changed();
    const QString closing = keepTyped ? QStringLiteral("Your message has been kept. You can edit it manually.")
                                      : QStringLiteral("A default message has been provided. You can edit it manually.");
    // A failure that names its cause (a refused key, 429, 529, the network's words) says that
    // alone; guesses are for one that came with no words at all.
    const QString said = error.trimmed().isEmpty()
        ? QStringLiteral("The commit message could not be generated, and no reason was given.\n\nPossible causes:\n"
                         "- No API key configured in Settings > Claude AI\n- Invalid API key\n- Network connection "
                         "issues\n- API rate limits\n\n")
        : QStringLiteral("Error: ") + error + QStringLiteral("\n\n");
    m_services->prompter.alert(QStringLiteral("Failed to Generate Commit Message"), said + closing,
                               {QStringLiteral("OK")}, Prompter::Style::Warning);
}

void CommitDialogViewModel::putGenerated(QString generated)
{
    m_offered.clear();
    m_setup.message.set(generated);
    if (twoPhase())
        m_personalNotes.clear();
}

void CommitDialogViewModel::useOfferedMessage()
{
    if (m_offered.isEmpty())
        return;
    putGenerated(m_offered);
    Q_EMIT changed();
}

void CommitDialogViewModel::dismissOfferedMessage()
{
    if (m_offered.isEmpty())
        return;
    m_offered.clear();
    Q_EMIT changed();
}

QString CommitDialogViewModel::fallbackMessage(const QString &error)
{
    return QStringLiteral("Update code\n\nNote: AI generation failed - ") + error;
}

QString CommitDialogViewModel::combinedMessage() const
{
    if (twoPhase() && !m_personalNotes.isEmpty())
        return m_personalNotes + QStringLiteral("\n\n") + message();
    return message();
}

void CommitDialogViewModel::commit()
{
    if (!canCommit())
        return;
    setMessage(combinedMessage());
    if (m_setup.onCommit) {
        const QStringList files = checkedFiles();
        m_setup.onCommit(files, files.size() == m_setup.modifiedFiles.size());
    }
}

void CommitDialogViewModel::close()
{
    if (m_setup.onCancelCommit)
        m_setup.onCancelCommit();
    if (m_setup.onClose)
        m_setup.onClose();
}

#include "moc_CommitDialogViewModel.cpp"
