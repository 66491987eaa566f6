#pragma once

#include "FileStamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

/// git's index file read entry by entry without running git, for the questions a refresh asks
/// of every entry after each write of the index (which entries hide from status, whether a file
/// still matches what was staged), which git answers only by printing the whole index.
///
/// Only the forms this reader knows are read: versions 2 to 4, SHA-1 or SHA-256 ids, no split
/// index and no sparse index. Anything else, and any entry or extension that does not hold
/// together, is a refusal with its reason: the caller asks git instead. The file is a stranger's:
/// it is opened only when it is a regular file (never through a link), read through a bounded
/// window, never mapped (a file cut short under a mapping would kill the program), capped in size,
/// and every length in it is checked before it is used. Blocking: off the UI thread.
namespace IndexFile {

struct Entry {
    std::string_view path; // the bytes git stores; valid only during the call
    std::string_view id;   // the raw object id
    quint32 mode = 0;
    int stage = 0;
    bool assumeUnchanged = false;
    bool skipWorktree = false;
    bool intentToAdd = false;
    // What stat said of the file when git last looked, as git stores it (32 bits each).
    quint32 ctimeSec = 0;
    quint32 ctimeNsec = 0;
    quint32 mtimeSec = 0;
    quint32 mtimeNsec = 0;
    quint32 device = 0;
    quint32 inode = 0;
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 size = 0;
};

/// The index as it was opened: its stamp (not existing: no index, so no entries) and when it was
/// written, which tells a racily clean entry.
struct Read {
    FileStamp stamp;
    qint64 modifiedSec = 0;
    qint64 modifiedNsec = 0;
};

/// The largest index read; a larger one is git's to read.
constexpr qint64 kMaxBytes = qint64(2) << 30;

/// Calls `each` for every entry of the index at `path`, in the index's order. nullopt, with the
/// reason in `why`, when the file is not an index this reader knows or does not hold together;
/// `each` may have been called for the entries before the fault.
/// `checked`: whether the trailing checksum is compared with the bytes, as git does before it
/// trusts any of them; a read that only tells git what it need not ask again may go without.
enum class Checksum { checked, unchecked };
std::optional<Read> forEach(const QString &path, const std::function<void(const Entry &)> &each, QString *why,
                            Checksum checksum = Checksum::checked);

/// forEach() of an index already open as `fd` (read from its current offset, which must be its
/// start); `path` is only named in the stamp. The caller keeps and closes `fd`.
std::optional<Read> forEachOpened(int fd, const QString &path, const std::function<void(const Entry &)> &each,
                                  QString *why, Checksum checksum = Checksum::checked);

/// Paths as the index stores them (their bytes), found by an entry's path in one look: what a
/// read over every entry asks of each about a few paths.
class PathLookup {
public:
    explicit PathLookup(const QStringList &paths);
    /// The position in the paths given of the entry's path; nullopt when it was not given.
    std::optional<qsizetype> find(std::string_view path) const;
    qsizetype size() const { return qsizetype(m_encoded.size()); }
    /// The bytes of the path at `at`.
    const QByteArray &bytes(qsizetype at) const { return m_encoded[size_t(at)]; }

private:
    std::vector<QByteArray> m_encoded;
    std::unordered_map<std::string_view, qsizetype> m_at;
};

/// Whether the file `stat` describes is, by everything git compares, the file `entry` recorded,
/// with the index written at `index`: the same type, executable bit, size, times, inode and
/// owner, and not racily clean (written in the same moment as the index or later, when git would
/// read its bytes to be sure). False means only "ask git": a file it calls unchanged may differ
/// by a field git ignores here.
bool matchesStat(const Entry &entry, const struct stat &stat, const Read &index);

} // namespace IndexFile
