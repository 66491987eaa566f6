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

// What `path` is: a folder at that very name (no link at its last step), or, with `follow`, the
// folder it leads to.
std::optional<GitDirectories::Identity> folderIdentity(const QString &path, bool follow)
{
    struct stat info {};
    const QByteArray encoded = FileName::encode(path);
    const int status = follow ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info);
    if (path.isEmpty() || status != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return GitDirectories::Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

} // namespace

std::optional<GitDirectories::Pin> GitDirectories::pin(const QString &workTreeAsNamed) const
{
    const std::optional<Identity> ownIs = folderIdentity(own, false);
    // A git folder whose common folder could not be told (git found it, our reader did not) is
    // held by itself alone.
    const std::optional<Identity> commonIs = common.isEmpty() ? Identity() : folderIdentity(common, false);
    const std::optional<Identity> treeIs = folderIdentity(workTreeAsNamed, true);
    if (!ownIs || !commonIs || !treeIs)
        return std::nullopt;
    return Pin{*ownIs, *commonIs, *treeIs};
}

GitDirectories GitDirectories::of(const QString &gitDirectory, const QString &workTree, const QString &commonDirectory)
{
    GitDirectories dirs;
    dirs.own = realLocationOf(gitDirectory);
    dirs.common = realLocationOf(commonDirectory);
    if (dirs.own.isEmpty() || dirs.common.isEmpty() || kindAt(dirs.own) != S_IFDIR || kindAt(dirs.common) != S_IFDIR)
        return {};
    dirs.workTree = realLocationOf(workTree);
    return dirs;
}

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
