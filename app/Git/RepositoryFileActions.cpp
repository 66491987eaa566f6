// What changes single files of the working tree at the user's request, and what those changes
// read first. These runs behave as git does in the user's own terminal (hooks and helpers
// included); every path stays literal.
#include "RepositoryFileActions.h"

#include "GitText.h"
#include "ChangedPaths.h"
#include "StagedRenames.h"
#include "StatusParser.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>
#include <Platform/ProcStat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using GitText::decodeOr;




// The changed paths are read once for the whole list, then each file is looked up in that result,
// so a long list asks git no more than a short one. The answer keeps the caller's order, spelling
// and duplicates. A file for which relativePathInside gives no path is left out without an error,
// unlike in revert or removeFile, where a refused path is a failure.
GitOutcome<QStringList> RepositoryFileActions::changedAmong(const QStringList &files) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<ChangedPaths> changed = ChangedPaths::of(*this);
    if (!changed)
        return changed.failed<QStringList>();
    QStringList found;
    for (const QString &file : files) {
        const std::optional<QString> rel = relativePathInside(file);
        if (rel && changed.value().contains(*rel))
            found.append(file);
    }
    return found;
}


QString RepositoryFileActions::leftoverLockNotice() const
{
    const GitDirectories dirs = GitDirectories::at(m_path);
    if (!dirs.found())
        return {};
    // Each linked working tree has its own index, so the lock is looked for in this tree's own git
    // directory.
    const QString lock = dirs.own + QStringLiteral("/index.lock");
    const QFileInfo info(lock);
    // QFileInfo::isFile follows links, so a link has to be ruled out separately; git creates its
    // lock as a regular file.
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return {};
    // A git of this program's takes the lock after the program started; an older one was left
    // by a git that was killed (its own removes it on any ordinary end).
    const qint64 started = ProcStat::startedAtSeconds();
    const QDateTime modified = info.lastModified();
    // Without a start time there is nothing to compare, so nothing is said. Whole seconds are
    // compared and a tie counts as possibly live: with a start at 1000, a lock from 999 is
    // reported and one from 1000 is not.
    if (started <= 0 || modified.toSecsSinceEpoch() >= started)
        return {};
    return QStringLiteral("Git left its lock on the index behind (%1, from %2): until it goes, every commit, "
                          "stage and branch switch fails. If no git program is running in this repository, "
                          "delete that file to clear it.")
        .arg(FileName::display(lock), QLocale::system().toString(modified, QLocale::ShortFormat));
}

