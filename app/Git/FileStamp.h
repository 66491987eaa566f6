#pragma once

#include <Platform/FileName.h>

#include <QString>

#include <sys/stat.h>

/// What stat says of a file git reads (a configuration file, an index), to tell cheaply whether
/// what was read of it still holds: any rewrite changes the size, a time or the inode.
struct FileStamp {
    QString path;
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint32 mode = 0;
    bool operator==(const FileStamp &) const = default;

    bool isRegular() const { return exists && S_ISREG(mode); }
};

/// The stamp of `path`; a link is followed, as git follows it.
inline FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    stamp.path = path;
    struct stat info {};
    if (::stat(FileName::encode(path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.mode = info.st_mode;
    return stamp;
}
