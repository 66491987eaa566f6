// RepositoryActions, the half that stages and commits: the guards of a repository in the
// middle of a merge, rebase, cherry-pick or revert, and the index put back when a commit fails.
#include "RepositoryCommit.h"

#include "GitOperations.h"
#include "PathListText.h"
#include "StagedRenames.h"

#include "HiddenEntries.h"
#include "IndexSnapshot.h"
#include "PathspecFile.h"
#include "StatusParser.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>
#include <Platform/ProcStat.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

/// What the user is told when a commit would take a conflicted file.
QString unresolvedText(const QStringList &paths)
{
    return QStringLiteral("%1 %2 still conflicted. Remove the conflict markers, mark %3 resolved, then commit.")
        .arg(pathListText(paths, 8),
             paths.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
             paths.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// The message as the dialog showed it, only the white space at its end left out, and git told to
// keep it as it is: the repository's cleanup mode and comment character would otherwise drop
// every line that starts with that character, and a template or sign-off add to it.
QString typedMessage(const QString &message)
{
    qsizetype end = message.size();
    while (end > 0 && message.at(end - 1).isSpace())
        --end;
    return message.left(end);
}

QStringList messageArguments(const QString &message)
{
    return {QStringLiteral("--cleanup=verbatim"), QStringLiteral("-m"), typedMessage(message)};
}

// An operation's "--continue" opens git's editor on the message (":" here, which changes nothing)
// and appends its help as comment lines, which only a cleanup that strips comments takes out
// again: git is given a comment character no line of the message starts with, so only its own
// lines go.
QStringList continueConfiguration(const QString &message)
{
    QString free = QStringLiteral("#");
    for (const QChar candidate : QStringLiteral("#;@!%^|~&*")) {
        bool starts = false;
        for (const QString &line : message.split(QLatin1Char('\n')))
            starts = starts || line.startsWith(candidate);
        if (!starts) {
            free = candidate;
            break;
        }
    }
    return {QStringLiteral("-c"), QStringLiteral("commit.cleanup=strip"), QStringLiteral("-c"),
            QStringLiteral("core.commentChar=") + free};
}

} // namespace

QString RepositoryCommit::messageFileOf(GitOperation operation) const
{
    const GitDirectories dirs = GitDirectories::at(m_path);
    if (!dirs.found())
        return {};
    const QString own = dirs.own + QLatin1Char('/');
    switch (operation) {
    case GitOperation::merge:
    case GitOperation::cherryPick:
    case GitOperation::revert:
        return own + QStringLiteral("MERGE_MSG");
    case GitOperation::rebase:
        // "rebase --continue" takes the picked commit's message from the rebase's own folder.
        if (QFileInfo::exists(own + QStringLiteral("rebase-merge")))
            return own + QStringLiteral("rebase-merge/message");
        return own + QStringLiteral("rebase-apply/final-commit");
    case GitOperation::am:
        return own + QStringLiteral("rebase-apply/final-commit");
    case GitOperation::none:
    case GitOperation::bisect:
        return {};
    }
    return {};
}

QString RepositoryCommit::preparedMessage() const
{
    const QString file = messageFileOf(GitOperations::inProgress(*this));
    if (file.isEmpty())
        return {};
    const GitDirectories dirs = GitDirectories::at(m_path);
    const FileAccess::ReadResult read = FileAccess::readRegularFileWithin(file, dirs.own, 1024 * 1024);
    if (!read.ok())
        return {};
    // Git strips its own comment lines (the conflicts it lists) when the message comes from
    // an editor; the message box is that editor here.
    QStringList lines;
    for (const QString &line : QString::fromUtf8(read.bytes).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('#')))
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

GitOutcome<QStringList> RepositoryCommit::stagedAmong(const QStringList &files) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QStringList args{QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only"),
                           QStringLiteral("-z"), QStringLiteral("--no-renames")};
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
    QSet<QString> staged;
    for (const QByteArray &path : result.out.split('\0'))
        if (!path.isEmpty())
            staged.insert(FileName::decode(path));
    QStringList found;
    for (const QString &file : files) {
        const std::optional<QString> rel = relativePathInside(file);
        if (rel && staged.contains(*rel))
            found.append(file);
    }
    return found;
}

