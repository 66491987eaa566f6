#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>

/// Time and single-shot timers behind one narrow interface, so every delay in the
/// system (tracker timeouts, toasts, watcher batching, debounces) can be driven by a
/// fake clock in tests instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    /// The current time.
    virtual QDateTime now() const = 0;

    /// Runs `fn` once, about `ms` milliseconds from now, on the thread of `receiver`,
    /// unless `receiver` has been destroyed by then or the id was cancelled.
    /// Returns an id for cancel(); ids are never 0.
    virtual quint64 schedule(int ms, QObject *receiver, std::function<void()> fn) = 0;

    /// Cancels a pending call; unknown or already-run ids are ignored.
    virtual void cancel(quint64 id) = 0;

    /// The wall clock with QTimer-backed scheduling.
    static Clock &system();
};
