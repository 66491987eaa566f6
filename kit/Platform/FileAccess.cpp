#include "FileAccess.h"

#include "FileName.h"
#include "PathRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace FileAccess {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

// The system folder a real location lies in ("/proc", "/sys", "/dev"), or null.
const char *systemFolderOf(const QString &real)
{
    for (const char *folder : {"/proc", "/sys", "/dev"}) {
        if (PathRule::isInside(QLatin1String(folder), real))
            return folder;
    }
    return nullptr;
}

// True for the kernel's own file systems: their "regular" files report no true size and hold
// the state of processes and devices.
bool isKernelFileSystem(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
        return true;
    default:
        return false;
    }
}

ReadResult notRegular(const QString &why)
{
    ReadResult result;
    result.status = ReadResult::Status::notRegular;
    result.error = why;
    return result;
}

ReadResult readGuarded(const QString &path, qint64 maxBytes, const QString *within)
{
    ReadResult result;
    const QByteArray native = FileName::encode(path);
    struct stat info {};
    // Sockets cannot be opened at all; say what they are rather than "No such device".
    if (::stat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return notRegular(QStringLiteral("It is %1, not a regular file.").arg(kindOf(info.st_mode)));
    const QString real = PathRule::realLocation(path);
    if (!real.isEmpty()) {
        if (const char *system = systemFolderOf(real))
            return notRegular(QStringLiteral("It is a file of the system's %1 folder, not a regular file.")
                                  .arg(QLatin1String(system)));
    }
    if (within) {
        const QString folder = PathRule::realLocation(*within);
        if (real.isEmpty() || folder.isEmpty() || !PathRule::isInside(folder, real)) {
            if (real.isEmpty() && ::lstat(native.constData(), &info) != 0) {
                result.error = systemError(errno);
                return result;
            }
            return notRegular(real.isEmpty()
                                  ? QStringLiteral("It is a symbolic link that leads nowhere.")
                                  : QStringLiteral("It leads to %1, outside %2.")
                                        .arg(FileName::display(real), FileName::display(*within)));
        }
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = systemError(errno);
        return result;
    }
    // Checked again on the open file: the path may have been swapped since.
    if (::fstat(fd, &info) != 0) {
        result.error = systemError(errno);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular(QStringLiteral("It is %1, not a regular file.").arg(kindOf(info.st_mode)));
    }
    if (isKernelFileSystem(fd)) {
        ::close(fd);
        return notRegular(QStringLiteral("It is a file of the kernel's own file system, not a regular file."));
    }
    struct stat checked {};
    if (!real.isEmpty()
        && (::stat(FileName::encode(real).constData(), &checked) != 0 || checked.st_dev != info.st_dev || checked.st_ino != info.st_ino)) {
        ::close(fd);
        result.error = QStringLiteral("The file was replaced while it was being opened.");
        return result;
    }
    result.size = info.st_size;
    const qint64 wanted = std::max<qint64>(0, std::min<qint64>(info.st_size, maxBytes));
    result.bytes.reserve(wanted);
    char buffer[64 * 1024];
    // Read up to one byte past the cap, so a file that grew since fstat is still seen as too large.
    while (result.bytes.size() <= maxBytes) {
        const qint64 room = std::min<qint64>(sizeof buffer, maxBytes + 1 - result.bytes.size());
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(room));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = systemError(errno);
            result.bytes.clear();
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer, n);
    }
    ::close(fd);
    if (result.bytes.size() > maxBytes) {
        result.bytes.truncate(maxBytes);
        result.status = ReadResult::Status::tooLarge;
        result.size = std::max<qint64>(result.size, maxBytes + 1);
        result.error = QStringLiteral("The file is larger than %1 bytes.").arg(maxBytes);
        return result;
    }
    result.status = ReadResult::Status::ok;
    return result;
}

} // namespace

ReadResult readRegularFile(const QString &path, qint64 maxBytes)
{
    return readGuarded(path, maxBytes, nullptr);
}

ReadResult readRegularFileWithin(const QString &path, const QString &folder, qint64 maxBytes)
{
    return readGuarded(path, maxBytes, &folder);
}