// What HEAD holds decides the way back for each file: a path in HEAD is checked out from it, any
// other is unstaged, removed from disk, and then the old names of its staged rename are restored.
// With a.txt staged as renamed to b.txt, reverting b.txt drops b.txt from the index and the disk,
// then checks out a.txt.
GitOutcome<> RepositoryFileActions::revert(const QStringList &files)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    // Shared by files found in HEAD and by the old names of a rename. Checkout with HEAD named
    // writes both the index entry and the file, so staged and unstaged edits go together. A git
    // that never started has no words of its own, hence the separate branch.
    auto restore = [this](const QString &rel, const QString &shown) -> GitOutcome<> {
        const QStringList args{QStringLiteral("checkout"), QStringLiteral("HEAD"), QStringLiteral("--"), rel};
        const GitResult result = userAction(args);
        if (!result.started)
            return failure(args, result);
        if (result.exitCode != 0)
            return failure(args, result,
                           QStringLiteral("Failed to revert ") + shown + QStringLiteral(": ")
                               + decodeOr(result.err, QString()).trimmed());
        return GitOutcome<>::success();
    };
    for (const QString &file : files) {
        const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("revert"));
        if (!rel)
            return rel.failed();
        const QString shown = file.section(QLatin1Char('/'), -1);
        const GitOutcome<bool> inHead = isInHead(file);
        if (!inHead)
            return inHead.failed();
        if (inHead.value()) {
            if (const GitOutcome<> restored = restore(rel.value(), shown); !restored)
                return restored;
            continue;
        }
        // HEAD has no such file: before the change there was nothing, so reverting it means
        // it goes away. Taken out of the index first, so no staged copy is left behind.
        const GitOutcome<QStringList> sources = stagedRenameSources(*this, {rel.value()});
        // The rename has to be looked up while the index still holds the new path: once that entry
        // is removed below, no pair is left to find and the old file would not come back.
        if (!sources)
            return sources.failed();
        const GitOutcome<bool> tracked = isTracked(file);
        if (!tracked)
            return tracked.failed();
        // git rm fails on a path the index does not have, so an untracked file goes straight to
        // the removal from disk. With --cached only the index entry goes here.
        if (tracked.value()) {
            const QStringList args{QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("--quiet"),
                                   QStringLiteral("--"), rel.value()};
            const GitResult result = userAction(args);
            if (!result.ok())
                return failure(args, result,
                               QStringLiteral("Failed to revert ") + shown + QStringLiteral(": ")
                                   + decodeOr(result.err, QString()).trimmed());
        }
        const QFileInfo info(file);
        // exists() follows a link and is false for one whose target is gone; isSymLink catches
        // that case. A file already missing from disk is no failure, and the revert goes on.
        if (info.exists() || info.isSymLink()) {
            if (const std::optional<QString> error = FileAccess::unlinkBelow(m_path, rel.value()))
                return GitFailure{QStringLiteral("Failed to revert %1: could not remove it: %2").arg(shown, *error), {}};
        }
        // The new path of a staged rename: its old path comes back as it was.
        for (const QString &source : sources.value()) {
            if (const GitOutcome<> restored = restore(source, source.section(QLatin1Char('/'), -1)); !restored)
                return restored;
        }
    }
    return GitOutcome<>::success();
}

// Makes the same lookup revert makes for a file HEAD lacks, and changes nothing, so it can be
// asked before a revert.
GitOutcome<QStringList> RepositoryFileActions::renamedFrom(const QString &file) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("look up"));
    if (!rel)
        return rel.failed<QStringList>();
    return stagedRenameSources(*this, {rel.value()});
}

GitOutcome<bool> RepositoryFileActions::isInHead(const QString &file) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("look up"));
    if (!rel)
        return rel.failed<bool>();
    // For a path the commit lacks, ls-tree prints nothing and still exits with 0, so the output
    // gives the answer and not the exit code. With -z names come unquoted, which the byte
    // comparison at the end needs for names with special characters.
    const QStringList args{QStringLiteral("ls-tree"), QStringLiteral("-z"), QStringLiteral("--name-only"),
                           QStringLiteral("HEAD"), QStringLiteral("--"), rel.value()};
    const GitResult result = git(args);
    if (!result.started)
        return failure(args, result);
    if (result.exitCode != 0) {
        // No commit yet: HEAD has no files at all.
        const GitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                                    QStringLiteral("HEAD^{commit}")});
        // Only a rev-parse that ran and found no commit turns the failure into "false"; otherwise
        // the ls-tree failure is reported, so a broken read is not taken for an absent file, which
        // revert would delete.
        if (head.started && !head.ok())
            return false;
        return failure(args, result);
    }
    return result.out.split('\0').contains(FileName::encode(rel.value()));
}

