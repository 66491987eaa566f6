// Moving the working tree between branches, and the runs that reach the branch's remote. These
// runs behave as git does in the user's own terminal (hooks and helpers included).
#include "RepositoryBranchActions.h"

#include "GitText.h"
#include "PathspecFile.h"
#include "ChangedPaths.h"
#include "GitOperations.h"
#include "PathListText.h"
#include "StatusParser.h"

#include <Platform/FileAccess.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using GitText::decodeOr;

// --- Branches ----------------------------------------------------------------------------------

GitOutcome<RepositoryBranchActions::TrackedBranch> RepositoryBranchActions::trackRemoteBranch(const QString &remoteBranch,
                                                                                          const BeforeGit &beforeGit)
{
    // The full ref name can never be read as an option or as a local branch of the same name;
    // git derives the local name from the remote's fetch rule.
    const QString ref = QStringLiteral("refs/remotes/") + remoteBranch;
    const GitOutcome<QStringList> moved =
        moveToBranch(ref, remoteBranch, {QStringLiteral("switch"), QStringLiteral("--track"), ref},
                     QStringLiteral("Failed to create a local branch for ") + remoteBranch + QStringLiteral(": "),
                     beforeGit);
    if (!moved)
        return moved.failed<TrackedBranch>();
    const GitOutcome<QString> branch = currentBranch();
    if (!branch)
        return branch.failed<TrackedBranch>();
    return TrackedBranch{branch.value(), moved.value()};
}

GitOutcome<QStringList> RepositoryBranchActions::switchToBranch(const QString &name, const BeforeGit &beforeGit)
{
    // "--" ends the revision list, so a name starting with "-" is never read as an option
    // and a name that matches a file never restores that file.
    return moveToBranch(QStringLiteral("refs/heads/") + name, name, {QStringLiteral("checkout"), name, QStringLiteral("--")},
                        QStringLiteral("Failed to switch branch: "), beforeGit);
}

GitOutcome<> RepositoryBranchActions::createBranch(const QString &name)
{
    const GitOutcome<QStringList> moved =
        moveToBranch(QStringLiteral("HEAD"), name, {QStringLiteral("checkout"), QStringLiteral("-b"), name, QStringLiteral("--")},
                     QStringLiteral("Failed to create branch: "), {});
    if (!moved)
        return moved.failed();
    return GitOutcome<>::success();
}

GitOutcome<QStringList> RepositoryBranchActions::moveToBranch(const QString &target, const QString &shown,
                                                        const QStringList &command, const QString &failurePrefix,
                                                        const BeforeGit &beforeGit)
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    // What an operation staged and what it still has to do belong to the branch it began on:
    // a checkout would carry the one to the other branch and leave the rest waiting there.
    if (const GitOperation operation = GitOperations::inProgress(*this); operation != GitOperation::none)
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
    if (beforeGit)
        beforeGit();
    const GitResult result = userAction(command, true);
    if (!result.started)
        return failure(command, result);
    if (result.exitCode != 0)
        return failure(command, result, failurePrefix + decodeOr(result.out, QStringLiteral("Unknown error")).trimmed());
    return changed;
}

GitOutcome<QString> RepositoryBranchActions::commitOf(const QString &revision) const
{
    const QStringList args{QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                           QStringLiteral("--end-of-options"), revision + QStringLiteral("^{commit}")};
    const GitResult result = git(args);
    if (!result.ok())
        return failure(args, result);
    return QString::fromLatin1(result.out.trimmed());
}

GitOutcome<QStringList> RepositoryBranchActions::halfSwitchedPaths(const QString &from, const QString &to) const
{
    const GitOutcome<QList<Differing>> half = halfSwitched(from, to);
    if (!half)
        return half.failed<QStringList>();
    QStringList paths;
    for (const Differing &path : half.value())
        paths.append(path.path);
    return paths;
}

GitOutcome<QList<RepositoryBranchActions::Differing>> RepositoryBranchActions::halfSwitched(const QString &from,
                                                                                          const QString &to) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const GitOutcome<QString> head = commitOf(QStringLiteral("HEAD"));
    if (!head)
        return head.failed<QList<Differing>>();
    if (head.value() != from)
        return QList<Differing>();
    // Only what the tree holds apart from HEAD can be half-written: git's status narrows the
    // two sides' differences to those before any file is looked at.
    const GitOutcome<ChangedPaths> changed = ChangedPaths::of(*this);
    if (!changed)
        return changed.failed<QList<Differing>>();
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
    QList<Differing> half;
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
        half.append(Differing{path, raw.at(0) != "000000"});
    }
    std::sort(half.begin(), half.end(), [](const Differing &a, const Differing &b) { return a.path < b.path; });
    return half;
}

