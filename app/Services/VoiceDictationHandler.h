#pragma once

#include <Platform/Background.h>

#include <QObject>
#include <QString>

class Clock;
class DictationBackend;
class Logger;

/// Switches a window's or dialog's dictation on and off and keeps it from running forever.
///
/// isDictating() turns true at once on startDictation() and false on stopDictation(), on an
/// Escape key press while dictating, 60 seconds after the start that began it, or when the
/// backend stops by itself. The backend is told on the next turn of the event loop. Each start
/// has its own time limit, so the limit of an earlier dictation never ends a later one. While
/// dictating, the handler filters the application's key presses and swallows Escape, so the
/// key that ends dictation does not also close the dialog; at other times it filters nothing.
/// Main thread.
class VoiceDictationHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int timeLimitMs = 60000;
    static constexpr int stopSettleMs = 500;

    /// `backend`, `clock` and `logger` are not owned and must outlive the handler.
    VoiceDictationHandler(DictationBackend &backend, Clock &clock, Logger &logger, QObject *parent = nullptr);
    ~VoiceDictationHandler() override;

    bool isDictating() const { return m_isDictating; }
    /// Whether dictation can be started here (logged).
    bool checkDictationAvailability();
    /// A sentence for the controls while dictation is not available.
    QString unavailableReason() const;

    /// Starts dictating; a second start while dictating starts a new time limit.
    void startDictation();
    /// Stops dictating; does nothing while not dictating.
    void stopDictation();

    /// True for a short while after a stop, until the stop has settled.
    bool isSettlingStop() const { return m_settlingStop; }

Q_SIGNALS:
    void isDictatingChanged(bool dictating);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setDictating(bool dictating);

    DictationBackend &m_backend;
    Clock &m_clock;
    Logger &m_logger;
    bool m_isDictating = false;
    bool m_settlingStop = false;
    bool m_filtering = false;
    quint64 m_limitTimer = 0;
    Background::Task m_turn{this}; ///< each start and stop voids the timers of the one before
};
