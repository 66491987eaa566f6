#include "GitRefStamp.h"

#include "GitDirectories.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// refs/ of a repository with thousands of remote branches holds a few hundred folders; past this
// many the rest are left out, and a write there waits for the watcher's next word.
constexpr int kMostFolders = 10000;

void add(QByteArray &stamp, const QByteArray &path)
{
    struct stat info {};
    stamp += path;
    if (::lstat(path.constData(), &info) != 0) {
        stamp += "\0-\n";
        return;
    }
    stamp += '\0' + QByteArray::number(quint64(info.st_ino)) + ' ' + QByteArray::number(qint64(info.st_size)) + ' '
        + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec))
        + ' ' + QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_ctim.tv_nsec))
        + '\n';
}

void addFolders(QByteArray &stamp, const QByteArray &top)
{
    QList<QByteArray> pending{top};
    int seen = 0;
    while (!pending.isEmpty() && seen < kMostFolders) {
        const QByteArray folder = pending.takeLast();
        ++seen;
        add(stamp, folder);
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = folder + '/' + name;
            struct stat info {};
            // Links are not followed: a ref folder is never one.
            if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                pending.append(path);
        }
        ::closedir(dir);
    }
}

} // namespace

QByteArray GitRefStamp::of(const QString &root)
{
    const GitDirectories dirs = GitDirectories::at(root);
    if (!dirs.found())
        return {};
    QByteArray stamp;
    const QByteArray own = QFile::encodeName(dirs.own);
    const QByteArray common = QFile::encodeName(dirs.common);
    add(stamp, own);
    add(stamp, own + "/HEAD");
    add(stamp, own + "/index");
    if (common != own)
        add(stamp, common);
    add(stamp, common + "/packed-refs");
    addFolders(stamp, common + "/refs");
    return stamp;
}
