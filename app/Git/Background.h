#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

/// Counts the states a receiver has shown, so that a result computed for an earlier one is
/// dropped. The receiver advances it whenever what it shows is replaced (a repository closed,
/// another file chosen). Main thread only, like its receiver.
class Generation {
public:
    quint64 current() const { return m_value; }
    /// Makes every result still on its way stale; returns the new value.
    quint64 advance() { return ++m_value; }

private:
    quint64 m_value = 0;
};

/// The one way work leaves the UI thread: `work` runs on the global thread pool and `apply`
/// gets its result on `receiver`'s thread, never after the receiver was destroyed. Git runs,
/// file reads and folder walks all go through here, so the window never waits for them.
namespace Background {

template <typename Work>
using ResultOf = std::invoke_result_t<std::decay_t<Work>>;

template <typename Work, typename Apply>
void run(QObject *receiver, Work &&work, Apply &&apply)
{
    using Result = ResultOf<Work>;
    static_assert(!std::is_void_v<Result>, "background work hands back a result");
    // The watcher is the receiver's child: when the receiver goes first, nobody is called.
    // Connected before the future is set, so work that finishes at once is not missed.
    auto *watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, apply = std::forward<Apply>(apply)]() mutable {
                         Result result = watcher->result();
                         watcher->deleteLater();
                         apply(std::move(result));
                     });
    watcher->setFuture(QtConcurrent::run(std::forward<Work>(work)));
}

/// As run(), and `apply` is called only while `generation` still has the value it had when the
/// work started; a result that comes back later goes to `dropped` instead, for bookkeeping
/// that must happen either way (a counter of running tasks, say). `generation` belongs to the
/// receiver, so it lives as long as anything that reads it here.
template <typename Work, typename Apply, typename Dropped>
void run(QObject *receiver, const Generation &generation, Work &&work, Apply &&apply, Dropped &&dropped)
{
    using Result = ResultOf<Work>;
    const quint64 started = generation.current();
    run(receiver, std::forward<Work>(work),
        [&generation, started, apply = std::forward<Apply>(apply),
         dropped = std::forward<Dropped>(dropped)](Result result) mutable {
            if (generation.current() == started)
                apply(std::move(result));
            else
                dropped();
        });
}

template <typename Work, typename Apply>
void run(QObject *receiver, const Generation &generation, Work &&work, Apply &&apply)
{
    run(receiver, generation, std::forward<Work>(work), std::forward<Apply>(apply), [] {});
}

} // namespace Background