ReadResult readInWorkingTree(const QString &path, const QString &root, qint64 maxBytes)
{
    const QByteArray native = FileName::encode(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return readGuarded(path, maxBytes, &root);
    ReadResult result;
    // A link's target is a path, never more than PATH_MAX; read it whole or not at all.
    QByteArray target(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
    if (n < 0) {
        result.error = systemError(errno);
        return result;
    }
    if (n > PATH_MAX) {
        result.error = QStringLiteral("The link's target is longer than a path can be.");
        return result;
    }
    target.truncate(n);
    result.symbolicLink = true;
    result.size = n;
    result.bytes = target.left(maxBytes);
    result.status = n > maxBytes ? ReadResult::Status::tooLarge : ReadResult::Status::ok;
    return result;
}

bool isSymbolicLink(const QString &path)
{
    struct stat info {};
    return ::lstat(FileName::encode(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

namespace {

// The folder a write lands in, opened once by its real location, and the name inside it. Every
// later step names the file relative to this descriptor, so a link swapped into the path (for the
// folder or for the file) after the checks can never take the write elsewhere.
struct WriteTarget {
    int folder = -1;
    QByteArray name;
    ~WriteTarget()
    {
        if (folder >= 0)
            ::close(folder);
    }
};

std::optional<QString> openWriteTarget(const QString &path, WriteTarget &target)
{
    const QByteArray native = FileName::encode(path);
    const int slash = native.lastIndexOf('/');
    target.name = slash < 0 ? native : native.mid(slash + 1);
    if (target.name.isEmpty() || target.name == "." || target.name == "..")
        return QStringLiteral("%1 does not name a file.").arg(FileName::display(path));
    const QByteArray parent = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : native.left(slash));
    const QString real = PathRule::realLocation(FileName::decode(parent));
    if (real.isEmpty())
        return QStringLiteral("%1: %2").arg(FileName::display(path), systemError(errno));
    target.folder = ::open(FileName::encode(real).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (target.folder < 0)
        return QStringLiteral("%1: %2").arg(FileName::display(path), systemError(errno));
    return std::nullopt;
}

} // namespace

std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes)
{
    return writeAtomically(path, bytes, Existing::replace);
}

std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes, Existing existing, bool *taken)
{
    if (taken)
        *taken = false;
    const auto nameTaken = [&] {
        if (taken)
            *taken = true;
        return QStringLiteral("%1 already exists; it was not replaced.").arg(FileName::display(path));
    };
    WriteTarget target;
    if (const std::optional<QString> error = openWriteTarget(path, target))
        return error;
    struct stat info {};
    const bool exists = ::fstatat(target.folder, target.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        if (existing == Existing::refuse)
            return nameTaken();
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("%1 is a symbolic link; it was not written through.").arg(FileName::display(path));
        if (!S_ISREG(info.st_mode))
            return QStringLiteral("%1 is %2; it was not replaced.").arg(FileName::display(path), kindOf(info.st_mode));
    }
    // The bytes go to a file with no name (O_TMPFILE) that is linked in only once it is whole,
    // so a crash mid-write leaves nothing in the folder. Where the file system offers no such
    // file, the temporary is "<name>.<random>", the form the folder watcher already knows as a
    // save in progress; O_EXCL and O_NOFOLLOW keep a planted file or link from being written
    // through.
    const mode_t mode = exists ? (info.st_mode & 07777) : 0666;
    // It is named through /proc, without which it could not be linked in at all.
    int fd = ::access("/proc/self/fd", X_OK) == 0 ? ::openat(target.folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode)
                                                  : -1;
    const bool unnamed = fd >= 0;
    QByteArray temporary;
    const auto freshName = [&] {
        return target.name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    };
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = freshName();
        fd = ::openat(target.folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return QStringLiteral("%1: %2").arg(FileName::display(path), systemError(errno));
    }
    if (fd < 0)
        return QStringLiteral("%1: no free temporary name beside it.").arg(FileName::display(path));
    const auto discard = [&](int error) {
        if (!temporary.isEmpty())
            ::unlinkat(target.folder, temporary.constData(), 0);
        return QStringLiteral("%1: %2").arg(FileName::display(path), systemError(error));
    };
    const auto fail = [&](int error) {
        ::close(fd);
        return discard(error);
    };
    // A replaced file keeps its permissions, as an editor's save does.
    if (exists && ::fchmod(fd, info.st_mode & 07777) != 0)
        return fail(errno);
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (unnamed) {
        // The whole file gets its name now: straight under the target's name when nothing may
        // be replaced (the link fails on a taken name), else under a temporary one renamed over
        // the target at once.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        int linked = -1;
        if (existing == Existing::refuse) {
            linked = ::linkat(AT_FDCWD, self.constData(), target.folder, target.name.constData(), AT_SYMLINK_FOLLOW);
        } else {
            for (int attempt = 0; attempt < 16 && linked != 0; ++attempt) {
                temporary = freshName();
                linked = ::linkat(AT_FDCWD, self.constData(), target.folder, temporary.constData(), AT_SYMLINK_FOLLOW);
                if (linked != 0 && errno != EEXIST)
                    break;
            }
        }
        if (linked != 0) {
            const int error = errno;
            ::close(fd);
            if (existing == Existing::refuse && error == EEXIST)
                return nameTaken();
            temporary.clear();
            return discard(error);
        }
        if (::close(fd) != 0)
            return discard(errno);
        if (existing == Existing::refuse)
            return std::nullopt;
        if (::renameat(target.folder, temporary.constData(), target.folder, target.name.constData()) != 0)
            return discard(errno);
        return std::nullopt;
    }
    if (::close(fd) != 0)
        return discard(errno);
    if (existing == Existing::replace) {
        // A rename replaces whatever has the name by then, a link included, never a link's target.
        if (::renameat(target.folder, temporary.constData(), target.folder, target.name.constData()) != 0)
            return discard(errno);
        return std::nullopt;
    }
    // Renaming without replacement decides "taken or not" and names the file in one step.
    // Some file systems do not offer it; a hard link gives the same answer there.
    int result = ::renameat2(target.folder, temporary.constData(), target.folder, target.name.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        result = ::linkat(target.folder, temporary.constData(), target.folder, target.name.constData(), 0);
        const int error = errno;
        ::unlinkat(target.folder, temporary.constData(), 0);
        errno = error;
    }
    if (result != 0) {
        const int error = errno;
        ::unlinkat(target.folder, temporary.constData(), 0);
        if (error == EEXIST)
            return nameTaken();
        return QStringLiteral("%1: %2").arg(FileName::display(path), systemError(error));
    }
    return std::nullopt;
}

int openPrivateFolder(const QString &folder, QString *error)
{
    if (QDir::cleanPath(folder).split(QLatin1Char('/')).contains(QStringLiteral(".git"))) {
        *error = QStringLiteral("%1 lies inside a .git folder.").arg(FileName::display(folder));
        return -1;
    }
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) {
        *error = QStringLiteral("%1 could not be made.").arg(FileName::display(QFileInfo(folder).absolutePath()));
        return -1;
    }
    const QByteArray name = FileName::encode(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("%1: %2").arg(FileName::display(folder), systemError(errno));
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ELOOP || errno == ENOTDIR
            ? QStringLiteral("%1 is not a folder of its own (a link or a file has its name).").arg(FileName::display(folder))
            : QStringLiteral("%1: %2").arg(FileName::display(folder), systemError(errno));
        return -1;
    }
    ::fchmod(fd, 0700);
    return fd;
}

std::optional<QString> writeWholeAt(int folder, const QByteArray &name, const QByteArray &bytes, mode_t mode,
                                    const Writer &write)
{
    const QByteArray temporary = name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return systemError(errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlinkat(folder, temporary.constData(), 0);
        return systemError(error);
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const size_t left = size_t(bytes.size() - written);
        const ssize_t n = write ? write(fd, bytes.constData() + written, left) : ::write(fd, bytes.constData() + written, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        written += n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.constData(), 0);
        return systemError(error);
    }
    // The rename replaces whatever has the name, a planted link included, never writing through it.
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.constData(), 0);
        return systemError(error);
    }
    ::fsync(folder);
    return std::nullopt;
}

