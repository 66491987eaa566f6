#pragma once

#include <QObject>

#include <array>
#include <csignal>

class QSocketNotifier;

/// The signals a session sends to end a program (SIGTERM at logout or shutdown, SIGINT from a
/// terminal's Ctrl+C, SIGHUP when the terminal goes away), turned into a Qt signal on the
/// thread that made the object, so the program ends through its own code instead of at once.
///
/// The handler itself only writes the signal's number to a pipe: nothing else is safe inside
/// it. One object per process; while it lives, the three signals no longer end the process by
/// themselves, and its destruction gives them back their default action.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    /// Whether the handlers are in place (a pipe could be made).
    bool isListening() const { return m_notifier != nullptr; }

Q_SIGNALS:
    /// One of kSignals arrived; emitted once per delivery, from the event loop.
    void received(int signal);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};
