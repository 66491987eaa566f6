#pragma once

#include <QList>
#include <QString>

/// The running program's mark in the recovery folder: a small file, locked for the program's
/// life, whose space is set aside when the program starts. Its entries are skipped by another
/// start while the lock is held (their edits are still in a window), and when a kept edit cannot
/// be written (a full disk) the mark is rewritten in its own space with the files whose edits
/// could not be kept, so the next start can say so even after a kill.
///
/// A clean end removes the mark unless it lists something; kill -9 leaves it, unlocked.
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

    /// Marks `folder` (made when missing). Without a mark (the folder cannot take one),
    /// isMarked() is false and the program runs on; only the next start's report is lost.
    explicit RecoverySession(QString folder);
    ~RecoverySession();
    RecoverySession(const RecoverySession &) = delete;
    RecoverySession &operator=(const RecoverySession &) = delete;

    QString id() const { return m_id; }
    bool isMarked() const { return m_fd >= 0; }

    /// Records that `path`'s edits could not be kept (replacing an earlier reason for it).
    void noteNotKept(const QString &path, const QString &reason);
    /// `path`'s edits are kept again, saved or discarded: no longer listed.
    void noteKept(const QString &path);
    QList<NotKept> notKept() const { return m_notKept; }

    /// Whether the program that made `session`'s mark in `folder` still runs.
    static bool isAlive(const QString &folder, const QString &session);
    /// What programs that ended without a clean end (kill -9, a crash) or with edits not kept
    /// listed; their marks are removed. Running programs' marks are left alone.
    static QList<NotKept> collectEnded(const QString &folder);

private:
    void rewrite();

    QString m_folder;
    QString m_id;
    int m_fd = -1;
    QList<NotKept> m_notKept;
};
