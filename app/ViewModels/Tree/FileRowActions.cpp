/*
 * Carries out the commands on file rows: staging, renaming, reverting, deleting, ignoring,
 * revealing and creating. An action typically gets the repository through m_hooks, puts its
 * questions to m_prompter, passes through ProgramPlan::start, whose continuation receives the
 * Repository to work with, and gives the git or disk work to Background::run. The second callback
 * there reports the outcome, calls refresh after a success and calls done() last. Steps that run
 * later capture copies of paths and names, because the FileItem reference may be gone by then. An
 * action that stops early calls done() too.
 */
#include "FileRowActions.h"

#include "Git/Repository.h"
#include "Services/AppServices.h"

#include "Models/FileNameRules.h"
#include "Pipeline/ProgramPlan.h"
#include "Platform/Background.h"
#include "Platform/FileName.h"
#include "Git/GitignoreFile.h"
#include "Models/NewFileTemplates.h"
#include "Services/AtomicWrite.h"
#include "Services/FileManagerReveal.h"
#include "Services/Logger.h"
#include "WindowManagement/NotificationNames.h"
#include "Services/NotificationCenter.h"
#include "Services/Prompter.h"
#include "Models/SpecFileNames.h"

#include "Services/SpecTemplateManager.h"

#include <QDir>
#include <QTextBoundaryFinder>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kOK = QStringLiteral("OK");

// Works on the text of the path, so the file need not exist: "/r/src/a.txt" gives "/r/src".
QString parentOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

