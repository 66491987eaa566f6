/*
 * Gathers the paths of one git status run into a set; lookups walk from a path up through its
 * parent folders.
 */
#include "ChangedPaths.h"

#include "RepositoryContext.h"
#include "StatusParser.h"

bool ChangedPaths::contains(QString path) const
{
    // A file of an untracked folder is listed by the folder.
    while (!path.isEmpty()) {
        if (paths.contains(path))
            return true;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // "a/b" is looked up, then "a"; with no slash left, the empty path ends the loop.
        path = slash < 0 ? QString() : path.left(slash);
    }
    return false;
}

GitOutcome<ChangedPaths> ChangedPaths::of(const RepositoryContext &context)
{
    const QStringList statusArgs = StatusParser::arguments();
    const GitResult status = context.git(statusArgs);
    if (!status.ok())
        return context.failure(statusArgs, status);
    ChangedPaths changed;
    for (QString path : StatusParser::changedPaths(status.out)) {
        // Parents are cut before their slash, so "dir/" kept whole would not match "dir/file".
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        changed.paths.insert(path);
    }
    return changed;
}
