#include "GitDirectories.h"

#include "FileAccess.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The real location the first line of a git pointer file names ("gitdir: ../x", or the bare
// path of a "commondir" file), relative to `base`; empty when it names nothing that exists.
QString pointedAt(const QString &pointerFile, const QString &base, QLatin1String prefix)
{
    const FileAccess::ReadResult read = FileAccess::readRegularFile(pointerFile, 4096);
    if (!read.ok())
        return {};
    QString line = QString::fromUtf8(read.bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!line.startsWith(prefix))
        return {};
    line = line.mid(prefix.size()).trimmed();
    if (line.isEmpty())
        return {};
    return QFileInfo(QDir(base).absoluteFilePath(line)).canonicalFilePath();
}

} // namespace

GitDirectories GitDirectories::at(const QString &root)
{
    const QString dotGit = root + QStringLiteral("/.git");
    const QFileInfo info(dotGit);
    GitDirectories dirs;
    if (info.isDir())
        dirs.own = info.canonicalFilePath();
    else if (info.isFile())
        dirs.own = pointedAt(dotGit, root, QLatin1String("gitdir:"));
    if (dirs.own.isEmpty())
        return {};
    return of(dirs.own, root);
}

GitDirectories GitDirectories::of(const QString &gitDirectory, const QString &workTree)
{
    GitDirectories dirs;
    dirs.own = QFileInfo(gitDirectory).canonicalFilePath();
    if (dirs.own.isEmpty() || !QFileInfo(dirs.own).isDir())
        return {};
    dirs.common = pointedAt(dirs.own + QStringLiteral("/commondir"), dirs.own, QLatin1String(""));
    if (dirs.common.isEmpty())
        dirs.common = dirs.own;
    dirs.workTree = QFileInfo(workTree).canonicalFilePath();
    return dirs;
}

GitDirectories GitDirectories::around(const QString &folder)
{
    QDir dir(folder);
    for (int depth = 0; depth < 256; ++depth) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral(".git")))) {
            const GitDirectories dirs = at(dir.path());
            if (dirs.found())
                return dirs;
        }
        if (!dir.cdUp())
            break;
    }
    return {};
}
