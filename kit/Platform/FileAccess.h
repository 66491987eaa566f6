#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

/// Reading and writing files the program did not create itself (a repository from a stranger,
/// a file named on the command line) without hanging on a FIFO, filling memory from a device,
/// or writing through a symbolic link. Blocking calls: run them off the UI thread.
namespace FileAccess {

/// What a guarded read found.
struct ReadResult {
    enum class Status {
        ok,          ///< `bytes` holds the whole file
        tooLarge,    ///< a regular file over the cap; `bytes` holds its first `maxBytes` bytes
        notRegular,  ///< a folder, FIFO, socket or device (also behind a link), a file of the
                     ///< system's /proc, /sys or /dev, or (readRegularFileWithin) a link that
                     ///< leads out of the folder: nothing was read; `error` says which
        failed,      ///< missing, unreadable, or a read error; `error` says why
    };
    Status status = Status::failed;
    QByteArray bytes;
    qint64 size = 0;   ///< the file's size on disk (regular files only)
    QString error;     ///< the system's reason, or why the file was refused
    /// readInWorkingTree(): the name is a symbolic link, and `bytes` holds where it points (the
    /// text git stores for it), not anything of the file it leads to.
    bool symbolicLink = false;

    bool ok() const { return status == Status::ok; }
};

/// Default cap for a file read whole to show it (editor, viewer, diff of a new file).
constexpr qint64 kDefaultReadCap = 8 * 1024 * 1024;

/// Reads `path` only when it is a regular file (links are followed to see what they point at),
/// opened without blocking so a FIFO is refused instead of waited on. Files of the kernel's
/// own file systems (/proc, /sys, /dev and their kin, wherever mounted) are refused: they claim
/// to be regular files, but their sizes lie and their bytes are the process's secrets. The
/// checks hold for the file actually opened, not only for the name. Never reads more than
/// `maxBytes` bytes. Never throws.
ReadResult readRegularFile(const QString &path, qint64 maxBytes = kDefaultReadCap);

/// As readRegularFile(), and only when the file's real location (every link followed) lies
/// inside `folder` (also resolved): a link planted in a stranger's folder that leads to a key
/// or to the process's environment is refused as `notRegular`, its `error` naming where it
/// leads.
ReadResult readRegularFileWithin(const QString &path, const QString &folder, qint64 maxBytes = kDefaultReadCap);

/// A file of the working tree at `root` as git sees it: a symbolic link by where it points (see
/// ReadResult::symbolicLink), never by the bytes of the file it leads to, wherever that is; any
/// other name as readRegularFileWithin(`path`, `root`), so a folder on the way that is a link out
/// of the tree is refused too. Every read of a repository's file for the user to see (diff,
/// editor, preview, image, summary, commit message) goes through here.
ReadResult readInWorkingTree(const QString &path, const QString &root, qint64 maxBytes = kDefaultReadCap);

/// True when `path` itself is a symbolic link (not followed).
bool isSymbolicLink(const QString &path);

/// Replaces the file at `path` with `bytes` in one step (a temporary beside it, then a rename),
/// so a reader never sees half a file. The real parent folder is opened once and every step
/// works inside it: a link swapped in for the name after the check is replaced by the rename,
/// never written through. Refuses when `path` is a symbolic link or exists and is not a regular
/// file. A replaced file keeps its permissions. Returns the reason on failure, nullopt on success.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes);

/// What writeAtomically() does when something already has the name.
enum class Existing { replace, refuse };

/// As above; with `Existing::refuse` the file is created only when nothing has the name yet,
/// decided in the same step that gives the file its name (so a writer that got there first
/// keeps its file), and its bytes are on the storage device before it appears. `taken`, when
/// given, says whether a refusal was for a name already in use (anything at all, a link
/// included), so a caller can try another name.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes, Existing existing,
                                       bool *taken = nullptr);

/// Opens `folder` as the user's own, for *at() calls: made 0700 when missing (its parents as
/// usual), opened through itself and never through a link at its last step, set to 0700 when an
/// older run left it looser, and refused inside a .git folder (git would read what lands
/// there). The descriptor, or -1 with `error` set. For the program's own data (logs, kept edits).
int openPrivateFolder(const QString &folder, QString *error);

/// Writes bytes to an open file as ::write() does; a seam for a full or stalled disk.
using Writer = std::function<ssize_t(int fd, const char *data, size_t size)>;

/// Puts `bytes` whole under `name` in the open folder `folder` (a temporary created there with
/// `mode`, written, flushed to the device, renamed over the name, then the folder flushed), so
/// a reader or a crash never finds half of it and a link in the name's place is replaced, never
/// written through. The system's reason on failure, nullopt once it is on the device.
std::optional<QString> writeWholeAt(int folder, const QByteArray &name, const QByteArray &bytes, mode_t mode,
                                    const Writer &write = {});

/// Unlinks `rel` below `root` without following a symbolic link on the way: each folder is
/// opened with O_NOFOLLOW from the one above it, so a folder swapped for a link fails instead
/// of leading outside, and a link at the end is removed itself. A folder is refused. The
/// reason when it could not, nullopt once removed.
std::optional<QString> unlinkBelow(const QString &root, const QString &rel);

/// Text of bytes read from a file: UTF-8 (or UTF-16/32 with a byte-order mark); anything that
/// is not valid UTF-8 is read as Latin-1 rather than lost, and `wasLatin1` says so.
QString decodeText(const QByteArray &bytes, bool *wasLatin1 = nullptr);

} // namespace FileAccess