QString joined(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

// Any hook may be left unset: each one is tested before it is called. The repository is not stored
// here; actions that need it ask for it again, so they work on the one current at that moment.
FileRowActions::FileRowActions(Hooks hooks, const AppServices &services, QObject *parent)
    : QObject(parent),
      m_hooks(std::move(hooks)),
      m_prompter(services.prompter),
      m_logger(services.logger),
      m_notifications(services.notifications),
      m_clock(services.clock),
      m_specTemplates(services.specTemplates),
      m_ownWrites(services.ownWrites)
{
}

// Empty both when the hook is unset and when the hook has no repository to give; callers treat the
// two alike.
std::optional<Repository> FileRowActions::repository() const
{
    return m_hooks.repository ? m_hooks.repository() : std::nullopt;
}

// Without the hook the id is a null QUuid. Callers carry it to endOperation just the same and need
// no test of their own.
QUuid FileRowActions::startOperation(const QString &description, ActivityType type)
{
    return m_hooks.startOperation ? m_hooks.startOperation(description, type) : QUuid();
}

void FileRowActions::endOperation(const QUuid &id, bool success, const QString &message)
{
    if (m_hooks.endOperation)
        m_hooks.endOperation(id, success, message);
}

void FileRowActions::refresh()
{
    if (m_hooks.refresh)
        m_hooks.refresh();
}

// Returns true when the name is refused, and the alert has been shown by then, so the caller has
// only to finish. It judges the name alone; whether something of that name already exists is for
// the callers to check.
bool FileRowActions::refuseName(const QString &title, const QString &name)
{
    const std::optional<QString> reason = invalidNameReason(name);
    if (!reason)
        return false;
    m_prompter.alert(title, *reason, {kOK}, Prompter::Style::Warning);
    return true;
}

QString FileRowActions::relativePath(const QString &path, const QString &repositoryPath)
{
    // The slash belongs to the prefix so that a sibling folder does not match: in "/work/app",
    // "/work/app/src/a.txt" becomes "src/a.txt", while "/work/app2/a.txt" comes back unchanged, as
    // does any other path outside the repository.
    const QString prefix = repositoryPath + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

QString FileRowActions::planPathForSpec(const QString &specPath)
{
    // The first candidate that exists wins, so their order is the preference. When none exists the
    // first is returned anyway, which means that a caller has to test the result for existence.
    // The list must not be empty.
    const QStringList candidates = SpecFileNames::planCandidates(specPath);
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    return candidates.first();
}

// --- Add to Git -------------------------------------------------------------------------

void FileRowActions::addToGit(const FileItem &item)
{
    const std::optional<Repository> repo = repository();
    if (!repo) {
        done();
        return;
    }
    // Opened before ProgramPlan::start; the id then travels through both callbacks, so the
    // outcome, good or bad, can close this same operation.
    const QUuid op = startOperation(QStringLiteral("Adding ") + item.name() + QStringLiteral(" to Git"),
                                    ActivityType::github);
    const QString name = item.name();
    ProgramPlan::start(this, *repo, {GitAction::stage}, [this, op, name, file = item.url()](Repository granted) {
        // The repository is moved into the work as copy, and mutable lets the work call actions()
        // on it as a non-const object. Nothing of this object is touched inside the work itself.
        Background::run(this, [copy = std::move(granted), file]() mutable { return copy.actions().add({file}); },
                        [this, op, name](const GitOutcome<> &outcome) {
                            if (outcome) {
                                endOperation(op, true, name + QStringLiteral(" added to Git"));
                                refresh();
                            } else {
                                endOperation(op, false, QStringLiteral("Failed to add file"));
                                m_prompter.alert(QStringLiteral("Add to Git Failed"),
                                                 QStringLiteral("Could not add file to Git: ") + outcome.text(), {kOK},
                                                 Prompter::Style::Critical);
                            }
                            done();
                        });
    });
}

void FileRowActions::addFileToGitFromSection(const QString &path)
{
    // The same staging as addToGit for a caller that has just a path. A failure is told through
    // the message of the ended operation, without an alert.
    const std::optional<Repository> repo = repository();
    if (!repo) {
        done();
        return;
    }
    const QUuid op = startOperation(QStringLiteral("Adding file to Git"), ActivityType::general);
    ProgramPlan::start(this, *repo, {GitAction::stage}, [this, op, path](Repository granted) {
        Background::run(this, [copy = std::move(granted), path]() mutable { return copy.actions().add({path}); },
                        [this, op](const GitOutcome<> &outcome) {
                            if (outcome) {
                                refresh();
                                endOperation(op, true, QStringLiteral("File added to Git"));
                            } else {
                                endOperation(op, false, outcome.text());
                            }
                            done();
                        });
    });
}

// --- Rename, revert, delete --------------------------------------------------------------

void FileRowActions::renameFile(const FileItem &item)
{
    const std::optional<QString> answer =
        m_prompter.textInput(QStringLiteral("Rename File"),
                                     QStringLiteral("Enter a new name for '") + item.name() + QStringLiteral("':"),
                                     item.name(), QStringLiteral("Rename"));
    if (!answer) {
        done();
        return;
    }
    // Blank and unchanged names end quietly, like a cancelled question. The comparison comes after
    // trimming, so "notes.md " entered for "notes.md" counts as unchanged and never reaches the
    // check for a clash, which the file itself would trigger.
    const QString newName = answer->trimmed();
    if (newName.isEmpty() || newName == item.name()) {
        done();
        return;
    }
    performRename(item, newName);
}

QString FileRowActions::renameFailureText(const GitFailure &failure)
{
    // The first three kinds return a fixed wording and leave failure.text out. gitError goes on to
    // the texts below, and with no default branch so would a kind added to the enum later.
    switch (failure.kind) {
    case RepositoryError::notOpen: return QStringLiteral("Repository is not open");
    case RepositoryError::invalidPath:
    case RepositoryError::workTreeElsewhere: return QStringLiteral("Invalid repository path");
    case RepositoryError::gitError: break;
    }
    // Git's own refusal carries git's words; anything else (a clash, a move the file system
    // refused) is no git error.
    if (failure.detail.isEmpty())
        return QStringLiteral("Could not rename file: ") + failure.text;
    return QStringLiteral("Git error: ") + failure.text;
}

void FileRowActions::performRename(const FileItem &item, const QString &newName)
{
    const std::optional<Repository> repo = repository();
    // The repository is tested first, so without one the name is not judged and no alert appears.
    // When the name is refused, the user has already been told.
    if (!repo || refuseName(QStringLiteral("Rename Failed"), newName)) {
        done();
        return;
    }
    const QString target = joined(parentOf(item.url()), newName);
    // exists() follows links and is false for a link whose target is gone. isSymLink() catches
    // that case, so a dangling link also counts as taking the name.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        m_prompter.alert(QStringLiteral("Rename Failed"),
                                 QStringLiteral("A file with the name '") + newName
                                     + QStringLiteral("' already exists."),
                                 {kOK}, Prompter::Style::Warning);
        done();
        return;
    }
    m_logger.log(QStringLiteral("Rename ") + item.url() + QStringLiteral(" to ") + target
                             + QStringLiteral(" in ") + repo->path(),
                         LogLevel::debug, LogCategory::fileOperations);
    const QString from = item.url();
    ProgramPlan::start(this, *repo, {GitAction::stage}, [this, from, target](Repository copy) {
        Background::run(this, [copy, from, target]() mutable { return copy.actions().moveFile(from, target); },
                        [this, from, target](const GitOutcome<> &outcome) {
                            if (outcome) {
                                // The refresh is asked for before the selection moves, because the
                                // tree had no row for the new path until the rename.
                                refresh();
                                followRename(from, target);
                            } else
                                m_prompter.alert(QStringLiteral("Rename Failed"), renameFailureText(outcome.failure()),
                                                 {kOK}, Prompter::Style::Critical);
                            done();
                        });
    });
}

