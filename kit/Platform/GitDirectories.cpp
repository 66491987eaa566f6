#include "GitDirectories.h"

#include "FileName.h"
#include "GitPointerFile.h"

#include <QDir>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// The real location of `path`, every link followed, as bytes reach the system (a name that is
// not UTF-8 included); empty when it leads nowhere.
QString realLocationOf(const QString &path)
{
    char *real = ::realpath(FileName::encode(path).constData(), nullptr);
    if (!real)
        return {};
    const QString resolved = FileName::decode(QByteArray(real));
    std::free(real);
    return resolved;
}

// What `path` is once links are followed (0 when nothing is there).
mode_t kindAt(const QString &path)
{
    struct stat info {};
    return ::stat(FileName::encode(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

} // namespace

GitDirectories GitDirectories::at(const QString &root)
{
    const QString dotGit = root + QStringLiteral("/.git");
    const mode_t kind = kindAt(dotGit);
    GitDirectories dirs;
    if (kind == S_IFDIR)
        dirs.own = realLocationOf(dotGit);
    else if (kind == S_IFREG)
        dirs.own = GitPointerFile::gitDirOf(dotGit).value_or(QString());
    if (dirs.own.isEmpty())
        return {};
    return of(dirs.own, root);
}

GitDirectories GitDirectories::of(const QString &gitDirectory, const QString &workTree)
{
    GitDirectories dirs;
    dirs.own = realLocationOf(gitDirectory);
    if (dirs.own.isEmpty() || kindAt(dirs.own) != S_IFDIR)
        return {};
    // Git's own test of a git folder, its common folder included.
    const std::optional<QString> common = GitPointerFile::commonDirOf(dirs.own);
    if (!common)
        return {};
    dirs.common = *common;
    dirs.workTree = realLocationOf(workTree);
    return dirs;
}

GitDirectories GitDirectories::around(const QString &folder)
{
    QDir dir(folder);
    for (int depth = 0; depth < 256; ++depth) {
        const mode_t kind = kindAt(dir.path() + QStringLiteral("/.git"));
        if (kind != 0) {
            const GitDirectories dirs = at(dir.path());
            if (dirs.found())
                return dirs;
            // Git looks further up past a ".git" that is no git folder or no regular file (a
            // FIFO, a socket), but stops at a ".git" file it cannot use ("invalid gitfile
            // format", "not a git repository").
            if (kind == S_IFREG)
                return {};
        }
        if (!dir.cdUp())
            break;
    }
    return {};
}
