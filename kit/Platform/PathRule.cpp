/*
 * Turns a relative path into a real location under a root, or into a refusal with its reason. The
 * spelling is judged before the disk is touched; then the root and its git directories are
 * resolved and the path is walked with lstat, each followed link replaced by its real end once
 * outOfBounds() has passed it. A recheck runs the same walk with links refused. Nothing is kept
 * between calls, so an answer describes the file system only as it was during the walk.
 */
#include "PathRule.h"

#include "FileName.h"
#include "GitDirectories.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace PathRule {

namespace {

// accepted() looks only at the refusal, so `why` must not be empty: a refusal without words would
// count as accepted, with an empty path.
Resolution refusedBecause(const QString &why)
{
    return Resolution{QString(), why};
}

QString reasonOfError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool holdsControlCharacter(const QString &path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

QString realLocation(const QString &path)
{
    char *resolved = ::realpath(FileName::encode(path).constData(), nullptr);
    if (!resolved)
        return {};
    // The conversion and free() may change errno, so the value realpath left is put back.
    const int error = errno;
    const QString real = FileName::decode(QByteArray(resolved));
    std::free(resolved);
    errno = error;
    return real;
}

bool isInside(const QString &folder, const QString &path)
{
    // "/" already ends in the slash the test below looks for: with "/etc" that test would find the
    // "e" instead.
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // A bare prefix is not enough: "/a/bc" starts with "/a/b", but a "c" follows. The index is in
    // range, since a path that starts with the folder and differs from it is longer.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

bool isGitName(const QString &component)
{
    return component.compare(QLatin1String(".git"), Qt::CaseInsensitive) == 0;
}

QStringList gitDirectoriesOf(const QString &realRoot)
{
    const GitDirectories dirs = GitDirectories::at(realRoot);
    if (!dirs.found())
        return {};
    return dirs.common == dirs.own ? QStringList{dirs.own} : QStringList{dirs.own, dirs.common};
}

QString outOfBounds(const QString &realRoot, const QStringList &gitDirs, const QString &real)
{
    if (!isInside(realRoot, real))
        return QStringLiteral("the path leads out of the repository");
    const QStringList parts = real.mid(realRoot.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (isGitName(part))
            return QStringLiteral("the path leads into a .git folder");
    }
    // A git directory may have a plain name, as when a ".git" file points to "/r/store"; the name
    // test above misses that.
    for (const QString &gitDir : gitDirs) {
        if (isInside(gitDir, real))
            return QStringLiteral("the path leads into the repository's git directory");
    }
    return {};
}

bool staysInside(const QString &root, const QString &path)
{
    const QString realRoot = realLocation(root);
    if (realRoot.isEmpty())
        return false;
    QString probe = QDir::cleanPath(path);
    struct stat info {};
    // The nearest part that exists, a link (even one that leads nowhere) counting as existing.
    while (!probe.isEmpty() && ::lstat(FileName::encode(probe).constData(), &info) != 0) {
        const qsizetype slash = probe.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        // With only "/r" present, "/r/new/f" is cut to "/r/new" and then to "/r", whose real
        // location is judged.
        probe.truncate(slash);
    }
    const QString real = realLocation(probe);
    return !real.isEmpty() && isInside(realRoot, real);
}

Resolution resolveInside(const QString &root, const QString &relativePath, Target target, Links links)
{
    if (relativePath.isEmpty() && target == Target::file)
        return refusedBecause(QStringLiteral("the path is empty"));
    if (holdsControlCharacter(relativePath))
        return refusedBecause(QStringLiteral("the path holds a control character"));
    if (relativePath.startsWith(QLatin1Char('/')) || relativePath.startsWith(QLatin1Char('~')))
        return refusedBecause(QStringLiteral("the path is absolute"));

    // Empty parts and "." are dropped, so "a//./b" walks as "a", "b". A ".." is refused even where
    // it would stay inside, as in "a/../b".
    QStringList parts;
    for (const QString &part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return refusedBecause(QStringLiteral("the path leads out of the repository"));
        if (isGitName(part))
            return refusedBecause(QStringLiteral("the path names a .git folder"));
        parts.append(part);
    }
    if (parts.isEmpty() && target == Target::file)
        return refusedBecause(QStringLiteral("the path names no file"));

    const QString realRoot = realLocation(root);
    if (realRoot.isEmpty())
        return refusedBecause(QStringLiteral("the repository folder does not exist"));
    const QStringList gitDirs = gitDirectoriesOf(realRoot);

    // Before each step `current` is a location with its links already followed, so one lstat of
    // the next name is enough to notice a new link.
    QString current = realRoot;
    qsizetype i = 0;
    for (; i < parts.size(); ++i) {
        const QString step = current + QLatin1Char('/') + parts.at(i);
        const bool last = i == parts.size() - 1;
        struct stat info {};
        if (::lstat(FileName::encode(step).constData(), &info) != 0) {
            if (errno == ENOENT)
                break; // the rest does not exist yet: it can only be made as plain folders
            return refusedBecause(
                QStringLiteral("%1 cannot be examined: %2").arg(FileName::display(step), reasonOfError(errno)));
        }
        if (S_ISLNK(info.st_mode)) {
            if (links == Links::refuse)
                return refusedBecause(last ? QStringLiteral("the path is now a symbolic link")
                                           : QStringLiteral("a folder on the way is now a symbolic link"));
            if (last && target == Target::file)
                return refusedBecause(QStringLiteral("the file is a symbolic link"));
            const QString end = realLocation(step);
            if (end.isEmpty())
                return refusedBecause(QStringLiteral("a symbolic link on the way leads nowhere"));
            if (const QString why = outOfBounds(realRoot, gitDirs, end); !why.isEmpty())
                return refusedBecause(QStringLiteral("a symbolic link on the way: ") + why);
            struct stat endInfo {};
            if (::stat(FileName::encode(end).constData(), &endInfo) != 0 || !S_ISDIR(endInfo.st_mode))
                return refusedBecause(QStringLiteral("a part of the path is not a folder"));
            // The walk goes on from the link's end: if "a" links to "/r/x/y", then "a/f" is looked
            // up as "/r/x/y/f".
            current = end;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (last && target == Target::file)
                return refusedBecause(QStringLiteral("the path names a folder"));
        } else if (!last || target == Target::folder) {
            return refusedBecause(QStringLiteral("a part of the path is not a folder"));
        }
        current = step;
    }
    // `i` still marks the first missing part: for "a/b/c" with only "a" present it is 1, so "b"
    // and "c" are added. After a full walk nothing is left to add.
    for (; i < parts.size(); ++i)
        current += QLatin1Char('/') + parts.at(i);
    // The walk compared only link ends with the git directories, not plain folders; this catches a
    // path that enters one by its ordinary name.
    if (const QString why = outOfBounds(realRoot, gitDirs, current); !why.isEmpty())
        return refusedBecause(why);
    return Resolution{current, QString()};
}

Resolution recheckInside(const QString &root, const QString &absolutePath)
{
    const QString realRoot = realLocation(root);
    if (realRoot.isEmpty())
        return refusedBecause(QStringLiteral("the repository folder does not exist"));
    // The root is resolved afresh: if it led to "/old" and now leads to "/new", "/old/f" is
    // refused here.
    if (!absolutePath.startsWith(realRoot + QLatin1Char('/')))
        return refusedBecause(QStringLiteral("the path leads out of the repository"));
    const Resolution again = resolveInside(root, absolutePath.mid(realRoot.size() + 1), Target::any, Links::refuse);
    if (again.accepted() && again.absolutePath != absolutePath)
        return refusedBecause(QStringLiteral("the path now leads elsewhere"));
    return again;
}

} // namespace PathRule