void FileRowActions::followRename(const QString &from, const QString &to)
{
    // The file shown goes on under its new name: the old one would read as gone.
    const std::optional<QString> selected = m_hooks.selectedFile ? m_hooks.selectedFile() : std::nullopt;
    // The selection is read now, after the rename, and not when the action began, so a user who
    // has moved on to another file in the meantime is not pulled back.
    if (!selected || !m_hooks.selectFileInTree)
        return;
    // Renaming a folder moves what lies in it. With from "/r/lib", to "/r/core" and "/r/lib/x/a.c"
    // selected, mid(6) is "/x/a.c" and the new selection "/r/core/x/a.c". The added slash keeps
    // "/r/library" from matching. Any other selection stays as it is.
    if (*selected == from)
        m_hooks.selectFileInTree(to);
    else if (selected->startsWith(from + QLatin1Char('/')))
        m_hooks.selectFileInTree(to + selected->mid(from.size()));
}

// Runs in three rounds: a background query, a question chosen by its answer, and a background
// revert after the user agrees. Failures of the query and of the revert go to the setErrorMessage
// hook, not to an alert as in deleteFile.
void FileRowActions::revertFile(const FileItem &item)
{
    const std::optional<Repository> repo = repository();
    if (!repo) {
        done();
        return;
    }
    // What reverting does depends on whether the last commit has the file: ask git first (off
    // the UI thread), then ask the user what will really happen, then revert.
    Repository copy = *repo;
    const QString file = item.url();
    const QString name = item.name();
    // Carries the answers of the query from the background work to the question. renamedFrom stays
    // empty for a file that the last commit has, so a filled list is enough to recognise the new
    // name of a rename.
    struct Before {
        GitOutcome<bool> inHead;
        QStringList renamedFrom; ///< the old paths of a staged rename to `file`, repository-relative
    };
    Background::run(
        this,
        [copy, file]() {
            RepositoryActions actions = copy.actions();
            Before before{actions.isInHead(file), {}};
            // value() is read after the outcome has tested good. The old names are looked up just
            // for a file that git reports as absent from the last commit, which saves a second
            // query in the plain case.
            if (before.inHead && !before.inHead.value()) {
                if (const GitOutcome<QStringList> sources = actions.renamedFrom(file))
                    before.renamedFrom = sources.value();
            }
            return before;
        },
        [this, copy, file, name](const Before &before) {
            const GitOutcome<bool> &inHead = before.inHead;
            // Without this answer there is no telling which question would be true, so nothing is
            // asked and nothing is reverted.
            if (!inHead) {
                if (m_hooks.setErrorMessage)
                    m_hooks.setErrorMessage(QStringLiteral("Failed to revert file: ") + inHead.text());
                done();
                return;
            }
            // The new name of a staged rename: reverting undoes the rename, and the old file
            // comes back. Said so, with Cancel the default, since the new name's edits go.
            if (!before.renamedFrom.isEmpty()) {
                // Old paths "a.txt" and "b.txt" end up in the question as 'a.txt' and 'b.txt',
                // joined by "and".
                QStringList old;
                for (const QString &source : before.renamedFrom)
                    old << QLatin1Char('\'') + FileName::display(source) + QLatin1Char('\'');
                // Both texts go into one arg call, which fills %1 and %2 in a single pass. Chained
                // calls would replace a "%2" that happens to be part of the file's name.
                const int undo = m_prompter.alert(
                    QStringLiteral("Undo Rename"),
                    QStringLiteral("'%1' was renamed from %2 since the last commit. Reverting undoes the rename: %2 "
                                   "comes back as it was in the last commit, and '%1' goes, with every change made "
                                   "to it since.")
                        .arg(name, old.join(QStringLiteral(" and "))),
                    {QStringLiteral("Cancel"), QStringLiteral("Undo Rename")}, Prompter::Style::Warning);
                // Cancel comes first in this alert, so agreement is index 1, while in the two
                // questions below it is 0. Reordering the buttons means changing the matching
                // test; any answer but 1 leaves the file alone.
                if (undo != 1) {
                    done();
                    return;
                }
            }
            // A new file has nothing to go back to: reverting it deletes it, so the question
            // is the one Delete asks, and says so.
            const int answer = !before.renamedFrom.isEmpty() ? 0
                : inHead.value()
                ? m_prompter.alert(QStringLiteral("Revert Changes"),
                                   QStringLiteral("Are you sure you want to revert all changes to '") + name
                                       + QStringLiteral("'? This will discard all uncommitted changes to this file."),
                                   {QStringLiteral("Revert"), QStringLiteral("Cancel")}, Prompter::Style::Warning)
                : m_prompter.alert(QStringLiteral("Delete File"),
                                   QStringLiteral("'%1' is new since the last commit, so reverting it deletes it. Are you "
                                                  "sure you want to delete '%1'? It is taken out of Git and removed "
                                                  "from disk for good, and cannot be restored from Git.")
                                       .arg(name),
                                   {QStringLiteral("Delete"), QStringLiteral("Cancel")}, Prompter::Style::Warning);
            // A confirmed rename undo arrives here with 0 already set and is not asked about
            // twice. Otherwise 0 is the Revert or Delete button, whichever question was shown.
            if (answer != 0) {
                done();
                return;
            }
            // One revert call serves all three cases: changes discarded, new file deleted, rename
            // undone. The cases differ in the question, not in what is passed on.
            ProgramPlan::start(this, copy, {GitAction::stage}, [this, file](Repository granted) {
                Background::run(this, [granted, file]() mutable { return granted.actions().revert({file}); },
                                [this](const GitOutcome<> &outcome) {
                                    if (outcome)
                                        refresh();
                                    else if (m_hooks.setErrorMessage)
                                        m_hooks.setErrorMessage(QStringLiteral("Failed to revert file: ")
                                                                + outcome.text());
                                    done();
                                });
            });
        });
}

