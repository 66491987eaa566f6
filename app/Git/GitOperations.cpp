#include "GitOperations.h"

#include "RepositoryContext.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>

#include <QFileInfo>

namespace GitOperations {

namespace {

/// The paths of `git ls-files -u -z` output ("<mode> <object> <stage>\t<path>\0"), each once.
QStringList parseUnmerged(const QByteArray &lsFilesUZ)
{
    QStringList paths;
    for (const QByteArray &entry : lsFilesUZ.split('\0')) {
        const qsizetype tab = entry.indexOf('\t');
        if (tab < 0)
            continue;
        const QString path = FileName::decode(entry.mid(tab + 1));
        if (paths.isEmpty() || paths.last() != path)
            paths.append(path);
    }
    paths.removeDuplicates();
    paths.sort();
    return paths;
}

// Each operation as the window names it, and the git command that finishes or drops it.
struct OperationName {
    GitOperation operation;
    const char *text;
    const char *command;
};
constexpr OperationName kOperationNames[] = {
    {GitOperation::merge, "A merge is in progress", "merge"},
    {GitOperation::rebase, "A rebase is in progress", "rebase"},
    {GitOperation::cherryPick, "A cherry-pick is in progress", "cherry-pick"},
    {GitOperation::revert, "A revert is in progress", "revert"},
    {GitOperation::am, "Patches are being applied (git am)", "am"},
    {GitOperation::bisect, "A bisect is in progress", "bisect"},
};

const OperationName *nameOf(GitOperation operation)
{
    for (const OperationName &name : kOperationNames) {
        if (name.operation == operation)
            return &name;
    }
    return nullptr;
}

/// The pick or revert sequence whose list (sequencer/todo) `dirs` hold, by its first command as
/// git reads it; none when there is no list or it starts otherwise.
GitOperation sequenceInProgress(const GitDirectories &dirs)
{
    // The list is the repository's file: read capped, only its first command matters.
    const FileAccess::ReadResult todo =
        FileAccess::readRegularFileWithin(dirs.own + QStringLiteral("/sequencer/todo"), dirs.own, 64 * 1024);
    if (!todo.ok())
        return GitOperation::none;
    QByteArray first = todo.bytes.trimmed();
    const qsizetype end = first.indexOf('\n');
    if (end >= 0)
        first.truncate(end);
    const auto startsWithCommand = [&first](QByteArrayView command) {
        return first.startsWith(command) && first.size() > command.size()
            && (first.at(command.size()) == ' ' || first.at(command.size()) == '\t');
    };
    if (startsWithCommand("pick") || startsWithCommand("p"))
        return GitOperation::cherryPick;
    if (startsWithCommand("revert"))
        return GitOperation::revert;
    return GitOperation::none;
}
} // namespace

QString text(GitOperation operation)
{
    const OperationName *name = nameOf(operation);
    return name ? QString::fromLatin1(name->text) : QString();
}

QString command(GitOperation operation)
{
    const OperationName *name = nameOf(operation);
    return name ? QString::fromLatin1(name->command) : QString();
}

GitOperation inProgress(const RepositoryContext &context)
{
    const GitDirectories dirs = context.gitDirectories();
    if (!dirs.found())
        return GitOperation::none;
    const auto has = [&dirs](const char *name) { return QFileInfo::exists(dirs.own + QLatin1Char('/') + QLatin1String(name)); };
    // A rebase that stops on a conflict also leaves a merge's or a pick's marks behind: it
    // is named first, because finishing it is what the user has to do.
    if (has("rebase-merge"))
        return GitOperation::rebase;
    // "git am" and the rebase that applies patches share a folder; am marks it as its own.
    if (has("rebase-apply"))
        return has("rebase-apply/applying") ? GitOperation::am : GitOperation::rebase;
    if (has("MERGE_HEAD"))
        return GitOperation::merge;
    if (has("CHERRY_PICK_HEAD"))
        return GitOperation::cherryPick;
    if (has("REVERT_HEAD"))
        return GitOperation::revert;
    // A sequence of picks or reverts goes on after its current step was committed, or after a
    // reset or a checkout dropped that step's marks: its list says what comes next, and git
    // counts it in progress by the list's first command as long as the list is there.
    if (const GitOperation sequence = sequenceInProgress(dirs); sequence != GitOperation::none)
        return sequence;
    // Last: a search may go on while nothing else is under way.
    if (has("BISECT_START"))
        return GitOperation::bisect;
    return GitOperation::none;
}

GitOutcome<QStringList> unmergedPaths(const RepositoryContext &context)
{
    if (const std::optional<GitFailure> closed = context.requireOpen())
        return *closed;
    const QStringList args{QStringLiteral("ls-files"), QStringLiteral("-u"), QStringLiteral("-z")};
    const GitResult result = context.git(args);
    if (!result.ok())
        return context.failure(args, result);
    return parseUnmerged(result.out);
}

// ":" is an editor git does not run, so a message stays as it was prepared.
GitOutcome<> runWithoutEditor(const RepositoryContext &context, const QStringList &args)
{
    GitRunVariant noEditor;
    noEditor.noEditor = true;
    const GitResult result = context.userAction(args, true, std::nullopt, noEditor);
    if (!result.ok())
        return context.failure(args, result, GitRunner::outputText(result));
    return GitOutcome<>::success();
}

} // namespace GitOperations
