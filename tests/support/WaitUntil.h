#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

/// Runs the event loop until `done()` holds; false once `timeoutMs` has passed. Polls instead of
/// waiting on one signal, so a test can wait for any state its objects reach asynchronously. The
/// bound only ends a wait for what never comes: a shell started on one core shared by several
/// tests and a busy machine took longer than 15 s to print its first line, so it is generous.
template <typename Pred>
bool waitUntil(Pred done, int timeoutMs = 60000)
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