// Built like revertFile, with a query, a question and the work. The two texts differ because a
// tracked file can come back from the last commit and an untracked one cannot.
void FileRowActions::deleteFile(const FileItem &item)
{
    const std::optional<Repository> repo = repository();
    if (!repo) {
        done();
        return;
    }
    // The question has to say what happens, and that depends on whether git knows the file:
    // ask git first (off the UI thread), then ask the user, then delete.
    Repository copy = *repo;
    const QString file = item.url();
    const QString name = item.name();
    Background::run(
        this, [copy, file]() { return copy.actions().isTracked(file); },
        [this, copy, file, name](const GitOutcome<bool> &tracked) {
            // When git cannot say whether it tracks the file, the action ends with an alert and
            // the file stays, since neither wording could be promised.
            if (!tracked) {
                m_prompter.alert(QStringLiteral("Delete Failed"),
                                         QStringLiteral("Could not delete file: ") + tracked.text(), {kOK},
                                         Prompter::Style::Critical);
                done();
                return;
            }
            const QString question = tracked.value()
                ? QStringLiteral("Are you sure you want to delete '%1'? The deletion will be staged in Git; the "
                                 "file can be restored from the last commit.")
                : QStringLiteral("Are you sure you want to delete '%1'? Git does not track this file, so it is "
                                 "removed from disk for good and cannot be restored from Git.");
            // Both wordings share the same buttons, so 0 means Delete in either case and any other
            // answer keeps the file.
            const int answer = m_prompter.alert(QStringLiteral("Delete File"), question.arg(name),
                                                        {QStringLiteral("Delete"), QStringLiteral("Cancel")},
                                                        Prompter::Style::Warning);
            if (answer != 0) {
                done();
                return;
            }
            ProgramPlan::start(this, copy, {GitAction::stage}, [this, file](Repository granted) {
                // Tracked and untracked files take the same call; the earlier answer shaped the
                // question and is not handed on.
                Background::run(this, [granted, file]() mutable { return granted.actions().removeFile(file); },
                                [this](const GitOutcome<> &outcome) {
                                    if (outcome)
                                        refresh();
                                    else
                                        m_prompter.alert(QStringLiteral("Delete Failed"),
                                                         QStringLiteral("Could not delete file: ") + outcome.text(),
                                                         {kOK}, Prompter::Style::Critical);
                                    done();
                                });
            });
        });
}

