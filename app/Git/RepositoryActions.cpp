// RepositoryActions: what the user asks for. These runs behave as git does in the user's own
// terminal (hooks and helpers included); every path stays literal.
#include "RepositoryActions.h"

#include "GitText.h"
#include "StatusParser.h"

#include <Platform/FileName.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using GitText::decodeOr;

namespace {

/// Unlinks `rel` below `root` without following a symbolic link on the way: each folder is
/// opened with O_NOFOLLOW from the one above it, so a folder swapped for a link fails instead
/// of leading outside, and a link at the end is removed itself. A folder is refused.
std::optional<QString> unlinkBelow(const QString &root, const QString &rel)
{
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("no file named");
    int dir = ::open(FileName::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = FileName::encode(parts.at(i));
        const int next = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        struct stat seen {};
        const bool isLink = next < 0 && ::fstatat(dir, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(seen.st_mode);
        ::close(dir);
        if (next < 0) {
            if (isLink)
                return QStringLiteral("'%1' is a symbolic link, and nothing is deleted through one").arg(FileName::display(parts.at(i)));
            return QString::fromLocal8Bit(std::strerror(openError));
        }
        dir = next;
    }
    const int removed = ::unlinkat(dir, FileName::encode(parts.last()).constData(), 0);
    const int removeError = errno;
    ::close(dir);
    if (removed != 0)
        return removeError == EISDIR ? QStringLiteral("it is a folder")
                                     : QString::fromLocal8Bit(std::strerror(removeError));
    return std::nullopt;
}

} // namespace

// --- Branches ----------------------------------------------------------------------------------

GitOutcome<RepositoryActions::TrackedBranch> RepositoryActions::trackRemoteBranch(const QString &remoteBranch)
{
    // The full ref name can never be read as an option or as a local branch of the same name;
    // git derives the local name from the remote's fetch rule.
    const QString ref = QStringLiteral("refs/remotes/") + remoteBranch;
    const GitOutcome<QStringList> moved =
        moveToBranch(ref, remoteBranch, {QStringLiteral("switch"), QStringLiteral("--track"), ref},
                     QStringLiteral("Failed to create a local branch for ") + remoteBranch + QStringLiteral(": "));
    if (!moved)
        return moved.failed<TrackedBranch>();
    const GitOutcome<QString> branch = currentBranch();
    if (!branch)
        return branch.failed<TrackedBranch>();
    return TrackedBranch{branch.value(), moved.value()};
}

GitOutcome<QStringList> RepositoryActions::switchToBranch(const QString &name)
{
    // "--" ends the revision list, so a name starting with "-" is never read as an option
    // and a name that matches a file never restores that file.
    return moveToBranch(QStringLiteral("refs/heads/") + name, name, {QStringLiteral("checkout"), name, QStringLiteral("--")},
                        QStringLiteral("Failed to switch branch: "));
}

GitOutcome<> RepositoryActions::createBranch(const QString &name)
{
    const GitOutcome<QStringList> moved =
        moveToBranch(QStringLiteral("HEAD"), name, {QStringLiteral("checkout"), QStringLiteral("-b"), name, QStringLiteral("--")},
                     QStringLiteral("Failed to create branch: "));
    if (!moved)
        return moved.failed();
    return GitOutcome<>::success();
}

GitOutcome<QStringList> RepositoryActions::moveToBranch(const QString &target, const QString &shown,
                                                        const QStringList &command, const QString &failurePrefix)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    // What an operation staged and what it still has to do belong to the branch it began on:
    // a checkout would carry the one to the other branch and leave the rest waiting there.
    if (const GitOperation operation = operationInProgress(); operation != GitOperation::none)
        return GitFailure{failurePrefix + switchDuringOperationText(operation), {}};
    const QStringList statusArgs = StatusParser::arguments();
    const GitResult status = git(statusArgs);
    if (!status.ok())
        return failure(statusArgs, status);
    QStringList changed = StatusParser::changedPaths(status.out);
    changed.removeDuplicates();
    changed.sort();
    // Before the first commit there is nothing to compare with; git decides alone.
    const GitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                                QStringLiteral("HEAD^{commit}")});
    // A new branch at HEAD changes no file, so it needs no object that might be missing.
    if (head.ok() && target != QLatin1String("HEAD")) {
        // A partial clone leaves objects on its remote until they are needed, and a switch
        // reaches no network: git would switch all the same and leave each file it could not
        // read missing from the tree, as if someone had deleted it. The move waits instead.
        const QStringList missingArgs{QStringLiteral("rev-list"), QStringLiteral("--objects"),
                                      QStringLiteral("--missing=print"), target + QStringLiteral("^{tree}"),
                                      QStringLiteral("--")};
        const GitResult listed = git(missingArgs);
        if (!listed.ok())
            return failure(missingArgs, listed, failurePrefix + decodeOr(listed.err, QString()).trimmed());
        QStringList missing;
        for (const QByteArray &line : listed.out.split('\n'))
            if (line.startsWith('?'))
                missing.append(QString::fromLatin1(line.mid(1)));
        if (!missing.isEmpty())
            return GitFailure{failurePrefix
                                  + QStringLiteral("%1 object(s) of %2 are not in this repository (the first: %3). It is a "
                                                   "partial clone, which leaves objects on its remote until they are "
                                                   "needed, and switching branch in the app never reaches the network, "
                                                   "so nothing was changed. Git run in a terminal there (git switch, "
                                                   "say) fetches them, if you trust that remote.")
                                        .arg(missing.size())
                                        .arg(shown, missing.first()),
                              {}};
    }
    if (!changed.isEmpty() && head.ok()) {
        // A change to a path the two sides have alike is carried over untouched. Where they
        // differ, git either refuses, overwrites the change, or takes it in so that switching
        // back loses it; none of that may happen without the user knowing, so the move waits.
        const QStringList diffArgs{QStringLiteral("diff-tree"), QStringLiteral("-r"), QStringLiteral("-z"),
                                   QStringLiteral("--name-only"), QStringLiteral("--no-renames"), QStringLiteral("HEAD"),
                                   target, QStringLiteral("--")};
        const GitResult differing = git(diffArgs);
        if (!differing.ok())
            return failure(diffArgs, differing, failurePrefix + decodeOr(differing.err, QString()).trimmed());
        const QSet<QString> changedSet(changed.begin(), changed.end());
        QSet<QString> blocked;
        for (const QByteArray &raw : differing.out.split('\0')) {
            if (raw.isEmpty())
                continue;
            // An untracked folder is listed by its own path; a file below it counts too.
            QString path = FileName::decode(raw);
            while (!path.isEmpty()) {
                if (changedSet.contains(path)) {
                    blocked.insert(path);
                    break;
                }
                const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                path = slash < 0 ? QString() : path.left(slash);
            }
        }
        if (!blocked.isEmpty()) {
            QStringList names(blocked.begin(), blocked.end());
            names.sort();
            return GitFailure{blockedSwitchText(shown, names), {}};
        }
    }
    const GitResult result = userAction(command, true);
    if (!result.started)
        return failure(command, result);
    if (result.exitCode != 0)
        return failure(command, result, failurePrefix + decodeOr(result.out, QStringLiteral("Unknown error")).trimmed());
    return changed;
}