GitOutcome<> RepositoryBranchActions::putBackSwitch(const QString &from, const QString &to)
{
    const GitOutcome<QList<Differing>> half = halfSwitched(from, to);
    if (!half)
        return half.failed();
    QStringList inHead;
    QStringList added;
    for (const Differing &path : half.value())
        (path.inFrom ? inHead : added).append(path.path);
    // One run over every path rather than one a file: each run rewrites the whole index, and
    // the window refreshes after each.
    if (!inHead.isEmpty()) {
        const PathspecFile pathspec(inHead);
        if (!pathspec.ok())
            return GitFailure{pathspec.error(), {}};
        const QStringList args = QStringList{QStringLiteral("checkout"), QStringLiteral("HEAD")} + pathspec.args();
        const GitResult result = userAction(args);
        if (!result.started)
            return failure(args, result);
        if (result.exitCode != 0)
            return failure(args, result,
                           QStringLiteral("Failed to put back %L1 files: ").arg(inHead.size())
                               + decodeOr(result.err, QString()).trimmed());
    }
    if (added.isEmpty())
        return GitOutcome<>::success();
    // HEAD never had these: git wrote them for the other branch. A kill after git wrote the
    // index has them staged as well.
    const PathspecFile pathspec(added);
    if (!pathspec.ok())
        return GitFailure{pathspec.error(), {}};
    const QStringList args = QStringList{QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("--quiet"),
                                         QStringLiteral("--ignore-unmatch")}
        + pathspec.args();
    const GitResult result = userAction(args);
    if (!result.started)
        return failure(args, result);
    if (result.exitCode != 0)
        return failure(args, result,
                       QStringLiteral("Failed to put back %L1 files: ").arg(added.size())
                           + decodeOr(result.err, QString()).trimmed());
    for (const QString &path : added) {
        const QFileInfo onDisk(QDir(m_path).filePath(path));
        if (!onDisk.exists() && !onDisk.isSymLink())
            continue;
        if (const std::optional<QString> error = FileAccess::unlinkBelow(m_path, path))
            return GitFailure{QStringLiteral("Failed to put back %1: could not remove it: %2")
                                  .arg(FileName::display(path), *error),
                              {}};
    }
    return GitOutcome<>::success();
}

GitOutcome<QStringList> RepositoryBranchActions::finishSwitch(const QString &name, bool tracking, const QString &from,
                                                              const QString &to)
{
    // Git counts a file it half-switched as a change of the user's and would refuse to
    // overwrite it: each goes back to HEAD's version first, which the switch then replaces.
    if (const GitOutcome<> putBack = putBackSwitch(from, to); !putBack)
        return putBack.failed<QStringList>();
    if (!tracking)
        return switchToBranch(name);
    const GitOutcome<TrackedBranch> tracked = trackRemoteBranch(name);
    if (!tracked)
        return tracked.failed<QStringList>();
    return tracked.value().carried;
}

QString RepositoryBranchActions::switchDuringOperationText(GitOperation operation)
{
    if (operation == GitOperation::none)
        return {};
    if (operation == GitOperation::bisect)
        return GitOperations::text(operation)
            + QStringLiteral(", so the branch stays as it is: the search tests one commit after another here. End it "
                             "with \"git bisect reset\" in a terminal first.");
    return GitOperations::text(operation)
        + QStringLiteral(", so the branch stays as it is: what it staged and what it still has to do belong to this "
                         "branch, and a switch would carry them to the other one. Finish it or drop it first "
                         "(\"git %1 --abort\").")
              .arg(GitOperations::command(operation));
}

QString RepositoryBranchActions::blockedSwitchText(const QString &branch, const QStringList &paths)
{
    const QString list = pathListText(paths, 8);
    return QStringLiteral("Switching to '%1' would undo uncommitted changes: '%1' has another version of %2. "
                          "Commit or revert %3 first, then switch.")
        .arg(branch, list, paths.size() == 1 ? QStringLiteral("that change") : QStringLiteral("these changes"));
}

// --- Stage, commit, push, fetch ------------------------------------------------------------------
// One stream for both outputs, so an alert shows git's lines in the order git wrote them; the
// failure text is git's own output.

GitOutcome<> RepositoryBranchActions::push()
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

bool RepositoryBranchActions::pushRejectedAsBehind(const QString &gitOutput)
{
    // The markers git prints for a ref the remote will not move: "[rejected] ... (fetch first)"
    // and "(non-fast-forward)". Read with the untranslated locale, so the words are fixed.
    return gitOutput.contains(QLatin1String("[rejected]"))
        && (gitOutput.contains(QLatin1String("(fetch first)")) || gitOutput.contains(QLatin1String("(non-fast-forward)")));
}

QString RepositoryBranchActions::rejectedPushText(const QString &branch)
{
    const QString name = branch.isEmpty() || branch == QLatin1String("HEAD") ? QStringLiteral("this branch")
                                                                              : QLatin1Char('\'') + branch + QLatin1Char('\'');
    return QStringLiteral("The remote has commits that %1 does not have, so it refused the push. Bring those commits "
                          "into %1 first (merge or rebase them, for example with \"git pull\" in a terminal), then "
                          "push again.")
        .arg(name);
}

GitOutcome<> RepositoryBranchActions::fetch()
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    const QStringList args{QStringLiteral("fetch")};
    const GitResult result = userAction(args, true);
    if (!result.ok())
        return failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}
