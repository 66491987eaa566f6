#include "ConfinedPath.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>
#include <Platform/GitDirectories.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

ConfinedPath refused(const QString &why)
{
    return ConfinedPath{QString(), why};
}

bool isInside(const QString &folder, const QString &path)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isGitName(const QString &part)
{
    return part.compare(QLatin1String(".git"), Qt::CaseInsensitive) == 0;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The git directories of the repository at `canonicalRoot`: its own and the common one a
// worktree shares with its main repository.
QStringList gitDirectories(const QString &canonicalRoot)
{
    const GitDirectories dirs = GitDirectories::at(canonicalRoot);
    if (!dirs.found())
        return {};
    return dirs.common == dirs.own ? QStringList{dirs.own} : QStringList{dirs.own, dirs.common};
}

// Why the real location `real` may not be written, or "" when it may.
QString outOfBounds(const QString &canonicalRoot, const QStringList &gitDirs, const QString &real)
{
    if (!isInside(canonicalRoot, real))
        return QStringLiteral("the path leads out of the repository");
    const QStringList parts = real.mid(canonicalRoot.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (isGitName(part))
            return QStringLiteral("the path leads into a .git folder");
    }
    for (const QString &gitDir : gitDirs) {
        if (isInside(gitDir, real))
            return QStringLiteral("the path leads into the repository's git directory");
    }
    return {};
}

enum class Target { file, folder, any };
enum class Links { follow, refuse };

// The rule of the header, walked one component at a time from the root: each existing step
// is judged by where it really is, so a link is only as good as its end.
ConfinedPath walk(const QString &root, const QString &relativePath, Target target, Links links)
{
    if (relativePath.isEmpty() && target == Target::file)
        return refused(QStringLiteral("the path is empty"));
    for (const QChar c : relativePath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return refused(QStringLiteral("the path holds a control character"));
    }
    if (relativePath.startsWith(QLatin1Char('/')) || relativePath.startsWith(QLatin1Char('~')))
        return refused(QStringLiteral("the path is absolute"));

    QStringList parts;
    for (const QString &part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return refused(QStringLiteral("the path leads out of the repository"));
        if (isGitName(part))
            return refused(QStringLiteral("the path names a .git folder"));
        parts.append(part);
    }
    if (parts.isEmpty() && target == Target::file)
        return refused(QStringLiteral("the path names no file"));

    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return refused(QStringLiteral("the repository folder does not exist"));
    const QStringList gitDirs = gitDirectories(canonicalRoot);

    QString current = canonicalRoot;
    qsizetype i = 0;
    for (; i < parts.size(); ++i) {
        const QString step = current + QLatin1Char('/') + parts.at(i);
        const bool last = i == parts.size() - 1;
        struct stat info {};
        if (::lstat(FileName::encode(step).constData(), &info) != 0) {
            if (errno == ENOENT)
                break; // the rest does not exist yet: it can only be made as plain folders
            return refused(QStringLiteral("%1 cannot be examined: %2").arg(FileName::display(step), systemError(errno)));
        }
        if (S_ISLNK(info.st_mode)) {
            if (links == Links::refuse)
                return refused(last ? QStringLiteral("the path is now a symbolic link")
                                    : QStringLiteral("a folder on the way is now a symbolic link"));
            if (last && target == Target::file)
                return refused(QStringLiteral("the file is a symbolic link"));
            const QString end = QFileInfo(step).canonicalFilePath();
            if (end.isEmpty())
                return refused(QStringLiteral("a symbolic link on the way leads nowhere"));
            if (const QString why = outOfBounds(canonicalRoot, gitDirs, end); !why.isEmpty())
                return refused(QStringLiteral("a symbolic link on the way: ") + why);
            if (!QFileInfo(end).isDir())
                return refused(QStringLiteral("a part of the path is not a folder"));
            current = end;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (last && target == Target::file)
                return refused(QStringLiteral("the path names a folder"));
        } else if (!last || target == Target::folder) {
            return refused(QStringLiteral("a part of the path is not a folder"));
        }
        current = step;
    }
    for (; i < parts.size(); ++i)
        current += QLatin1Char('/') + parts.at(i);
    if (const QString why = outOfBounds(canonicalRoot, gitDirs, current); !why.isEmpty())
        return refused(why);
    return ConfinedPath{current, QString()};
}

} // namespace

ConfinedPath ConfinedPath::resolve(const QString &root, const QString &relativePath)
{
    return walk(root, relativePath, Target::file, Links::follow);
}

ConfinedPath ConfinedPath::makeFolders(const QString &root, const QString &relativeFolder, QStringList *created)
{
    const ConfinedPath folder = walk(root, relativeFolder, Target::folder, Links::follow);
    if (!folder.accepted())
        return folder;
    // Everything that exists of the real location is a real folder now; make the rest, one
    // level at a time, so nothing is ever made through a link planted meanwhile.
    QStringList missing;
    struct stat info {};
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
        const int error = errno;
        if (error == EEXIST && ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return refused(QStringLiteral("the folder %1 could not be created: %2")
                           .arg(FileName::display(f), error == EEXIST ? QStringLiteral("something else took its name")
                                                                      : systemError(error)));
    }
    return folder;
}

ConfinedPath ConfinedPath::recheck(const QString &root, const QString &absolutePath)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return refused(QStringLiteral("the repository folder does not exist"));
    if (!absolutePath.startsWith(canonicalRoot + QLatin1Char('/')))
        return refused(QStringLiteral("the path leads out of the repository"));
    const ConfinedPath again =
        walk(root, absolutePath.mid(canonicalRoot.size() + 1), Target::any, Links::refuse);
    if (again.accepted() && again.absolutePath != absolutePath)
        return refused(QStringLiteral("the path now leads elsewhere"));
    return again;
}