// All path checks come before the first git run, so a refused path leaves the tree untouched.
// Whether the index knows the old path then picks git mv or a plain move.
GitOutcome<> RepositoryFileActions::moveFile(const QString &from, const QString &to)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QString oldRel = relativePath(from);
    const QString newRel = relativePath(to);
    m_log.debug(QStringLiteral("🔵 GIT MV: Repository path: ") + m_path);
    m_log.debug(QStringLiteral("🔵 GIT MV: Old path: ") + from + QStringLiteral(" -> ") + oldRel);
    m_log.debug(QStringLiteral("🔵 GIT MV: New path: ") + to + QStringLiteral(" -> ") + newRel);

    if (oldRel.isEmpty() || newRel.isEmpty())
        return GitFailure{QStringLiteral("Invalid file paths: old='") + oldRel + QStringLiteral("' new='") + newRel
                              + QLatin1Char('\''),
                          {}};
    for (const QString &path : {from, to}) {
        if (const GitOutcome<QString> inside = relativePathForChange(path, QStringLiteral("rename")); !inside)
            return inside.failed();
    }
    if (oldRel.contains(m_path) || newRel.contains(m_path))
        return GitFailure{QStringLiteral("Relative path calculation failed. Paths still contain repository path."), {}};

    // --error-unmatch makes git exit with an error when nothing in the index matches, so the exit
    // code is the answer. Unlike isTracked, this also accepts a folder with tracked files below
    // it.
    const QStringList lsArgs{QStringLiteral("ls-files"), QStringLiteral("--error-unmatch"), QStringLiteral("--"), oldRel};
    const GitResult tracked = git(lsArgs);
    if (!tracked.started)
        return failure(lsArgs, tracked);
    if (tracked.exitCode != 0) {
        // Untracked: git has nothing to record, so the file system does the move. Never
        // replace what is already at the destination.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
            return GitFailure{QLatin1Char('\'') + newRel + QStringLiteral("' already exists."), {}};
        // The paths go in as the caller gave them: QDir() resolves relative ones against the
        // process's current folder, not the repository.
        if (!QDir().rename(from, to))
            return GitFailure{QLatin1Char('\'') + oldRel + QStringLiteral("' could not be moved to '") + newRel
                                  + QStringLiteral("'."),
                              {}};
        return GitOutcome<>::success();
    }
    // No -f is passed, so git mv itself refuses to replace an existing file, the same rule the
    // untracked branch checks by hand.
    const QStringList args{QStringLiteral("mv"), QStringLiteral("-v"), QStringLiteral("--"), oldRel, newRel};
    const GitResult result = userAction(args, true);
    if (!result.started)
        return failure(args, result);
    if (result.exitCode != 0)
        return failure(args, result,
                       QStringLiteral("Failed to rename file: ") + decodeOr(result.out, QStringLiteral("Unknown error")));
    return GitOutcome<>::success();
}

GitOutcome<bool> RepositoryFileActions::isTracked(const QString &file) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("look up"));
    if (!rel)
        return rel.failed<bool>();
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"),
                           QStringLiteral("--"), rel.value()};
    const GitResult result = git(args);
    // An untracked path gives empty output and exit code 0, so an error here is a real failure and
    // never means "not tracked".
    if (!result.ok())
        return failure(args, result);
    // A folder's path lists the files below it; only the file's own entry counts.
    return result.out.split('\0').contains(FileName::encode(rel.value()));
}

GitOutcome<> RepositoryFileActions::removeFile(const QString &file)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("delete"));
    if (!rel)
        return rel.failed();
    const GitOutcome<bool> tracked = isTracked(file);
    // A failed lookup must stop here: treated as "untracked", it would send a tracked file to the
    // removal from disk, with nothing staged to bring it back from.
    if (!tracked)
        return tracked.failed();
    if (!tracked.value()) {
        // Git has nothing to record for a file it does not know: the file system removes it.
        if (const std::optional<QString> error = FileAccess::unlinkBelow(m_path, rel.value()))
            return GitFailure{QStringLiteral("Failed to delete file: could not remove '%1': %2")
                                  .arg(FileName::display(rel.value()), *error),
                              {}};
        return GitOutcome<>::success();
    }
    // Adding -f here would lift git's refusal to delete a file with local changes, which callers
    // are promised.
    const QStringList args{QStringLiteral("rm"), QStringLiteral("--"), rel.value()};
    const GitResult result = userAction(args);
    if (!result.started)
        return failure(args, result);
    if (result.exitCode != 0)
        return failure(args, result,
                       QStringLiteral("Failed to delete file: ") + decodeOr(result.err, QStringLiteral("Unknown error")));
    return GitOutcome<>::success();
}
