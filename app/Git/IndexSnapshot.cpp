#include "IndexSnapshot.h"

#include <Platform/FileName.h>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

IndexSnapshot::IndexSnapshot(const QString &gitDir) : m_gitDir(gitDir)
{
    QFile index(gitDir + QStringLiteral("/index"));
    if (!index.exists())
        return;
    if (!index.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("The index could not be read: ") + index.errorString();
        return;
    }
    struct stat st {};
    if (::fstat(index.handle(), &st) != 0) {
        m_error = QStringLiteral("The index could not be read: ") + systemError(errno);
        return;
    }
    m_modified = st.st_mtim;
    m_bytes = index.readAll();
    if (index.error() != QFileDevice::NoError)
        m_error = QStringLiteral("The index could not be read: ") + index.errorString();
}

bool IndexSnapshot::isCurrent() const
{
    QFile index(m_gitDir + QStringLiteral("/index"));
    if (!index.exists())
        return !m_bytes;
    if (!m_bytes || index.size() != m_bytes->size() || !index.open(QIODevice::ReadOnly))
        return false;
    return index.readAll() == *m_bytes;
}

std::optional<QString> IndexSnapshot::restore() const
{
    if (!ok())
        return m_error;
    // A run that failed before it wrote the index (a lock left behind, a full disk) left
    // nothing to put back, and the lock or the disk would refuse it anyway.
    if (isCurrent())
        return std::nullopt;
    const QByteArray index = FileName::encode(m_gitDir + QStringLiteral("/index"));
    const QByteArray lock = index + ".lock";
    const int fd = ::open(lock.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return QStringLiteral("another git program holds the index lock");
        return systemError(errno);
    }
    if (!m_bytes) {
        // Nothing was staged before: no index at all is what git had.
        const int removed = ::unlink(index.constData());
        const int removeError = errno;
        ::close(fd);
        ::unlink(lock.constData());
        if (removed != 0 && removeError != ENOENT)
            return systemError(removeError);
        return std::nullopt;
    }
    qsizetype written = 0;
    while (written < m_bytes->size()) {
        const ssize_t n = ::write(fd, m_bytes->constData() + written, size_t(m_bytes->size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int writeError = errno;
            ::close(fd);
            ::unlink(lock.constData());
            return systemError(writeError);
        }
        written += n;
    }
    // The index comes back with the time it had, so git checks by content every entry it
    // checked by content before: a file changed since it was staged stays a change.
    const struct timespec times[2] = {{0, UTIME_OMIT}, m_modified};
    if (::futimens(fd, times) != 0) {
        const int timeError = errno;
        ::close(fd);
        ::unlink(lock.constData());
        return systemError(timeError);
    }
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    if (!synced || ::rename(lock.constData(), index.constData()) != 0) {
        const int error = synced ? errno : syncError;
        ::unlink(lock.constData());
        return systemError(error);
    }
    return std::nullopt;
}