// --- .gitignore ---------------------------------------------------------------------------

void FileRowActions::addToGitignore(const FileItem &item)
{
    const std::optional<Repository> repo = repository();
    if (!repo) {
        done();
        return;
    }
    const QUuid op = startOperation(QStringLiteral("Adding ") + item.name() + QStringLiteral(" to .gitignore"),
                                    ActivityType::general);
    const QString root = repo->path();
    // The repository's root is cut off, because patterns in a .gitignore are read relative to the
    // folder it lies in: "/r/build/out" in "/r" becomes "build/out".
    const QString relative = relativePath(item.url(), root);
    const bool isDirectory = item.isDirectory;
    const QString name = item.name();
    // The work needs just the root path, so it goes straight to Background::run without
    // ProgramPlan::start. Its result reads the other way round from a GitOutcome: an empty
    // optional means success, and a text is the reason for the failure.
    Background::run(
        this, [root, relative, isDirectory]() { return GitignoreFile::append(root, relative, isDirectory, true); },
        [this, op, name](const std::optional<QString> &error) {
            if (!error) {
                endOperation(op, true, name + QStringLiteral(" added to .gitignore"));
                refresh();
            } else {
                endOperation(op, false, QStringLiteral("Failed to update .gitignore"));
                m_prompter.alert(QStringLiteral("Update .gitignore Failed"),
                                         QStringLiteral("Could not update .gitignore: ") + *error, {kOK},
                                         Prompter::Style::Critical);
            }
            done();
        });
}

// The variant for a caller with just a path. It passes false for both flags of
// GitignoreFile::append, where addToGitignore passes the item's isDirectory and true, and it puts
// the error into the operation's message instead of an alert.
void FileRowActions::addToGitignoreFromSection(const QString &path)
{
    const std::optional<Repository> repo = repository();
    if (!repo) {
        done();
        return;
    }
    const QUuid op = startOperation(QStringLiteral("Adding to .gitignore"), ActivityType::general);
    const QString root = repo->path();
    const QString relative = relativePath(path, root);
    Background::run(
        this, [root, relative]() { return GitignoreFile::append(root, relative, false, false); },
        [this, op](const std::optional<QString> &error) {
            if (!error) {
                refresh();
                endOperation(op, true, QStringLiteral("Added to .gitignore"));
            } else {
                endOperation(op, false, QStringLiteral("Failed to add to .gitignore: ") + *error);
            }
            done();
        });
}

// --- Plan, refresh -----------------------------------------------------------------------

void FileRowActions::showInFileManager(const FileItem &item)
{
    // showItem is not given this object as a context, unlike Background::run, so the callback may
    // come after the object is gone. The QPointer is then null and the callback does nothing. This
    // action does not call done().
    FileManagerReveal::showItem(item.url(), [self = QPointer<FileRowActions>(this)](const QString &why) {
        if (!self)
            return;
        self->m_logger.log(why, LogLevel::warning, LogCategory::fileOperations);
        self->m_prompter.alert(QStringLiteral("Could Not Show in File Manager"), why, {kOK}, Prompter::Style::Warning);
    });
}

void FileRowActions::revealPlan(const FileItem &item)
{
    // The hook is told about the spec before the plan is looked for, so it runs even when the
    // alert below follows.
    if (m_hooks.revealPlanForSpec)
        m_hooks.revealPlanForSpec(item.url());
    const QString plan = planPathForSpec(item.url());
    // planPathForSpec also returns a path when no plan exists, hence this second test.
    if (!QFileInfo::exists(plan)) {
        m_prompter.alert(QStringLiteral("Plan Not Found"),
                                 QStringLiteral("No plan file exists for this specification yet."), {kOK},
                                 Prompter::Style::Informational);
        done();
        return;
    }
    // The refresh that shows the plan folder has to land before the tree can select in it.
    m_clock.schedule(500, this, [this, plan]() {
        if (m_hooks.selectFileInTree)
            m_hooks.selectFileInTree(plan);
        else
            m_notifications.post(NotificationNames::selectFileInTree, plan);
        done();
    });
}

