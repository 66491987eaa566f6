#include "IndexFile.h"

#include <Platform/FileName.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kStatBytes = 40;
// No entry's name is longer than a path the kernel takes, many times over: a longer one is a
// file this reader declines rather than a buffer it grows without end.
constexpr size_t kWindowBytes = size_t(1) << 20;

quint32 be32(const unsigned char *at)
{
    return (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | quint32(at[3]);
}

quint16 be16(const unsigned char *at) { return quint16((at[0] << 8) | at[1]); }

// The file through a window: bytes are asked for by length and checked against what is left.
class Window {
public:
    Window(int fd, qint64 size) : m_fd(fd), m_left(size)
    {
        m_bytes.resize(size_t(std::clamp<qint64>(size, 4096, qint64(kWindowBytes))));
    }
    size_t capacity() const { return m_bytes.size(); }

    // At least `count` bytes from the current position (fewer only at the end of the file).
    // nullptr when the file ends first or cannot be read.
    const unsigned char *want(size_t count)
    {
        if (count > m_bytes.size())
            return nullptr;
        if (m_end - m_at < count && !fill(count))
            return nullptr;
        return m_bytes.data() + m_at;
    }
    // What is available from the current position without a read, after want().
    size_t available() const { return m_end - m_at; }
    void skip(size_t count) { m_at += count; }
    bool failed() const { return m_failed; }
    qint64 unread() const { return m_left + qint64(m_end - m_at); }

    // From here on every byte from the file's start up to what was skipped is hashed, as git
    // hashes the index to tell a whole file from a cut or changed one.
    void hashWith(QCryptographicHash::Algorithm algorithm) { m_hash.emplace(algorithm); }
    QByteArray hashOfSkipped()
    {
        hashUpTo(m_at);
        return m_hash ? m_hash->result() : QByteArray();
    }

private:
    void hashUpTo(size_t at)
    {
        if (m_hash && at > m_hashed)
            m_hash->addData(QByteArrayView(m_bytes.data() + m_hashed, qsizetype(at - m_hashed)));
        m_hashed = at;
    }

    bool fill(size_t count)
    {
        hashUpTo(m_at);
        m_hashed = 0;
        std::memmove(m_bytes.data(), m_bytes.data() + m_at, m_end - m_at);
        m_end -= m_at;
        m_at = 0;
        while (m_end < count && m_left > 0) {
            const size_t room = std::min<qint64>(m_bytes.size() - m_end, m_left);
            const ssize_t got = ::read(m_fd, m_bytes.data() + m_end, room);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                m_failed = true;
                return false;
            }
            m_end += size_t(got);
            m_left -= got;
        }
        return m_end >= count;
    }

    int m_fd;
    qint64 m_left;
    std::vector<unsigned char> m_bytes;
    size_t m_at = 0;
    size_t m_end = 0;
    size_t m_hashed = 0;
    std::optional<QCryptographicHash> m_hash;
    bool m_failed = false;
};

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// git's offset encoding of the part of the previous name a version-4 entry keeps.
bool readVarint(Window &window, size_t *value)
{
    size_t result = 0;
    for (int i = 0; i < 10; ++i) {
        const unsigned char *at = window.want(1);
        if (!at)
            return false;
        const unsigned char c = *at;
        window.skip(1);
        if (i > 0)
            result += 1;
        result = (result << 7) | (c & 0x7f);
        if (!(c & 0x80)) {
            *value = result;
            return true;
        }
    }
    return false;
}

class Parser {
public:
    Parser(Window &window, quint32 version, size_t idBytes) : m_window(window), m_version(version), m_idBytes(idBytes)
    {}

