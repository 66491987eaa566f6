#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the handler, read by the event loop; -1 while no object listens.
int s_wakeWrite = -1;
int s_wakeRead = -1;

extern "C" void noteTerminationSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds enough wake-ups: losing this byte loses nothing that matters.
    [[maybe_unused]] const ssize_t written = ::write(s_wakeWrite, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    Q_ASSERT(s_wakeWrite < 0);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    s_wakeRead = fds[0];
    s_wakeWrite = fds[1];
    m_notifier = new QSocketNotifier(qintptr(s_wakeRead), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = noteTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep a blocking read elsewhere in the program from failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &byDefault, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(s_wakeRead);
    ::close(s_wakeWrite);
    s_wakeRead = s_wakeWrite = -1;
}

void TerminationSignals::drain()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t count = ::read(s_wakeRead, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(int(bytes[i]));
    }
}

#include "moc_TerminationSignals.cpp"