void FileRowActions::refreshFolder(const FileItem &item)
{
    // A row that is not a folder has nothing to reread, so no operation is opened for it.
    if (!item.isDirectory) {
        done();
        return;
    }
    const QUuid op = startOperation(QStringLiteral("Refreshing ") + item.name(), ActivityType::general);
    refresh();
    endOperation(op, true, item.name() + QStringLiteral(" refreshed"));
    done();
}

// --- Creation ----------------------------------------------------------------------------

void FileRowActions::createNewSpec(const FileItem &folder)
{
    Q_UNUSED(folder); // the spec folder is the repository's, whatever folder row was used
    // A spec cannot be created without a repository: createSpecFile below is given its path.
    // performCreateFile, by contrast, goes on without one.
    const std::optional<Repository> repo = repository();
    if (!repo) {
        done();
        return;
    }
    const std::optional<QString> answer = m_prompter.textInput(
        QStringLiteral("Create New Spec"), QStringLiteral("Enter a name for the new spec (minimum 4 characters):"), {},
        QStringLiteral("Create"), QStringLiteral("task-list-name"));
    if (!answer) {
        done();
        return;
    }
    const QString name = answer->trimmed();
    // Characters as the user sees them: "é" typed as e and an accent is one.
    int characters = 0;
    // The starting position is not counted, so "task" yields the boundaries 1, 2, 3 and 4 and
    // passes. "caé" typed with a separate accent is 4 code units but 3 characters and is refused.
    // An empty name gives -1 at once and counts 0.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    while (graphemes.toNextBoundary() >= 0)
        ++characters;
    if (characters < 4) {
        m_prompter.alert(QStringLiteral("Invalid Spec Name"), QStringLiteral("Spec name must be at least 4 characters long."),
                         {kOK}, Prompter::Style::Warning);
        done();
        return;
    }
    struct Created {
        bool written = false;
        QString error;
    };
    ProgramPlan::start(this, *repo, {GitAction::stage}, [this, name](Repository granted) {
        // templates refers to the object behind m_specTemplates and is used by the background
        // work, so that object has to outlive the work. The repository is moved in and serves both
        // for its path and for staging.
        Background::run(
            this,
            [name, repo = std::move(granted), &templates = m_specTemplates]() mutable {
                Created r;
                const SpecTemplateManager::Result spec = templates.createSpecFile(name, repo.path());
                if (!spec) {
                    r.error = spec.error().message;
                    return r;
                }
                r.written = true;
                // Staging comes after written is set, so a failure here adds a message without
                // hiding the file that now exists.
                if (const GitOutcome<> added = repo.actions().add({spec.value().specPath}); !added)
                    r.error = QStringLiteral("the spec was created but could not be added to Git: ")
                        + added.text().trimmed();
                return r;
            },
            [this](const Created &r) {
                // A written spec shows in the tree even when staging it failed.
                if (r.written)
                    refresh();
                if (!r.error.isEmpty())
                    m_prompter.alert(QStringLiteral("Create Spec Failed"),
                                     QStringLiteral("Could not create spec: ") + r.error,
                                     {kOK}, Prompter::Style::Critical);
                done();
            });
    });
}

void FileRowActions::createNewFile(const FileItem &folder)
{
    const std::optional<std::pair<QString, int>> answer = m_prompter.textInputWithChoice(
        QStringLiteral("Create New File"), QStringLiteral("Enter a name for the new file:"), NewFileTemplates::titles(),
        0, QStringLiteral("Create"), QStringLiteral("filename.ext"));
    // Tested before completedName is called, so a blank answer ends the action instead of being
    // completed into a name.
    if (!answer || answer->first.trimmed().isEmpty()) {
        done();
        return;
    }
    // The chosen position in NewFileTemplates::titles() is the file type from here on:
    // completedName and later contents both get this number, so the order of the titles has to
    // match what those two expect.
    const int type = answer->second;
    performCreateFile(folder, NewFileTemplates::completedName(answer->first.trimmed(), type), type);
}

