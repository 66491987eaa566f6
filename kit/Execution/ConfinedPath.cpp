/*
 * Turns paths under a repository root into checked real locations and creates the folders they
 * need. The decisions come from PathRule; confinedAs() repacks its answer, so a refusal reaches
 * the caller as text, not as an exception. Callers resolve or make folders first, then recheck a
 * stored location before touching it again, since the disk can change in between.
 */
#include "ConfinedPath.h"

#include <Platform/FileName.h>
#include <Platform/PathRule.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

ConfinedPath confinedAs(const PathRule::Resolution &resolution)
{
    return ConfinedPath{resolution.absolutePath, resolution.refusal};
}

} // namespace

ConfinedPath ConfinedPath::resolve(const QString &root, const QString &relativePath)
{
    return confinedAs(PathRule::resolveInside(root, relativePath, PathRule::Target::file));
}

ConfinedPath ConfinedPath::makeFolders(const QString &root, const QString &relativeFolder, QStringList *created)
{
    const ConfinedPath folder = confinedAs(PathRule::resolveInside(root, relativeFolder, PathRule::Target::folder));
    if (!folder.accepted())
        return folder;
    // Everything that exists of the real location is a real folder now; make the rest, one
    // level at a time, so nothing is ever made through a link planted meanwhile.
    QStringList missing;
    struct stat info {};
    // Climbs from the deepest level to the first ancestor that exists; prepending puts parents
    // first. With only /r present, /r/a/b yields /r/a, then /r/a/b.
    for (QString f = folder.absolutePath; ::lstat(FileName::encode(f).constData(), &info) != 0;
         f = f.left(f.lastIndexOf(QLatin1Char('/'))))
        missing.prepend(f);
    for (const QString &f : std::as_const(missing)) {
        const QByteArray native = FileName::encode(f);
        if (::mkdir(native.constData(), 0777) == 0) {
            if (created)
                created->append(f);
            continue;
        }
        // Saved at once, because the lstat() below may overwrite errno.
        const int error = errno;
        // Someone else made this level meanwhile. A real folder will do, but stays out of
        // `created`, as it is not the caller's to remove.
        if (error == EEXIST && ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return ConfinedPath{QString(), QStringLiteral("the folder %1 could not be created: %2")
                                           .arg(FileName::display(f), error == EEXIST
                                                                          ? QStringLiteral("something else took its name")
                                                                          : QString::fromLocal8Bit(std::strerror(error)))};
    }
    return folder;
}

ConfinedPath ConfinedPath::recheck(const QString &root, const QString &absolutePath)
{
    return confinedAs(PathRule::recheckInside(root, absolutePath));
}
