#include "GitDirectories.h"

#include "GitPointerFile.h"

#include <QDir>
#include <QFileInfo>

GitDirectories GitDirectories::at(const QString &root)
{
    const QString dotGit = root + QStringLiteral("/.git");
    const QFileInfo info(dotGit);
    GitDirectories dirs;
    if (info.isDir())
        dirs.own = info.canonicalFilePath();
    else if (info.isFile())
        dirs.own = GitPointerFile::gitDirOf(dotGit).value_or(QString());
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
    const std::optional<QString> common = GitPointerFile::commonDirOf(dirs.own);
    if (!common)
        return {};
    dirs.common = *common;
    dirs.workTree = QFileInfo(workTree).canonicalFilePath();
    return dirs;
}

GitDirectories GitDirectories::around(const QString &folder)
{
    QDir dir(folder);
    for (int depth = 0; depth < 256; ++depth) {
        const QFileInfo dotGit(dir.filePath(QStringLiteral(".git")));
        if (dotGit.exists()) {
            const GitDirectories dirs = at(dir.path());
            if (dirs.found())
                return dirs;
            // Git looks further up past a ".git" folder that is no git folder, but stops at a
            // ".git" file it cannot use ("invalid gitfile format", "not a git repository").
            if (!dotGit.isDir())
                return {};
        }
        if (!dir.cdUp())
            break;
    }
    return {};
}
