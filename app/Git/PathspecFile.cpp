/*
 * Hands git a list of paths through a file it can open instead of through its command line. The
 * constructor does all the work, trying memory first and a temporary file second, and records the
 * outcome. A caller checks ok() before it uses args().
 */
#include "PathspecFile.h"

#include <Platform/FileName.h>

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

PathspecFile::PathspecFile(const QStringList &paths)
{
    QByteArray bytes;
    // Ending each path with a NUL lets a name contain a newline; args() tells git so.
    for (const QString &path : paths)
        bytes += FileName::encode(path) + '\0';
    m_memory = ::memfd_create("zeltoworks-pathspec", MFD_CLOEXEC);
    if (m_memory >= 0) {
        qint64 written = 0;
        // write() may take only part of the bytes, so the rest is offered again.
        while (written < bytes.size()) {
            const ssize_t n = ::write(m_memory, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_error = QString::fromLocal8Bit(std::strerror(errno));
                return;
            }
            written += n;
        }
        // Git is another process: it opens our descriptor by our process's number.
        m_where = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_memory);
        // Fails where /proc is not available, which leads to the temporary file below.
        m_ok = ::access(QFile::encodeName(m_where).constData(), R_OK) == 0;
        if (m_ok)
            return;
        ::close(m_memory);
        m_memory = -1;
    }
    m_file = std::make_unique<QTemporaryFile>();
    if (!m_file->open()) {
        m_error = m_file->errorString();
        return;
    }
    m_where = m_file->fileName();
    // flush() is needed because git reads the file itself, not Qt's buffer.
    m_ok = m_file->write(bytes) == bytes.size() && m_file->flush();
    if (!m_ok)
        m_error = m_file->errorString();
}

PathspecFile::~PathspecFile()
{
    if (m_memory >= 0)
        ::close(m_memory);
}

QStringList PathspecFile::args() const
{
    return {QStringLiteral("--pathspec-from-file=") + m_where, QStringLiteral("--pathspec-file-nul")};
}
