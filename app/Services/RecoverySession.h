#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

/// The running program's mark in the recovery folder: a small file, locked for the program's
/// life, whose space is set aside when the program starts. Its entries are skipped by another
/// start while the lock is held (their edits are still in a window), and when a kept edit cannot
/// be written (a full disk) the mark is rewritten in its own space with the files whose edits
/// could not be kept, so the next start can say so even after a kill.
///
/// A clean end removes the mark unless it lists something; kill -9 leaves it, unlocked.
///
/// Each start also sets aside the room for the next start's mark, so that a start on a disk
/// that filled up meanwhile still has one. A start that finds neither room nor space keeps an
/// empty mark, which tells the next start that this run could list nothing it failed to keep.
/// Main thread only.
class RecoverySession {
public:
    /// Edits that could not be kept.
    struct NotKept {
        QString path;
        QString reason;
        bool operator==(const NotKept &) const = default;
    };

    /// The space set aside for the list: dozens of long paths.
    static constexpr qint64 kReserved = 16 * 1024;

    /// Test seam: writes bytes to an open file as ::write() does (a full disk answers ENOSPC).
    using Writer = std::function<ssize_t(int fd, const char *data, size_t size)>;

    /// Marks `folder` (made when missing). Without a mark (the folder cannot take one),
    /// isMarked() is false and the program runs on; only the next start's report is lost.
    explicit RecoverySession(QString folder, Writer writer = {});
    ~RecoverySession();
    RecoverySession(const RecoverySession &) = delete;
    RecoverySession &operator=(const RecoverySession &) = delete;

    QString id() const { return m_id; }
    bool isMarked() const { return m_fd >= 0; }
    /// Whether the mark has its space, so it can list what was not kept.
    bool hasRoom() const { return m_fd >= 0 && m_hasRoom; }

    /// Records that `path`'s edits could not be kept (replacing an earlier reason for it).
    void noteNotKept(const QString &path, const QString &reason);
    /// `path`'s edits are kept again, saved or discarded: no longer listed.
    void noteKept(const QString &path);
    QList<NotKept> notKept() const { return m_notKept; }

    /// Whether the program that made `session`'s mark in `folder` still runs.
    static bool isAlive(const QString &folder, const QString &session);
    /// What programs that ended without a clean end (kill -9, a crash) or with edits not kept
    /// listed; their marks are removed. Running programs' marks are left alone. A program
    /// whose mark had no room gives one item with an empty path: what it did not keep is unknown.
    static QList<NotKept> collectEnded(const QString &folder);

private:
    void rewrite();
    bool writeMark(const QByteArray &bytes);
    /// Takes the room an earlier start set aside as this program's mark; false when there is none.
    bool takeRoom(int dir, const QByteArray &name);
    /// Sets aside the room for the next start's mark, when there is space for it.
    void setAsideRoom(int dir);

    Writer m_write;
    bool m_hasRoom = false;
    QString m_folder;
    QString m_id;
    int m_fd = -1;
    QList<NotKept> m_notKept;
};
