/*
 * Stores unsaved edits as JSON files in one recovery folder, one file per edited path. keep()
 * opens the folder, writes a temporary file there and renames it over the entry, so a reader finds
 * either the former entry or the complete new one. The entry's name is derived from the path,
 * which makes a later keep() of the same path replace the earlier one. entries() reads the files
 * back, and discard() removes one by the file name that entries() recorded.
 */
#include "EditRecovery.h"

#include <Platform/FileAccess.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".json");

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder, made when missing, opened without following a link at its last step. Every
// step above it is the user's own data folder; a repository's .git is refused outright, since
// git would read what lands there.
int openRecoveryFolder(const QString &folder, QString *error)
{
    // The path is cleaned first, so /a/x/../.git/y is seen as /a/.git/y and refused. Whole
    // components are compared, so a folder named .github passes.
    if (QDir::cleanPath(folder).split(QLatin1Char('/')).contains(QStringLiteral(".git"))) {
        *error = QStringLiteral("%1 lies inside a .git folder.").arg(folder);
        return -1;
    }
    // Only the parents are made here; the last step is left to mkdir so that it starts out with
    // mode 0700. EEXIST is no failure there, since the open below decides whether what exists is a
    // real folder.
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) {
        *error = QStringLiteral("%1 could not be made.").arg(QFileInfo(folder).absolutePath());
        return -1;
    }
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("%1: %2").arg(folder, reasonOf(errno));
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ELOOP || errno == ENOTDIR
            ? QStringLiteral("%1 is not a folder of its own (a link or a file has its name).").arg(folder)
            : QStringLiteral("%1: %2").arg(folder, reasonOf(errno));
        return -1;
    }
    // Made by an older run with a looser mode: the edits are the user's alone.
    ::fchmod(fd, 0700);
    // The caller owns this descriptor and must close it on every path. Working relative to it
    // keeps later steps in this same folder even if its path is renamed or replaced meanwhile.
    return fd;
}

QByteArray entryName(const QString &path)
{
    // Hashing gives a name of fixed length without slashes, whatever the path holds: 32 hex digits
    // plus .json, 37 characters.
    return QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32) + kSuffix.toLatin1();
}

} // namespace

EditRecovery::EditRecovery(QString folder) : m_folder(std::move(folder)) {}

QString EditRecovery::defaultFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/ZeltoWorks/Recovery");
}

// Returns nothing on success and a readable reason otherwise. It blocks until the data has been
// synced, so a slow disk holds up the calling thread.
std::optional<QString> EditRecovery::keep(const QString &path, const QString &workingTree, const QString &text) const
{
    if (m_folder.isEmpty())
        return QStringLiteral("There is no data folder to keep the edits in.");
    QString error;
    const int folder = openRecoveryFolder(m_folder, &error);
    if (folder < 0)
        return error;
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("path"), path},
                                                       {QStringLiteral("workingTree"), workingTree},
                                                       {QStringLiteral("keptAt"),
                                                        QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                                       {QStringLiteral("text"), text}})
                                 .toJson(QJsonDocument::Compact);
    const QByteArray name = entryName(path);
    // The random part comes after .json, so a temporary file left by a crash is in practice not
    // matched by the *.json filter in entries().
    const QByteArray temporary = name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    // Takes the error code as an argument because close and unlinkat may overwrite errno. Pass -1
    // for fd once the file is closed, so it is not closed twice.
    const auto fail = [&](int code, int fd) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folder, temporary.constData(), 0);
        ::close(folder);
        return QStringLiteral("%1: %2").arg(m_folder, reasonOf(code));
    };
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        ::close(folder);
        return QStringLiteral("%1: %2").arg(m_folder, reasonOf(code));
    }
    qsizetype written = 0;
    // A write may take only part of the bytes: if 4096 of 10000 go through, the next one starts at
    // offset 4096 with 5904 left. An interrupted call is retried, and one that writes nothing is
    // reported as a full disk, since errno says nothing then.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC, fd);
        written += n;
    }
    // Synced before the rename: otherwise a power cut could leave the entry's name on a file whose
    // data never reached the disk, with the former entry gone.
    if (::fsync(fd) != 0)
        return fail(errno, fd);
    ::close(fd);
    // The rename replaces whatever has the name, a planted link included, never writing through it.
    if (::renameat(folder, temporary.constData(), folder, name.constData()) != 0)
        return fail(errno, -1);
    ::fsync(folder);
    ::close(folder);
    return std::nullopt;
}

QList<EditRecovery::Entry> EditRecovery::entries() const
{
    QList<Entry> found;
    if (m_folder.isEmpty() || FileAccess::isSymbolicLink(m_folder))
        return found;
    QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    // Oldest first, by modification time.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    for (const QFileInfo &info : std::as_const(files)) {
        const FileAccess::ReadResult read = FileAccess::readRegularFile(info.filePath(), kReadCap);
        if (!read.ok())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
        Entry entry{info.filePath(), object.value(QStringLiteral("path")).toString(),
                    object.value(QStringLiteral("workingTree")).toString(),
                    object.value(QStringLiteral("text")).toString()};
        // Broken JSON yields an empty object and is dropped here for its missing path. The text is
        // tested for being a string, not for being non-empty, because edits that emptied a file
        // are valid.
        if (entry.path.isEmpty() || !object.value(QStringLiteral("text")).isString())
            continue;
        found.append(entry);
    }
    return found;
}

bool EditRecovery::discard(const Entry &entry) const
{
    // A file that is already gone counts as discarded, so discarding the same entry twice
    // succeeds.
    return QFile::remove(entry.file) || !QFileInfo::exists(entry.file);
}