GitOutcome<> RepositoryCommit::unstage(const QStringList &files)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    if (files.isEmpty())
        return GitOutcome<>::success();
    const GitOutcome<QStringList> relative = relativePaths(files);
    if (!relative)
        return relative.failed();
    const PathspecFile pathspec(relative.value());
    if (!pathspec.ok())
        return GitFailure{pathspec.error(), {}};
    // Only the index moves; each file on disk stays as it is. Before the first commit git
    // takes the missing HEAD as empty, so a new file leaves the index all the same.
    const QStringList args = QStringList{QStringLiteral("reset"), QStringLiteral("-q")} + pathspec.args();
    const GitResult result = userAction(args, true);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}

GitOutcome<> RepositoryCommit::add(const QStringList &files, GitAction action)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QStringList> relative = relativePaths(files);
    if (!relative)
        return relative.failed();
    if (relative.value().isEmpty())
        return GitOutcome<>::success();
    const GitOutcome<QStringList> unmerged = GitOperations::unmergedPaths(*this);
    if (!unmerged)
        return unmerged.failed();
    QStringList conflicted;
    for (const QString &path : relative.value()) {
        if (std::binary_search(unmerged.value().cbegin(), unmerged.value().cend(), path))
            conflicted.append(path);
    }
    if (!conflicted.isEmpty())
        return GitFailure{unresolvedText(conflicted), {}};
    if (const std::optional<GitFailure> failed = revealHidden(relative.value(), action))
        return *failed;
    const PathspecFile pathspec(relative.value());
    if (!pathspec.ok())
        return GitFailure{pathspec.error(), {}};
    const QStringList args = QStringList{QStringLiteral("add")} + pathspec.args();
    const GitResult result = userAction(args, true, action);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}

std::optional<GitFailure> RepositoryCommit::revealHidden(const QStringList &relative, GitAction action)
{
    const GitOutcome<QHash<QString, HiddenFromStatus>> hidden = hiddenEntries();
    if (!hidden)
        return hidden.failure();
    QStringList skipped, assumed;
    for (const QString &path : relative) {
        const HiddenFromStatus bits = hidden.value().value(path, HiddenFromStatus::no);
        if (bits == HiddenFromStatus::skipWorktree || bits == HiddenFromStatus::both)
            skipped.append(path);
        if (bits == HiddenFromStatus::assumeUnchanged || bits == HiddenFromStatus::both)
            assumed.append(path);
    }
    // git add refuses a skip-worktree file and passes over an assume-unchanged one without a
    // word, so a file the user ticked would silently stay out of the commit. update-index
    // applies only the last of its bit options to the paths, so each bit is a run of its own.
    const std::pair<QString, const QStringList *> clears[] = {{QStringLiteral("--no-skip-worktree"), &skipped},
                                                              {QStringLiteral("--no-assume-unchanged"), &assumed}};
    for (const auto &[option, paths] : clears) {
        for (const QStringList &piece : HiddenEntries::inPieces(*paths)) {
            const QStringList args = QStringList{QStringLiteral("update-index"), option, QStringLiteral("--")} + piece;
            const GitResult result = userAction(args, true, action);
            if (!result.ok())
                return failure(args.mid(0, 2), result, GitRunner::outputText(result));
        }
    }
    if (!skipped.isEmpty() || !assumed.isEmpty())
        log().info(QStringLiteral("Cleared the skip-worktree bit of %1 and the assume-unchanged bit of %2 of the "
                                  "files you chose to commit, so git takes them")
                       .arg(skipped.size())
                       .arg(assumed.size()));
    return std::nullopt;
}