void FileRowActions::performCreateFile(const FileItem &folder, const QString &name, int fileType)
{
    // The name judged here is the completed one, which is also the name that will be written.
    if (refuseName(QStringLiteral("Create File Failed"), name)) {
        done();
        return;
    }
    const QString target = joined(folder.url(), name);
    // The early check, made while the user can still be told in plain words that the name is
    // taken. isSymLink() adds links whose target is missing, for which exists() is false.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        m_prompter.alert(QStringLiteral("File Already Exists"),
                                 QStringLiteral("A file with the name '") + name
                                     + QStringLiteral("' already exists in this directory."),
                                 {kOK}, Prompter::Style::Warning);
        done();
        return;
    }
    // Built before the background work starts, so the template and the date from m_clock are
    // settled here and the work receives finished bytes.
    const QByteArray bytes =
        NewFileTemplates::contents(fileType, name, NewFileTemplates::dateText(m_clock.now())).toUtf8();
    struct Created {
        bool written = false;
        QString error;
    };
    // Shared by both ways out of this function: directly with no repository, or later from the
    // continuation of ProgramPlan::start. It holds its captures by value and is itself copied into
    // that continuation, so it remains usable after this function has returned.
    const auto create = [this, target, bytes](std::optional<Repository> repo) {
        Background::run(
            this, [target, bytes, repo, ownWrites = &m_ownWrites]() mutable {
                Created r;
                // Checked again here: a file may have appeared since the question, and the save replaces.
                if (QFileInfo::exists(target)) {
                    r.error = QStringLiteral("A file with that name already exists.");
                    return r;
                }
                // The optional holds the reason when the write failed. written is still false at
                // that point, so the callback shows the alert and skips the refresh.
                if (const std::optional<QString> error = writeFileAtomically(target, bytes, ownWrites)) {
                    r.error = *error;
                    return r;
                }
                r.written = true;
                // Outside a repository the written file is the whole job, and the result goes back
                // with an empty error.
                if (!repo)
                    return r;
                if (const GitOutcome<> added = repo->actions().add({target}); !added)
                    r.error = QStringLiteral("the file was created but could not be added to Git: ")
                              + added.text().trimmed();
                return r;
            },
            [this](const Created &r) {
                // A written file shows in the tree even when staging it failed.
                if (r.written)
                    refresh();
                // Tested apart from written: a file that was created but not staged brings both
                // the refresh and the alert.
                if (!r.error.isEmpty())
                    m_prompter.alert(QStringLiteral("Create File Failed"),
                                             QStringLiteral("Could not create file: ") + r.error, {kOK},
                                             Prompter::Style::Critical);
                done();
            });
    };
    // Having no repository does not end this action as it does the git ones; the file is then
    // created without being staged.
    const std::optional<Repository> repo = repository();
    if (!repo) {
        create(std::nullopt);
        return;
    }
    ProgramPlan::start(this, *repo, {GitAction::stage}, [create](Repository granted) { create(std::move(granted)); });
}

// Needs no repository: git records files and not empty folders, so there would be nothing to
// stage.
void FileRowActions::createNewFolder(const FileItem &folder)
{
    const std::optional<QString> answer = m_prompter.textInput(
        QStringLiteral("Create New Folder"), QStringLiteral("Enter a name for the new folder:"), {},
        QStringLiteral("Create"), QStringLiteral("folder-name"));
    if (!answer || answer->trimmed().isEmpty()) {
        done();
        return;
    }
    performCreateFolder(folder, answer->trimmed());
}

void FileRowActions::performCreateFolder(const FileItem &folder, const QString &name)
{
    // With separators kept out of the name by invalidNameReason or not, mkdir below makes a single
    // level and expects the parent to exist.
    if (refuseName(QStringLiteral("Create Folder Failed"), name)) {
        done();
        return;
    }
    const QString parent = folder.url();
    // The checks run in the background together with the creation, so little time passes between
    // looking and making. The returned text is the error, and an empty one means success.
    Background::run(
        this, [parent, name]() -> QString {
            // The parent is tested first because the folder row may stand for a folder that has
            // been removed since. Each test has its own text, so the alert can name the cause;
            // mkdir alone would just return false.
            QDir dir(parent);
            if (!dir.exists())
                return QStringLiteral("The folder '%1' does not exist.").arg(parent);
            if (QFileInfo::exists(joined(parent, name)))
                return QStringLiteral("'%1' already exists.").arg(name);
            if (!dir.mkdir(name))
                return QStringLiteral("'%1' could not be created in %2.").arg(name, parent);
            return {};
        },
        [this](const QString &error) {
            // The refresh follows success alone, since a failed attempt leaves no new folder to
            // show.
            if (error.isEmpty())
                refresh();
            else
                m_prompter.alert(QStringLiteral("Create Folder Failed"),
                                         QStringLiteral("Could not create folder: ") + error, {kOK},
                                         Prompter::Style::Critical);
            done();
        });
}

#include "moc_FileRowActions.cpp"
