#include "GitPointerFile.h"

#include "FileAccess.h"
#include "FileName.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

// A path is at most a few kilobytes; a bigger file names nothing git could open either.
constexpr qint64 kMaxBytes = 64 * 1024;

// Where `path`, as git took it from a file in `folder`, leads: its real location, or empty.
QString resolved(const QString &path, const QString &folder)
{
    const QString joined = QDir::isAbsolutePath(path) ? path : folder + QLatin1Char('/') + path;
    return QFileInfo(joined).canonicalFilePath();
}

} // namespace

std::optional<QString> GitPointerFile::namedPath(const QByteArray &bytes, const char *prefix)
{
    const qsizetype prefixLength = qsizetype(std::strlen(prefix));
    if (!bytes.startsWith(prefix))
        return std::nullopt;
    // Git reads the file as one C string: a NUL ends it wherever it is.
    QByteArray text = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'));
    qsizetype length = text.size();
    while (length > 0 && (text.at(length - 1) == '\n' || text.at(length - 1) == '\r'))
        --length;
    if (length <= prefixLength)
        return std::nullopt;
    return FileName::decode(text.mid(prefixLength, length - prefixLength));
}

std::optional<QString> GitPointerFile::gitDirOf(const QString &dotGitFile)
{
    const FileAccess::ReadResult read = FileAccess::readRegularFile(dotGitFile, kMaxBytes);
    if (!read.ok())
        return std::nullopt;
    const std::optional<QString> path = namedPath(read.bytes, "gitdir: ");
    if (!path)
        return std::nullopt;
    const QString gitDir = resolved(*path, QFileInfo(dotGitFile).path());
    // Git takes only a git folder; a folder without HEAD is none.
    if (gitDir.isEmpty() || !QFileInfo(gitDir).isDir() || !QFileInfo::exists(gitDir + QStringLiteral("/HEAD")))
        return std::nullopt;
    return gitDir;
}

std::optional<QString> GitPointerFile::commonDirOf(const QString &gitDirectory)
{
    const QString file = gitDirectory + QStringLiteral("/commondir");
    if (!QFileInfo::exists(file))
        return QFileInfo(gitDirectory).canonicalFilePath();
    const FileAccess::ReadResult read = FileAccess::readRegularFile(file, kMaxBytes);
    if (!read.ok() || read.bytes.isEmpty())
        return std::nullopt;
    // Nothing left once the line ends are stripped is the git folder itself.
    const QString common = resolved(namedPath(read.bytes, "").value_or(QString()), gitDirectory);
    if (common.isEmpty() || !QFileInfo(common).isDir())
        return std::nullopt;
    return common;
}
