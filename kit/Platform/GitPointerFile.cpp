#include "GitPointerFile.h"

#include "FileAccess.h"
#include "FileName.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Git reads a "commondir" whole, whatever its size. Past this many bytes without a NUL (after
// which nothing counts) the path is not known, and the folder is taken for none.
constexpr qint64 kMaxCommondirBytes = 16 * 1024 * 1024;

// The bytes a path names, its real location as git resolves it (every link followed); empty
// when it leads nowhere.
QByteArray realPathOf(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return {};
    QByteArray resolved(real);
    std::free(real);
    return resolved;
}

// `path` as git joins it to `folder`: as it is when it starts with "/", else after the folder and
// a slash (the folder itself for an empty path).
QByteArray joined(const QByteArray &path, const QByteArray &folder)
{
    return path.startsWith('/') ? path : folder + '/' + path;
}

// The bytes of `bytes` git takes as a path after `prefix`: see namedPath().
std::optional<QByteArray> pathBytes(const QByteArray &bytes, const char *prefix)
{
    const qsizetype prefixLength = qsizetype(std::strlen(prefix));
    if (!bytes.startsWith(prefix))
        return std::nullopt;
    // Git strips the line ends at the end of the whole file, then reads it as one C string.
    qsizetype length = bytes.size();
    while (length > prefixLength && (bytes.at(length - 1) == '\n' || bytes.at(length - 1) == '\r'))
        --length;
    if (length <= prefixLength && prefixLength > 0)
        return std::nullopt;
    const QByteArray path = bytes.mid(prefixLength, length - prefixLength);
    const qsizetype nul = path.indexOf('\0');
    return nul < 0 ? path : path.left(nul);
}

// Git's space: blank, tab and the line ends, nothing else.
bool isGitSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether git takes the file `head` for a HEAD: a link (never followed) whose target starts with
// "refs/", or a file whose first 255 bytes, up to a NUL, hold "ref:", spaces and "refs/…", or
// start with an object name of 40 hex digits. Git would wait forever on a FIFO; it is none.
bool isValidHead(const QByteArray &head)
{
    struct stat info {};
    if (::lstat(head.constData(), &info) != 0)
        return false;
    char buffer[256];
    if (S_ISLNK(info.st_mode)) {
        const ssize_t length = ::readlink(head.constData(), buffer, sizeof buffer - 1);
        return length >= 5 && std::memcmp(buffer, "refs/", 5) == 0;
    }
    if (!S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(head.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    size_t length = 0;
    while (length < sizeof buffer - 1) {
        const ssize_t n = ::read(fd, buffer + length, sizeof buffer - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += size_t(n);
    }
    ::close(fd);
    buffer[length] = '\0';
    const char *text = buffer;
    if (std::strncmp(text, "ref:", 4) == 0) {
        const char *name = text + 4;
        while (isGitSpace(*name))
            ++name;
        if (std::strncmp(name, "refs/", 5) == 0)
            return true;
    }
    for (int i = 0; i < 40; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The common folder of the git folder `gitDir` as git finds it: what its "commondir" names (real
// location), `gitDir` itself without one; nullopt where git finds none (a "commondir" it cannot
// read, an empty one, a path that leads nowhere).
std::optional<QByteArray> commonOf(const QByteArray &gitDir)
{
    const QByteArray file = gitDir + "/commondir";
    struct stat info {};
    if (::stat(file.constData(), &info) != 0)
        return gitDir;
    const FileAccess::ReadResult read = FileAccess::readRegularFile(FileName::decode(file), kMaxCommondirBytes);
    const bool known =
        read.ok() || (read.status == FileAccess::ReadResult::Status::tooLarge && read.bytes.contains('\0'));
    if (!known || read.bytes.isEmpty())
        return std::nullopt;
    // A path that leads nowhere leaves git no common folder either way: it gives up, or finds
    // no objects there.
    const QByteArray real = realPathOf(joined(pathBytes(read.bytes, "").value_or(QByteArray()), gitDir));
    if (real.isEmpty())
        return std::nullopt;
    return real;
}

bool isGitDirectoryBytes(const QByteArray &folder)
{
    if (!isValidHead(folder + (folder.endsWith('/') ? "HEAD" : "/HEAD")))
        return false;
    const std::optional<QByteArray> common = commonOf(folder);
    return common && ::access((*common + "/objects").constData(), X_OK) == 0
        && ::access((*common + "/refs").constData(), X_OK) == 0;
}

} // namespace

std::optional<QString> GitPointerFile::namedPath(const QByteArray &bytes, const char *prefix)
{
    const std::optional<QByteArray> path = pathBytes(bytes, prefix);
    if (!path)
        return std::nullopt;
    return FileName::decode(*path);
}

bool GitPointerFile::isGitDirectory(const QString &folder)
{
    return !folder.isEmpty() && isGitDirectoryBytes(FileName::encode(folder));
}

std::optional<QString> GitPointerFile::gitDirOf(const QString &dotGitFile)
{
    const FileAccess::ReadResult read = FileAccess::readRegularFile(dotGitFile, kMaxDotGitBytes);
    if (!read.ok())
        return std::nullopt;
    const std::optional<QByteArray> path = pathBytes(read.bytes, "gitdir: ");
    if (!path)
        return std::nullopt;
    const QByteArray file = FileName::encode(dotGitFile);
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray gitDir =
        path->startsWith('/') || slash < 0 ? *path : file.left(slash + 1) + *path;
    if (gitDir.isEmpty() || !isGitDirectoryBytes(gitDir))
        return std::nullopt;
    const QByteArray real = realPathOf(gitDir);
    if (real.isEmpty())
        return std::nullopt;
    return FileName::decode(real);
}

std::optional<QString> GitPointerFile::commonDirOf(const QString &gitDirectory)
{
    const QByteArray gitDir = FileName::encode(gitDirectory);
    if (gitDir.isEmpty() || !isGitDirectoryBytes(gitDir))
        return std::nullopt;
    const std::optional<QByteArray> common = commonOf(gitDir);
    const QByteArray real = common ? realPathOf(*common) : QByteArray();
    if (real.isEmpty())
        return std::nullopt;
    return FileName::decode(real);
}