    // One entry into `entry`; false with `why` when it does not hold together.
    bool next(IndexFile::Entry &entry, QString *why)
    {
        const size_t fixed = kStatBytes + m_idBytes + 2;
        const unsigned char *at = m_window.want(fixed + 2);
        if (!at)
            return fail(why, QStringLiteral("an entry runs past the end of the file"));
        const quint16 flags = be16(at + kStatBytes + m_idBytes);
        const bool extended = flags & 0x4000;
        if (extended && m_version < 3)
            return fail(why, QStringLiteral("an entry has extended flags in a version-2 index"));
        size_t header = fixed;
        quint16 more = 0;
        if (extended) {
            more = be16(at + fixed);
            header += 2;
            // Bits git itself refuses to read; 0x8000 is reserved for a further word.
            if (more & ~quint16(0x6000))
                return fail(why, QStringLiteral("an entry has flags this reader does not know"));
        }
        entry.ctimeSec = be32(at);
        entry.ctimeNsec = be32(at + 4);
        entry.mtimeSec = be32(at + 8);
        entry.mtimeNsec = be32(at + 12);
        entry.device = be32(at + 16);
        entry.inode = be32(at + 20);
        entry.mode = be32(at + 24);
        entry.uid = be32(at + 28);
        entry.gid = be32(at + 32);
        entry.size = be32(at + 36);
        m_id.assign(reinterpret_cast<const char *>(at + kStatBytes), m_idBytes);
        entry.stage = (flags >> 12) & 3;
        entry.assumeUnchanged = flags & 0x8000;
        entry.skipWorktree = more & 0x4000;
        entry.intentToAdd = more & 0x2000;
        const size_t nameLength = flags & 0x0fff;
        m_window.skip(header);

        if (m_version == 4) {
            size_t strip = 0;
            if (!readVarint(m_window, &strip) || strip > m_path.size())
                return fail(why, QStringLiteral("an entry's name does not follow from the one before"));
            m_path.resize(m_path.size() - strip);
            if (!readName(why))
                return false;
        } else {
            m_path.clear();
            if (!readName(why))
                return false;
            // Padded with one to eight zero bytes to a multiple of eight.
            const size_t whole = (header + m_path.size() + 8) & ~size_t(7);
            const size_t padding = whole - header - m_path.size() - 1;
            const unsigned char *pad = m_window.want(padding);
            if (!pad)
                return fail(why, QStringLiteral("an entry runs past the end of the file"));
            for (size_t i = 0; i < padding; ++i) {
                if (pad[i] != 0)
                    return fail(why, QStringLiteral("an entry is not padded as git pads it"));
            }
            m_window.skip(padding);
        }
        if (nameLength < 0x0fff ? m_path.size() != nameLength : m_path.size() < 0x0fff)
            return fail(why, QStringLiteral("an entry's name is not as long as its flags say"));
        if (m_path.empty() || m_path.front() == '/' || (!m_previous.empty() && !(m_previous < m_path || (m_previous == m_path && entry.stage > m_previousStage))))
            return fail(why, QStringLiteral("the entries are not in git's order"));
        // A folder's entry is a sparse index's, which stands for files this reader cannot list.
        if ((entry.mode & 0170000) == 0040000)
            return fail(why, QStringLiteral("the index is sparse"));
        m_previous = m_path;
        m_previousStage = entry.stage;
        entry.path = m_path;
        entry.id = m_id;
        return true;
    }

private:
    bool readName(QString *why)
    {
        for (;;) {
            const unsigned char *at = m_window.want(1);
            if (!at)
                return fail(why, QStringLiteral("an entry's name runs past the end of the file"));
            const size_t span = m_window.available();
            const void *nul = std::memchr(at, 0, span);
            const size_t length = nul ? size_t(static_cast<const unsigned char *>(nul) - at) : span;
            m_path.append(reinterpret_cast<const char *>(at), length);
            if (m_path.size() > kWindowBytes / 2)
                return fail(why, QStringLiteral("an entry's name is longer than any path"));
            m_window.skip(nul ? length + 1 : length);
            if (nul)
                return true;
        }
    }

    static bool fail(QString *why, const QString &reason)
    {
        if (why)
            *why = reason;
        return false;
    }

    Window &m_window;
    quint32 m_version;
    size_t m_idBytes;
    std::string m_path;
    std::string m_previous;
    int m_previousStage = 0;
    std::string m_id;
};

// Which id length the entries use: the only one under which the first entry holds together.
std::optional<size_t> idLengthOf(const unsigned char *first, size_t available, quint32 version)
{
    std::optional<size_t> found;
    for (const size_t id : {size_t(20), size_t(32)}) {
        const size_t fixed = kStatBytes + id + 2;
        if (available < fixed + 2)
            continue;
        const quint16 flags = be16(first + kStatBytes + id);
        size_t header = fixed + ((flags & 0x4000) ? 2 : 0);
        if (version == 4)
            header += 1; // the first entry keeps nothing of a name before it: one zero byte
        if ((version == 4 && first[header - 1] != 0) || available <= header)
            continue;
        const size_t nameLength = flags & 0x0fff;
        const void *nul = std::memchr(first + header, 0, available - header);
        if (nameLength == 0 || nameLength == 0x0fff || !nul
            || size_t(static_cast<const unsigned char *>(nul) - (first + header)) != nameLength)
            continue;
        if (found)
            return std::nullopt;
        found = id;
    }
    return found;
}