GitOutcome<QStringList> RepositoryCommit::submodulesChangedInside(const QStringList &relative) const
{
    // A submodule is an index entry of mode 160000. Read from the index alone, this costs the
    // same for twenty thousand ticked files as for one, where a look at each on disk would not.
    const QStringList stageArgs{QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z")};
    const GitResult staged = git(stageArgs);
    if (!staged.ok())
        return failure(stageArgs, staged);
    QSet<QString> gitlinks;
    for (const QByteArray &entry : staged.out.split('\0')) {
        const qsizetype tab = entry.indexOf('\t');
        if (entry.startsWith("160000 ") && tab > 0)
            gitlinks.insert(FileName::decode(entry.mid(tab + 1)));
    }
    QStringList folders;
    if (!gitlinks.isEmpty()) {
        for (const QString &path : relative) {
            if (gitlinks.contains(path))
                folders.append(path);
        }
    }
    if (folders.isEmpty())
        return QStringList();
    const QStringList args = QStringList{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("-z"),
                                         QStringLiteral("--ignore-submodules=none"), QStringLiteral("--")}
        + folders;
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
    QStringList inside;
    // "1 <XY> <S><c><m><u> <mH> <mI> <mW> <hH> <hI> <path>": c is "C" when the submodule's
    // checked-out commit moved, and X is not "." when the parent already staged it.
    for (const QByteArray &record : result.out.split('\0')) {
        if (!record.startsWith("1 "))
            continue;
        const QList<QByteArray> fields = record.split(' ');
        if (fields.size() < 9 || !fields.at(2).startsWith('S') || fields.at(2).size() != 4)
            continue;
        const bool committable = fields.at(2).at(1) == 'C' || fields.at(1).at(0) != '.';
        if (committable)
            continue;
        // The path is what follows the eighth space, spaces of its own kept.
        qsizetype at = 0;
        for (int spaces = 0; spaces < 8 && at >= 0; ++spaces)
            at = record.indexOf(' ', at) + 1;
        inside.append(FileName::decode(record.mid(at)));
    }
    return inside;
}


namespace {

// A commit message as git's cleanups leave it: each line without its trailing white space, runs
// of blank lines as one, none at either end. A message typed and the one git stored compare
// equal under it whichever cleanup wrote the commit.
QString commitMessageShape(const QString &message)
{
    QStringList lines;
    for (QString line : message.split(QLatin1Char('\n'))) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
        if (line.isEmpty() && (lines.isEmpty() || lines.last().isEmpty()))
            continue;
        lines.append(line);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool RepositoryCommit::madeWithMessage(const QByteArray &headBefore, const QByteArray &headAfter,
                                        const QString &message) const
{
    // The commits HEAD gained along its first parents: a series that went on after this commit
    // (a rebase's next pick) has it below the tip. A hundred is more than any stop leaves.
    QStringList args{QStringLiteral("log"), QStringLiteral("--first-parent"), QStringLiteral("-z"),
                     QStringLiteral("--format=%B"), QStringLiteral("-n"), QStringLiteral("100"),
                     QString::fromLatin1(headAfter.trimmed())};
    if (!headBefore.trimmed().isEmpty())
        args << QStringLiteral("^") + QString::fromLatin1(headBefore.trimmed());
    args << QStringLiteral("--");
    const GitResult gained = gitAfterStop(args);
    if (!gained.ok())
        return false;
    const QString typed = commitMessageShape(message);
    for (const QByteArray &body : gained.out.split('\0')) {
        if (commitMessageShape(QString::fromUtf8(body)) == typed)
            return true;
    }
    return false;
}

namespace {

// The git folders in which a commit of this program is under way. A second window's commit there
// would find git's index lock held by the first for as long as its hooks run, fail with git's
// advice to delete the lock, and then put its own idea of the index back over the first one's.
std::mutex g_commitsMutex;
QSet<QString> g_commitsUnderWay; // guarded by g_commitsMutex

// This program's one commit in a git folder, for as long as it lives; held() is false when
// another one was there first.
class CommitUnderWay {
public:
    explicit CommitUnderWay(const QString &gitDir)
        : m_gitDir(QFileInfo(gitDir).canonicalFilePath().isEmpty() ? gitDir : QFileInfo(gitDir).canonicalFilePath())
    {
        const std::lock_guard lock(g_commitsMutex);
        m_held = !g_commitsUnderWay.contains(m_gitDir);
        if (m_held)
            g_commitsUnderWay.insert(m_gitDir);
    }
    ~CommitUnderWay()
    {
        if (!m_held)
            return;
        const std::lock_guard lock(g_commitsMutex);
        g_commitsUnderWay.remove(m_gitDir);
    }
    CommitUnderWay(const CommitUnderWay &) = delete;
    CommitUnderWay &operator=(const CommitUnderWay &) = delete;
    bool held() const { return m_held; }

private:
    QString m_gitDir;
    bool m_held = false;
};

} // namespace

QString RepositoryCommit::anotherCommitText()
{
    return QStringLiteral("Another commit in this repository is under way in ZeltoWorks (in another window), and git "
                          "changes the index for one commit at a time. This commit did not start: nothing was "
                          "staged, unstaged or committed, and your message is kept. Commit again once the other one "
                          "has finished.");
}

GitOutcome<> RepositoryCommit::commit(const QStringList &files, const QString &message, Coverage coverage)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    // Without its own git folder, git would commit to whatever repository lies around it.
    const GitDirectories dirs = gitDirectories();
    if (!dirs.found())
        return GitFailure{QStringLiteral("The repository is gone: its folder or its .git folder was moved, replaced or deleted."),
                          {}};
    const CommitUnderWay underWay(dirs.own);
    if (!underWay.held())
        return GitFailure{anotherCommitText(), {}};
    const GitOutcome<QStringList> relative = relativePaths(files);
    if (!relative)
        return relative.failed();
    const GitOutcome<QStringList> unmerged = GitOperations::unmergedPaths(*this);
    if (!unmerged)
        return unmerged.failed();
    const GitOperation operation = GitOperations::inProgress(*this);
    // A bisect leaves HEAD detached, and a commit there is an ordinary one.
    const bool finishes = operation != GitOperation::none && operation != GitOperation::bisect;
    // Git itself would stage a conflicted file with its markers ("git add") and then commit
    // them; and a commit of the whole index cannot go through while anything is unmerged.
    QStringList conflicted;
    for (const QString &path : relative.value()) {
        if (std::binary_search(unmerged.value().cbegin(), unmerged.value().cend(), path))
            conflicted.append(path);
    }
    if (conflicted.isEmpty() && finishes)
        conflicted = unmerged.value();
    if (!conflicted.isEmpty())
        return GitFailure{unresolvedText(conflicted), {}};
    // Git would take the submodule's checked-out commit, which did not change, and leave what
    // changed inside it out of the commit without a word.
    const GitOutcome<QStringList> inside = submodulesChangedInside(relative.value());
    if (!inside)
        return inside.failed();
    if (!inside.value().isEmpty())
        return GitFailure{QStringLiteral("%1 %2 changes inside, which %3 own repository commits. Commit them there, "
                                         "then untick %4 here.")
                              .arg(pathListText(inside.value(), 8),
                                   inside.value().size() == 1 ? QStringLiteral("is a submodule with")
                                                              : QStringLiteral("are submodules with"),
                                   inside.value().size() == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                                   inside.value().size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                          {}};

    const IndexSnapshot before(dirs.own);
    if (!before.ok())
        return GitFailure{before.error(), {}};
    const QStringList headArgs{QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                               QStringLiteral("HEAD")};
    const QByteArray headBefore = git(headArgs).out;
    const GitOutcome<> committed = finishes ? commitWhole(files, relative.value(), message, operation)
                                            : commitPaths(files, relative.value(), message, coverage);
    if (committed)
        return committed;
    // A rebase or a series of picks that committed and then stopped on the next conflict has
    // moved on: the index is the next step's, not one to put back.
    // What happened is read from HEAD, not from how git ended: a git stopped (Cancel, its
    // deadline) while the post-commit hook ran has made the commit, and the index is the new
    // commit's, not one to put back.
    const GitResult headAfter = gitAfterStop(headArgs);
    if (headAfter.ok() && headAfter.out != headBefore && !madeWithMessage(headBefore, headAfter.out, message)) {
        // HEAD moved, but not to this commit: another program committed (or reset) meanwhile
        // and git refused ours. The index is that program's now, so nothing is put back over it.
        GitFailure moved = committed.failure();
        const GitResult shown = gitAfterStop({QStringLiteral("log"), QStringLiteral("-1"),
                                              QStringLiteral("--format=%h \u201c%s\u201d"),
                                              QString::fromLatin1(headAfter.out.trimmed()), QStringLiteral("--")});
        moved.text = QStringLiteral("This commit was not made: another program moved HEAD while it ran (to %1), and "
                                    "git refused to commit over it. Look at what it committed, then commit again; "
                                    "files staged for this commit may still be staged.\n\n")
                         .arg(shown.ok() ? QString::fromUtf8(shown.out.trimmed()).left(200)
                                         : QString::fromLatin1(headAfter.out.trimmed()))
            + moved.text;
        m_log.error(moved.text);
        return moved;
    }
    if (headAfter.ok() && headAfter.out != headBefore) {
        GitFailure stopped = committed.failure();
        stopped.madeCommit = true;
        stopped.text = finishes
            ? QStringLiteral("The commit was made, and git then stopped again:\n\n") + stopped.text
            : QStringLiteral("The commit was made; git was stopped after it, while the repository's post-commit "
                             "hook ran:\n\n") + stopped.text;
        m_log.error(stopped.text);
        return stopped;
    }
    // Whatever was staged for this commit goes back: a failed commit changes nothing.
    std::optional<QString> restoreError;
    {
        std::lock_guard lock(*m_indexGate);
        restoreError = before.restore();
    }
    if (!restoreError)
        return committed;
    GitFailure failed = committed.failure();
    failed.text += QStringLiteral("\n\nThe files staged for this commit could not be unstaged again (%1): "
                                  "they are still staged.")
                       .arg(*restoreError);
    m_log.error(failed.text);
    return failed;
}

GitOutcome<> RepositoryCommit::commitPaths(const QStringList &files, const QStringList &relative,
                                            const QString &message, Coverage coverage)
{
    QStringList args{QStringLiteral("commit")};
    if (!files.isEmpty()) {
        // A commit with paths takes those paths as they are in the working tree and leaves every
        // other staged change staged, but it only knows paths git already tracks: new files are
        // added first. A deleted file is no longer on disk and needs no add.
        if (coverage != Coverage::some) {
            if (const std::optional<GitOutcome<>> whole = commitEveryChange(relative, message, coverage))
                return *whole;
        }
        QStringList onDisk;
        for (const QString &file : files) {
            const QFileInfo info(file);
            if (info.exists() || info.isSymLink())
                onDisk.append(file);
        }
        if (const GitOutcome<> added = add(onDisk, GitAction::commit); !added)
            return added;
        const GitOutcome<QStringList> sources = stagedRenameSources(*this, relative);
        if (!sources)
            return sources.failed();
        const PathspecFile pathspec(relative + sources.value());
        if (!pathspec.ok())
            return GitFailure{pathspec.error(), {}};
        args << QStringLiteral("--only") << messageArguments(message) << pathspec.args();
        const GitResult result = userAction(args, true);
        if (!result.ok())
            return failure(args, result, GitRunner::outputText(result));
        return GitOutcome<>::success();
    }
    args << messageArguments(message);
    const GitResult result = userAction(args, true);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}

std::optional<GitOutcome<>> RepositoryCommit::commitEveryChange(const QStringList &relative, const QString &message,
                                                                 Coverage coverage)
{
    // Git matches every path it is given against every entry of the index, so twenty thousand
    // paths cost minutes where no path costs seconds. When the ticked files are every change
    // there is, the tree is staged and committed whole instead, which is the same commit.
    const QSet<QString> ticked(relative.cbegin(), relative.cend());
    if (coverage != Coverage::every) {
        // Exactly the changes: a ticked path that is none (gone, misspelt) takes the paths' way,
        // where git names it.
        const QStringList statusArgs = StatusParser::arguments();
        const GitResult status = git(statusArgs);
        if (!status.ok())
            return std::nullopt;
        const StatusMap changes = StatusParser::parse(status.out);
        QSet<QString> changed;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            QString path = it.key();
            if (path.endsWith(QLatin1Char('/')))
                path.chop(1);
            changed.insert(path);
        }
        if (changed != ticked)
            return std::nullopt;
    }
    // A staged rename is listed by its new path; its old one goes along. Read from the index
    // and the last commit only, without a look at the working tree.
    const GitOutcome<QStringList> sources = stagedRenameSources(*this, relative);
    if (!sources)
        return std::nullopt;
    const QSet<QString> renamedFrom(sources.value().cbegin(), sources.value().cend());
    const IndexSnapshot before(gitDirectories().own);
    if (!before.ok())
        return std::nullopt;
    const QStringList addArgs{QStringLiteral("add"), QStringLiteral("-A")};
    const GitResult added = userAction(addArgs, true, GitAction::commit);
    if (!added.ok())
        return failure(addArgs, added, GitRunner::outputText(added));
    // What was staged must be exactly what was ticked: a file written since the list was read
    // (the agent works on) must not slip into the commit, nor may a ticked file that is no
    // change any more be passed over without a word. Otherwise the index goes back and the
    // paths are named after all.
    const QStringList stagedArgs{QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only"),
                                 QStringLiteral("-z"), QStringLiteral("--no-renames")};
    const GitResult staged = git(stagedArgs);
    bool exact = staged.ok();
    QSet<QString> reached; // the ticked paths something staged stands for
    for (const QByteArray &name : staged.out.split('\0')) {
        if (!exact)
            break;
        if (name.isEmpty())
            continue;
        QString path = FileName::decode(name);
        if (renamedFrom.contains(path))
            continue;
        exact = ticked.contains(path);
        // A file of a ticked untracked folder is ticked with it.
        while (!exact && path.contains(QLatin1Char('/'))) {
            path = path.section(QLatin1Char('/'), 0, -2);
            exact = ticked.contains(path);
        }
        reached.insert(path);
    }
    if (!exact || reached.size() != ticked.size()) {
        std::lock_guard lock(*m_indexGate);
        if (before.restore())
            return GitFailure{QStringLiteral("The commit was stopped: files changed while it was being staged."), {}};
        return std::nullopt;
    }
    const QStringList args = QStringList{QStringLiteral("commit")} + messageArguments(message);
    const GitResult result = userAction(args, true);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}

GitOutcome<> RepositoryCommit::commitWhole(const QStringList &files, const QStringList &relative,
                                            const QString &message, GitOperation operation)
{
    // Git refuses a commit of some paths in the middle of an operation: the ticked files are
    // staged (a deleted one as its removal) and the index is committed whole, with what the
    // operation itself staged.
    QStringList onDisk;
    QStringList gone;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QFileInfo info(files.at(i));
        if (info.exists() || info.isSymLink())
            onDisk.append(files.at(i));
        else
            gone.append(relative.at(i));
    }
    if (const GitOutcome<> added = add(onDisk, GitAction::commit); !added)
        return added;
    if (!gone.isEmpty()) {
        const PathspecFile pathspec(gone);
        if (!pathspec.ok())
            return GitFailure{pathspec.error(), {}};
        const QStringList args = QStringList{QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("-q"),
                                             QStringLiteral("--ignore-unmatch")}
            + pathspec.args();
        const GitResult result = userAction(args, true, GitAction::commit);
        if (!result.ok())
            return failure(args, result, GitRunner::outputText(result));
    }
    if (operation == GitOperation::merge) {
        const QStringList args = QStringList{QStringLiteral("commit")} + messageArguments(message);
        const GitResult result = userAction(args, true);
        if (!result.ok())
            return failure(args, result, GitRunner::outputText(result));
        return GitOutcome<>::success();
    }
    // The rest finish as their own "--continue" does, so the picked commit keeps its author and
    // a series goes on; the message is the one git would have opened its editor on.
    const QString messageFile = messageFileOf(operation);
    QSaveFile file(messageFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(typedMessage(message).toUtf8() + '\n') < 0 || !file.commit())
        return GitFailure{QStringLiteral("The commit message could not be handed to git (%1): %2")
                              .arg(FileName::display(messageFile), file.errorString()),
                          {}};
    // The message is kept as written there too, whatever cleanup the repository asks for.
    return GitOperations::runWithoutEditor(*this, continueConfiguration(typedMessage(message))
                            + QStringList{GitOperations::command(operation), QStringLiteral("--continue")});
}