QString decodeText(const QByteArray &bytes, bool *wasLatin1)
{
    if (wasLatin1)
        *wasLatin1 = false;
    const auto bom = QStringConverter::encodingForData(bytes);
    if (bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom);
        return decoder(bytes);
    }
    // Stateless: a sequence cut at the end is an error, not a character held for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    if (wasLatin1)
        *wasLatin1 = true;
    return QString::fromLatin1(bytes);
}

std::optional<QString> unlinkBelow(const QString &root, const QString &rel)
{
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("no file named");
    int dir = ::open(FileName::encode(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = FileName::encode(parts.at(i));
        const int next = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int openError = errno;
        struct stat seen {};
        const bool isLink = next < 0 && ::fstatat(dir, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(seen.st_mode);
        ::close(dir);
        if (next < 0) {
            if (isLink)
                return QStringLiteral("'%1' is a symbolic link, and nothing is deleted through one").arg(FileName::display(parts.at(i)));
            return QString::fromLocal8Bit(std::strerror(openError));
        }
        dir = next;
    }
    const int removed = ::unlinkat(dir, FileName::encode(parts.last()).constData(), 0);
    const int removeError = errno;
    ::close(dir);
    if (removed != 0)
        return removeError == EISDIR ? QStringLiteral("it is a folder")
                                     : QString::fromLocal8Bit(std::strerror(removeError));
    return std::nullopt;
}

} // namespace FileAccess