std::optional<IndexFile::Read> refused(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

namespace IndexFile {

std::optional<Read> forEach(const QString &path, const std::function<void(const Entry &)> &each, QString *why,
                            Checksum checksum)
{
    Fd file;
    file.fd = ::open(FileName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file.fd < 0) {
        if (errno != ENOENT)
            return refused(why, QString::fromLocal8Bit(std::strerror(errno)));
        Read none;
        none.stamp.path = path;
        return none;
    }
    return forEachOpened(file.fd, path, each, why, checksum);
}

std::optional<Read> forEachOpened(int fd, const QString &path, const std::function<void(const Entry &)> &each,
                                  QString *why, Checksum checksum)
{
    Read read;
    read.stamp.path = path;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refused(why, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        return refused(why, QStringLiteral("the index is not a regular file"));
    if (info.st_size > kMaxBytes)
        return refused(why, QStringLiteral("the index is larger than this reader reads"));
    read.stamp.exists = true;
    read.stamp.device = info.st_dev;
    read.stamp.inode = info.st_ino;
    read.stamp.size = info.st_size;
    read.stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    read.stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    read.stamp.mode = info.st_mode;
    read.modifiedSec = info.st_mtim.tv_sec;
    read.modifiedNsec = info.st_mtim.tv_nsec;

    Window window(fd, info.st_size);
    const unsigned char *header = window.want(12);
    if (!header || std::memcmp(header, "DIRC", 4) != 0)
        return refused(why, QStringLiteral("the file is no index"));
    const quint32 version = be32(header + 4);
    const quint32 count = be32(header + 8);
    if (version < 2 || version > 4)
        return refused(why, QStringLiteral("the index's version is one this reader does not know"));
    window.skip(12);

    size_t idBytes = 0;
    if (count == 0) {
        // Nothing but the trailing checksum: anything more is an extension, a split index's
        // link among them, which would leave the entries elsewhere.
        if (window.unread() != 20 && window.unread() != 32)
            return refused(why, QStringLiteral("an empty index has extensions"));
        return read;
    }
    const unsigned char *first = window.want(kStatBytes + 32 + 4 + 8);
    const std::optional<size_t> id = first ? idLengthOf(first, window.available(), version) : std::nullopt;
    if (!id)
        return refused(why, QStringLiteral("the index's first entry does not hold together"));
    idBytes = *id;
    if (checksum == Checksum::checked)
        window.hashWith(idBytes == 20 ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256);

    Parser parser(window, version, idBytes);
    Entry entry;
    for (quint32 i = 0; i < count; ++i) {
        if (!parser.next(entry, why))
            return std::nullopt;
        each(entry);
    }
    // The extensions, up to the checksum. A split index keeps its entries in another file and a
    // sparse one stands for files in folder entries: neither is all there is.
    while (window.unread() > qint64(idBytes)) {
        const unsigned char *extension = window.want(8);
        if (!extension)
            return refused(why, QStringLiteral("an extension runs past the end of the file"));
        const std::string_view signature(reinterpret_cast<const char *>(extension), 4);
        const qint64 size = be32(extension + 4);
        if (signature == "link" || signature == "sdir")
            return refused(why, QStringLiteral("the index is split or sparse"));
        window.skip(8);
        if (size > window.unread() - qint64(idBytes))
            return refused(why, QStringLiteral("an extension runs past the end of the file"));
        for (qint64 left = size; left > 0;) {
            const size_t step = size_t(std::min<qint64>(left, qint64(window.capacity())));
            if (!window.want(step))
                return refused(why, QStringLiteral("an extension runs past the end of the file"));
            window.skip(step);
            left -= qint64(step);
        }
    }
    if (window.unread() != qint64(idBytes))
        return refused(why, QStringLiteral("the index does not end where its checksum should"));
    if (checksum == Checksum::unchecked)
        return read;
    const QByteArray hash = window.hashOfSkipped();
    const unsigned char *stored = window.want(idBytes);
    // All zeros: written without one (index.skipHash).
    if (!stored
        || (std::memcmp(stored, hash.constData(), idBytes) != 0
            && std::any_of(stored, stored + idBytes, [](unsigned char c) { return c != 0; })))
        return refused(why, QStringLiteral("the index's checksum does not match its bytes"));
    return read;
}

PathLookup::PathLookup(const QStringList &paths)
{
    // Reserved first: each view below points into a name that must not move.
    m_encoded.reserve(size_t(paths.size()));
    for (const QString &rel : paths) {
        m_encoded.push_back(FileName::encode(rel));
        m_at.emplace(std::string_view(m_encoded.back().constData(), size_t(m_encoded.back().size())),
                     qsizetype(m_encoded.size() - 1));
    }
}

std::optional<qsizetype> PathLookup::find(std::string_view path) const
{
    const auto at = m_at.find(path);
    return at == m_at.end() ? std::nullopt : std::optional<qsizetype>(at->second);
}

bool matchesStat(const Entry &entry, const struct stat &stat, const Read &index)
{
    // Only a regular file whose mode git records as it is now.
    if (!S_ISREG(stat.st_mode) || (entry.mode & 0170000) != 0100000)
        return false;
    const quint32 permissions = (stat.st_mode & 0100) ? 0755 : 0644;
    if ((entry.mode & 0777) != permissions)
        return false;
    if (entry.stage != 0 || entry.assumeUnchanged || entry.skipWorktree || entry.intentToAdd)
        return false;
    if (entry.mtimeSec != quint32(stat.st_mtim.tv_sec) || entry.mtimeNsec != quint32(stat.st_mtim.tv_nsec)
        || entry.ctimeSec != quint32(stat.st_ctim.tv_sec) || entry.ctimeNsec != quint32(stat.st_ctim.tv_nsec)
        || entry.inode != quint32(stat.st_ino) || entry.uid != quint32(stat.st_uid) || entry.gid != quint32(stat.st_gid)
        || entry.size != quint32(stat.st_size))
        return false;
    // Written no earlier than the index: git could not tell an edit in that moment by times.
    const qint64 fileSec = entry.mtimeSec;
    return fileSec < index.modifiedSec || (fileSec == index.modifiedSec && qint64(entry.mtimeNsec) < index.modifiedNsec);
}

} // namespace IndexFile
