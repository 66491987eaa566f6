#include "StatusScope.h"
#include "Git/StatusParser.h"

#include <QSet>

#include <algorithm>

namespace {

QString parentOf(const QString &rel)
{
    const qsizetype slash = rel.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rel.left(slash);
}

bool changesEveryStatus(const QString &rel)
{
    const QString name = rel.sliced(rel.lastIndexOf(QLatin1Char('/')) + 1);
    return name == QLatin1String(".gitignore") || name == QLatin1String(".gitattributes")
           || name == QLatin1String(".gitmodules");
}

// Whether `key` (a status key: a folder's has a trailing "/") lies at or below a path of `scope`.
bool inScope(QString key, const QSet<QString> &scope)
{
    if (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    for (QString at = key; !at.isEmpty(); at = parentOf(at)) {
        if (scope.contains(at))
            return true;
    }
    return false;
}

QString widened(QString rel, const StatusMap &previous, const StatusScope::Lookups &lookups)
{
    // A folder removed with what it held: only asking for the folder finds its files gone.
    while (!parentOf(rel).isEmpty() && !lookups.existsNow(parentOf(rel)))
        rel = parentOf(rel);
    // Something new: git names the outermost folder around it that holds no tracked file as a
    // whole. A tracked file shown before is named by its own path.
    if (!lookups.wasFile(rel)) {
        while (!parentOf(rel).isEmpty() && !lookups.holdsTracked(parentOf(rel)))
            rel = parentOf(rel);
    }
    // A folder git named as a whole before ("?? dir/"): it may be named file by file now, or not at all.
    QString outermost = rel;
    for (QString at = parentOf(rel); !at.isEmpty(); at = parentOf(at)) {
        if (previous.contains(at + QLatin1Char('/')))
            outermost = at;
    }
    return outermost;
}

} // namespace

namespace StatusScope {

std::optional<QStringList> scope(const QStringList &paths, const QString &root, const StatusMap &previous,
                                 const Lookups &lookups)
{
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    QSet<QString> wanted;
    for (const QString &path : paths) {
        if (!path.startsWith(prefix))
            return std::nullopt; // the root itself: the watcher lost track of what changed
        QString rel = path.sliced(prefix.size());
        while (rel.endsWith(QLatin1Char('/')))
            rel.chop(1);
        if (rel.isEmpty() || changesEveryStatus(rel))
            return std::nullopt;
        wanted.insert(widened(rel, previous, lookups));
        if (wanted.size() > kMaxPaths)
            return std::nullopt;
    }
    // A staged rename is paired only when both its paths are asked for.
    for (auto it = previous.renamedFrom.cbegin(); it != previous.renamedFrom.cend(); ++it) {
        if (inScope(it.key(), wanted) != inScope(it.value(), wanted)) {
            wanted.insert(it.key());
            wanted.insert(it.value());
        }
    }
    // A path below another one asked for is read with it.
    QStringList result;
    for (const QString &rel : wanted) {
        if (!inScope(parentOf(rel), wanted))
            result.append(rel);
    }
    std::sort(result.begin(), result.end());
    if (result.size() > kMaxPaths)
        return std::nullopt;
    return result;
}

StatusMap join(const StatusMap &previous, const QStringList &scope, const StatusMap &scoped)
{
    const QSet<QString> within(scope.cbegin(), scope.cend());
    // What the scoped read says of a path in its scope replaces what the whole one said, in every
    // map the status carries.
    const auto replaceWithin = [&within](auto &joined, const auto &read) {
        for (auto it = joined.begin(); it != joined.end();) {
            if (inScope(it.key(), within))
                it = joined.erase(it);
            else
                ++it;
        }
        for (auto it = read.cbegin(); it != read.cend(); ++it)
            joined.insert(it.key(), it.value());
    };
    StatusMap joined = previous;
    replaceWithin(static_cast<QHash<QString, FileStatus> &>(joined), static_cast<const QHash<QString, FileStatus> &>(scoped));
    replaceWithin(joined.renamedFrom, scoped.renamedFrom);
    replaceWithin(joined.staged, scoped.staged);
    replaceWithin(joined.hidden, scoped.hidden);
    // What the two reads say of the staged side holds together only when they read one index.
    if (!(scoped.indexStamp == previous.indexStamp))
        joined.indexStamp = FileStamp{};
    return joined;
}

std::optional<FileStatus> afterFileChange(std::optional<FileStatus> before, char staged, char changed)
{
    if (before == FileStatus::untracked || before == FileStatus::conflicted)
        return std::nullopt;
    // Staged as gone ('D') or unmerged: the file on disk is no longer the index's entry.
    if (staged != ' ' && staged != 'M' && staged != 'A' && staged != 'R' && staged != 'C' && staged != 'T')
        return std::nullopt;
    if (changed != ' ' && changed != 'M' && changed != 'T' && changed != 'D')
        return std::nullopt;
    if (staged == ' ' && changed == ' ')
        return FileStatus::unmodified;
    // Every code left is one git prints, and none of them reads as unmodified.
    return StatusParser::statusForCode(QString(QLatin1Char(staged)) + QLatin1Char(changed));
}

} // namespace StatusScope
