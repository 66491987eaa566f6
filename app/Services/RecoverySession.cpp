#include "RecoverySession.h"

#include "EditRecovery.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMarkSuffix = QStringLiteral(".session");

QByteArray markName(const QString &session)
{
    return '.' + session.toLatin1() + kMarkSuffix.toLatin1();
}

// The mark's whole reserved space: the list, then spaces (which JSON reads past).
QByteArray markBytes(const QList<RecoverySession::NotKept> &notKept)
{
    QJsonArray list;
    qsizetype left = notKept.size();
    QByteArray bytes = "{}";
    for (const RecoverySession::NotKept &item : notKept) {
        QJsonArray next = list;
        next.append(QJsonObject{{QStringLiteral("pathBytes"), QString::fromLatin1(FileName::encode(item.path).toBase64())},
                                {QStringLiteral("reason"), item.reason}});
        const QByteArray candidate =
            QJsonDocument(QJsonObject{{QStringLiteral("notKept"), next},
                                      {QStringLiteral("more"), qint64(left - 1)}})
                .toJson(QJsonDocument::Compact);
        if (candidate.size() >= RecoverySession::kReserved)
            break;
        list = next;
        --left;
        bytes = candidate;
    }
    if (list.isEmpty() && left > 0)
        bytes = QJsonDocument(QJsonObject{{QStringLiteral("more"), qint64(left)}}).toJson(QJsonDocument::Compact);
    bytes.append(QByteArray(RecoverySession::kReserved - bytes.size(), ' '));
    return bytes;
}

const QByteArray kRoomName = QByteArrayLiteral(".room-for-a-mark");

bool writeAllAt(int fd, const QByteArray &bytes, const RecoverySession::Writer &write)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

RecoverySession::RecoverySession(QString folder, Writer writer)
    : m_write(writer ? std::move(writer) : Writer(::write)), m_folder(std::move(folder)), m_id(EditRecovery::newKey())
{
    if (m_folder.isEmpty())
        return;
    QString error;
    const int dir = EditRecovery::openFolder(m_folder, &error);
    if (dir < 0)
        return;
    const QByteArray name = markName(m_id);
    // The room an earlier start set aside comes first: on a disk that filled up since, it is
    // the only space there is.
    if (!takeRoom(dir, name)) {
        m_fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
            ::unlinkat(dir, name.constData(), 0);
        }
        if (m_fd >= 0) {
            m_hasRoom = writeMark(markBytes({}));
            if (!m_hasRoom) {
                // No space even for the mark: it stays, empty, so the next start can say that
                // this run had no room to list what it failed to keep.
                if (::ftruncate(m_fd, 0) == 0)
                    ::fsync(m_fd);
            }
        }
    }
    if (m_fd >= 0)
        setAsideRoom(dir);
    ::close(dir);
}

bool RecoverySession::writeMark(const QByteArray &bytes)
{
    return writeAllAt(m_fd, bytes, m_write) && ::fdatasync(m_fd) == 0;
}

bool RecoverySession::takeRoom(int dir, const QByteArray &name)
{
    const int fd = ::openat(dir, kRoomName.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held {};
    struct stat named {};
    // Locked before it is renamed: a start that took it holds its lock for life, so a lock
    // taken here means no other program has it.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
        && held.st_size >= kReserved
        && ::renameat2(dir, kRoomName.constData(), dir, name.constData(), RENAME_NOREPLACE) == 0
        && ::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino
        && named.st_dev == held.st_dev;
    if (!taken) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // Its bytes are already an empty list; rewritten in place, they need no new space.
    m_hasRoom = writeMark(markBytes({}));
    return true;
}

void RecoverySession::setAsideRoom(int dir)
{
    const QByteArray draft = kRoomName + '-' + m_id.toLatin1();
    const int fd = ::openat(dir, draft.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = writeAllAt(fd, markBytes({}), m_write) && ::fsync(fd) == 0;
    ::close(fd);
    // Never over a room already there: a start may be taking that one.
    if (!written || ::renameat2(dir, draft.constData(), dir, kRoomName.constData(), RENAME_NOREPLACE) != 0)
        ::unlinkat(dir, draft.constData(), 0);
}

RecoverySession::~RecoverySession()
{
    if (m_fd < 0)
        return;
    if (m_notKept.isEmpty())
        ::unlink((FileName::encode(m_folder) + '/' + markName(m_id)).constData());
    ::close(m_fd);
}

void RecoverySession::noteNotKept(const QString &path, const QString &reason)
{
    const NotKept item{path, reason};
    for (NotKept &known : m_notKept) {
        if (known.path == path) {
            if (known == item)
                return;
            known = item;
            rewrite();
            return;
        }
    }
    m_notKept.append(item);
    rewrite();
}

void RecoverySession::noteKept(const QString &path)
{
    if (m_notKept.removeIf([&](const NotKept &item) { return item.path == path; }) > 0)
        rewrite();
}

void RecoverySession::rewrite()
{
    // In place, within the space set aside at the start: a full disk still takes it. A mark
    // that had no room takes it once there is space again.
    if (m_fd >= 0)
        m_hasRoom = writeMark(markBytes(m_notKept)) || m_hasRoom;
}

bool RecoverySession::isAlive(const QString &folder, const QString &session)
{
    const QByteArray path = FileName::encode(folder) + '/' + markName(session);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

QList<RecoverySession::NotKept> RecoverySession::collectEnded(const QString &folder)
{
    QList<NotKept> found;
    if (folder.isEmpty() || FileAccess::isSymbolicLink(folder))
        return found;
    const QStringList marks =
        QDir(folder).entryList({QStringLiteral(".*") + kMarkSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &mark : marks) {
        const QString path = QDir(folder).filePath(mark);
        const QByteArray name = FileName::encode(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue; // its program still runs
        }
        const FileAccess::ReadResult read = FileAccess::readRegularFile(path, kReserved * 2);
        if (read.status == FileAccess::ReadResult::Status::ok && read.bytes.isEmpty()) {
            // A run that had no room for its list: what it did not keep is unknown.
            found.append({QString(), QString()});
            ::unlink(name.constData());
            ::close(fd);
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(read.bytes.trimmed()).object();
        for (const QJsonValue &value : object.value(QStringLiteral("notKept")).toArray()) {
            const QJsonObject item = value.toObject();
            found.append({FileName::decode(QByteArray::fromBase64(item.value(QStringLiteral("pathBytes")).toString().toLatin1())),
                          item.value(QStringLiteral("reason")).toString()});
        }
        if (const qint64 more = object.value(QStringLiteral("more")).toInteger(); more > 0)
            found.append({QStringLiteral("%1 more files").arg(more), QString()});
        ::unlink(name.constData());
        ::close(fd);
    }
    return found;
}
