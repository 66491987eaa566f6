#pragma once

#include <QThreadPool>

#include <utility>

/// Lets go of `value` on the thread pool instead of here. Freeing a published list of
/// 100,000 paths is 100,000 small frees; done on the UI thread at every refresh it would
/// stall the window for tens of milliseconds. Pass the last owner by moving it in; only for
/// values no other thread writes to (Qt's implicitly shared containers, plain data).
/// `T` must be copyable: the pool holds the task in a std::function.
template <typename T>
void releaseOffThread(T value)
{
    // The task object, and with it the value, is destroyed by the pool thread that ran it.
    QThreadPool::globalInstance()->start([held = std::move(value)] { Q_UNUSED(held); });
}