GitOutcome<QString> RepositoryActions::commitOf(const QString &revision) const
{
    const QStringList args{QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                           QStringLiteral("--end-of-options"), revision + QStringLiteral("^{commit}")};
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
    return QString::fromLatin1(result.out.trimmed());
}

bool RepositoryActions::ChangedPaths::contains(QString path) const
{
    // A file of an untracked folder is listed by the folder.
    while (!path.isEmpty()) {
        if (paths.contains(path))
            return true;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        path = slash < 0 ? QString() : path.left(slash);
    }
    return false;
}

GitOutcome<RepositoryActions::ChangedPaths> RepositoryActions::changedPaths() const
{
    const QStringList statusArgs = StatusParser::arguments();
    const GitResult status = git(statusArgs);
    if (!status.ok())
        return failure(statusArgs, status);
    ChangedPaths changed;
    for (QString path : StatusParser::changedPaths(status.out)) {
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        changed.paths.insert(path);
    }
    return changed;
}

GitOutcome<QStringList> RepositoryActions::changedAmong(const QStringList &files) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<ChangedPaths> changed = changedPaths();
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

GitOutcome<QStringList> RepositoryActions::halfSwitchedPaths(const QString &from, const QString &to) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> head = commitOf(QStringLiteral("HEAD"));
    if (!head)
        return head.failed<QStringList>();
    if (head.value() != from)
        return QStringList();
    // Only what the tree holds apart from HEAD can be half-written: git's status narrows the
    // two sides' differences to those before any file is looked at.
    const GitOutcome<ChangedPaths> changed = changedPaths();
    if (!changed)
        return changed.failed<QStringList>();
    const auto isChanged = [&changed](const QString &path) { return changed.value().contains(path); };
    // ":<old mode> <new mode> <old blob> <new blob> <letter>\0<path>\0" for each path that differs.
    const QStringList diffArgs{QStringLiteral("diff-tree"), QStringLiteral("-r"), QStringLiteral("-z"),
                               QStringLiteral("--no-renames"), QStringLiteral("--end-of-options"), from, to,
                               QStringLiteral("--")};
    const GitResult differing = git(diffArgs);
    if (!differing.ok())
        return failure(diffArgs, differing);
    // The guard let the switch start only with these paths unchanged, so each that differs
    // from HEAD now was written by git: the target's version, a removal before it, or part of
    // a file git was writing when it was killed.
    QStringList half;
    const QList<QByteArray> fields = differing.out.split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QList<QByteArray> raw = fields.at(i).mid(1).split(' ');
        if (raw.size() < 5)
            continue;
        const QString path = FileName::decode(fields.at(i + 1));
        if (!isChanged(path))
            continue;
        if (raw.at(1) == "000000") {
            // The target has no such file: git only ever takes it away.
            const QFileInfo onDisk(QDir(m_path).filePath(path));
            if (onDisk.exists() || onDisk.isSymLink())
                continue;
        }
        half.append(path);
    }
    half.sort();
    return half;
}

