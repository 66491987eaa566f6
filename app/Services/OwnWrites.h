#pragma once

#include <Platform/Clock.h>

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

/// The files this program is about to write itself, so that the folder watcher can tell the
/// application's own saves from the agent's writes: inotify cannot say which process wrote a
/// file, so our writes are left out by path instead.
///
/// One per program, held by its services (AppServices): each writer that saves inside a
/// working tree is handed it and notes the file first (writeFileAtomically()), and each folder
/// watcher is handed the same one to ask. Thread-safe: a save on a worker notes while the
/// watcher asks on the main thread (so its clock must be one that any thread may read).
class OwnWrites {
public:
    /// How long after it was noted a write leaves its events out.
    static constexpr int windowMs = 2000;

    /// Writes are stamped by `clock`, which must outlive this.
    explicit OwnWrites(Clock &clock = Clock::system()) : m_clock(clock) {}
    OwnWrites(const OwnWrites &) = delete;
    OwnWrites &operator=(const OwnWrites &) = delete;

    /// Records that this process is about to write `path`, now by the clock.
    void note(const QString &path);
    /// Whether an event for `path` at `now` comes from one of our writes: `path`, or the
    /// save-temporary "path.*" beside it, noted within `windowMs` of `now`.
    bool covers(const QString &path, const QDateTime &now) const;
    /// How many writes are held: those within `windowMs` of the newest.
    qsizetype held() const;

private:
    Clock &m_clock;
    mutable QMutex m_mutex;
    QHash<QString, QDateTime> m_byPath;
};
