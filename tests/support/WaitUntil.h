#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

/// Runs the event loop until `done()` holds; false once `timeoutMs` has passed. Polls instead of
/// waiting on one signal, so a test can wait for any state its objects reach asynchronously.
template <typename Pred>
bool waitUntil(Pred done, int timeoutMs = 15000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

/// Runs the event loop until `done` is set; false once `timeoutMs` has passed.
inline bool waitFor(const bool &done, int timeoutMs = 15000)
{
    return waitUntil([&] { return done; }, timeoutMs);
}