GitOutcome<QStringList> RepositoryActions::finishSwitch(const QString &name, const QStringList &halfWritten)
{
    // Git counts a file it half-switched as a change of the user's and would refuse to
    // overwrite it: each goes back to HEAD's version first, which the switch then replaces.
    QStringList absolute;
    for (const QString &path : halfWritten)
        absolute.append(QDir(m_path).filePath(path));
    if (const GitOutcome<> putBack = revert(absolute); !putBack)
        return putBack.failed<QStringList>();
    return switchToBranch(name);
}

QString RepositoryActions::switchDuringOperationText(GitOperation operation)
{
    if (operation == GitOperation::none)
        return {};
    if (operation == GitOperation::bisect)
        return operationText(operation)
            + QStringLiteral(", so the branch stays as it is: the search tests one commit after another here. End it "
                             "with \"git bisect reset\" in a terminal first.");
    return operationText(operation)
        + QStringLiteral(", so the branch stays as it is: what it staged and what it still has to do belong to this "
                         "branch, and a switch would carry them to the other one. Finish it or drop it first "
                         "(\"git %1 --abort\").")
              .arg(commandOf(operation));
}

QString RepositoryActions::pathListText(const QStringList &paths, qsizetype shown)
{
    QStringList names;
    for (qsizetype i = 0; i < paths.size() && i < shown; ++i)
        names.append(FileName::display(paths.at(i)));
    QString list = names.join(QStringLiteral(", "));
    if (paths.size() > shown)
        list += QStringLiteral(" and %1 more").arg(paths.size() - shown);
    return list;
}

QString RepositoryActions::blockedSwitchText(const QString &branch, const QStringList &paths)
{
    const QString list = pathListText(paths, 8);
    return QStringLiteral("Switching to '%1' would undo uncommitted changes: '%1' has another version of %2. "
                          "Commit or revert %3 first, then switch.")
        .arg(branch, list, paths.size() == 1 ? QStringLiteral("that change") : QStringLiteral("these changes"));
}

// --- Files ---------------------------------------------------------------------------------------

GitOutcome<> RepositoryActions::revert(const QStringList &files)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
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
        const GitOutcome<QStringList> sources = renameSources({rel.value()});
        if (!sources)
            return sources.failed();
        const GitOutcome<bool> tracked = isTracked(file);
        if (!tracked)
            return tracked.failed();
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
        if (info.exists() || info.isSymLink()) {
            if (const std::optional<QString> error = unlinkBelow(m_path, rel.value()))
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

GitOutcome<bool> RepositoryActions::isInHead(const QString &file) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("look up"));
    if (!rel)
        return rel.failed<bool>();
    const QStringList args{QStringLiteral("ls-tree"), QStringLiteral("-z"), QStringLiteral("--name-only"),
                           QStringLiteral("HEAD"), QStringLiteral("--"), rel.value()};
    const GitResult result = git(args);
    if (!result.started)
        return failure(args, result);
    if (result.exitCode != 0) {
        // No commit yet: HEAD has no files at all.
        const GitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                                    QStringLiteral("HEAD^{commit}")});
        if (head.started && !head.ok())
            return false;
        return failure(args, result);
    }
    return result.out.split('\0').contains(FileName::encode(rel.value()));
}

GitOutcome<> RepositoryActions::moveFile(const QString &from, const QString &to)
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

    const QStringList lsArgs{QStringLiteral("ls-files"), QStringLiteral("--error-unmatch"), QStringLiteral("--"), oldRel};
    const GitResult tracked = git(lsArgs);
    if (!tracked.started)
        return failure(lsArgs, tracked);
    if (tracked.exitCode != 0) {
        // Untracked: git has nothing to record, so the file system does the move. Never
        // replace what is already at the destination.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
            return GitFailure{QLatin1Char('\'') + newRel + QStringLiteral("' already exists."), {}};
        if (!QDir().rename(from, to))
            return GitFailure{QLatin1Char('\'') + oldRel + QStringLiteral("' could not be moved to '") + newRel
                                  + QStringLiteral("'."),
                              {}};
        return GitOutcome<>::success();
    }
    const QStringList args{QStringLiteral("mv"), QStringLiteral("-v"), QStringLiteral("--"), oldRel, newRel};
    const GitResult result = userAction(args, true);
    if (!result.started)
        return failure(args, result);
    if (result.exitCode != 0)
        return failure(args, result,
                       QStringLiteral("Failed to rename file: ") + decodeOr(result.out, QStringLiteral("Unknown error")));
    return GitOutcome<>::success();
}

GitOutcome<bool> RepositoryActions::isTracked(const QString &file) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("look up"));
    if (!rel)
        return rel.failed<bool>();
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"),
                           QStringLiteral("--"), rel.value()};
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
    // A folder's path lists the files below it; only the file's own entry counts.
    return result.out.split('\0').contains(FileName::encode(rel.value()));
}

GitOutcome<> RepositoryActions::removeFile(const QString &file)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> rel = relativePathForChange(file, QStringLiteral("delete"));
    if (!rel)
        return rel.failed();
    const GitOutcome<bool> tracked = isTracked(file);
    if (!tracked)
        return tracked.failed();
    if (!tracked.value()) {
        // Git has nothing to record for a file it does not know: the file system removes it.
        if (const std::optional<QString> error = unlinkBelow(m_path, rel.value()))
            return GitFailure{QStringLiteral("Failed to delete file: could not remove '%1': %2")
                                  .arg(FileName::display(rel.value()), *error),
                              {}};
        return GitOutcome<>::success();
    }
    const QStringList args{QStringLiteral("rm"), QStringLiteral("--"), rel.value()};
    const GitResult result = userAction(args);
    if (!result.started)
        return failure(args, result);
    if (result.exitCode != 0)
        return failure(args, result,
                       QStringLiteral("Failed to delete file: ") + decodeOr(result.err, QStringLiteral("Unknown error")));
    return GitOutcome<>::success();
}

// --- Stage, commit, push, fetch ------------------------------------------------------------------
// One stream for both outputs, so an alert shows git's lines in the order git wrote them; the
// failure text is git's own output.

GitOutcome<> RepositoryActions::push()
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QStringList args{QStringLiteral("push")};
    const GitResult result = userAction(args, true);
    if (result.ok())
        return GitOutcome<>::success();
    const QString output = GitRunner::outputText(result);
    if (result.started && pushRejectedAsBehind(output)) {
        const GitOutcome<QString> branch = currentBranch();
        return failure(args, result, rejectedPushText(branch ? branch.value() : QString()));
    }
    return failure(args, result, output);
}

bool RepositoryActions::pushRejectedAsBehind(const QString &gitOutput)
{
    // The markers git prints for a ref the remote will not move: "[rejected] ... (fetch first)"
    // and "(non-fast-forward)". Read with the untranslated locale, so the words are fixed.
    return gitOutput.contains(QLatin1String("[rejected]"))
        && (gitOutput.contains(QLatin1String("(fetch first)")) || gitOutput.contains(QLatin1String("(non-fast-forward)")));
}

QString RepositoryActions::rejectedPushText(const QString &branch)
{
    const QString name = branch.isEmpty() || branch == QLatin1String("HEAD") ? QStringLiteral("this branch")
                                                                              : QLatin1Char('\'') + branch + QLatin1Char('\'');
    return QStringLiteral("The remote has commits that %1 does not have, so it refused the push. Bring those commits "
                          "into %1 first (merge or rebase them, for example with \"git pull\" in a terminal), then "
                          "push again.")
        .arg(name);
}

GitOutcome<> RepositoryActions::fetch()
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QStringList args{QStringLiteral("fetch")};
    const GitResult result = userAction(args, true);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}
