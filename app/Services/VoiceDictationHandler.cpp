/*
 * Keeps an on/off dictation state for the interface and passes it on to a backend through
 * zero-delay timers. startDictation() and stopDictation() change the state at once, and each
 * renews a ticket that queued callbacks check to see whether they still apply. setDictating() is
 * the one place where the flag changes, and it also installs or removes the application-wide
 * Escape filter. A time limit, the Escape key or the backend itself can end dictation as well.
 */
#include "VoiceDictationHandler.h"

#include "DictationBackend.h"
#include "Logger.h"

#include <Platform/Clock.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

VoiceDictationHandler::VoiceDictationHandler(DictationBackend &backend, Clock &clock, Logger &logger, QObject *parent)
    : QObject(parent), m_backend(backend), m_clock(clock), m_logger(logger)
{
    // Dictation the backend ends by itself (its own limit, the user's system control) ends here too.
    connect(&m_backend, &DictationBackend::dictatingChanged, this, [this](bool on) {
        // After stopDictation() the flag is already false, so the backend's own report of that
        // stop is ignored. When the backend ended by itself it needs no stop call, only the timer
        // and the state are settled.
        if (!on && m_isDictating) {
            m_clock.cancel(m_limitTimer);
            setDictating(false);
        }
    });
}

VoiceDictationHandler::~VoiceDictationHandler()
{
    m_clock.cancel(m_limitTimer);
    // The application object may already be gone at shutdown, and then there is nothing to remove
    // the filter from.
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool VoiceDictationHandler::checkDictationAvailability()
{
    const bool available = m_backend.isAvailable();
    m_logger.log(QStringLiteral("Dictation availability: %1").arg(available ? QStringLiteral("true") : QStringLiteral("false")),
                 LogLevel::info, LogCategory::ui);
    return available;
}

QString VoiceDictationHandler::unavailableReason() const
{
    return m_backend.unavailableReason();
}

void VoiceDictationHandler::startDictation()
{
    setDictating(true);
    m_logger.log(QStringLiteral("Starting voice dictation"), LogLevel::info, LogCategory::ui);
    const Background::Task::Ticket ticket = m_turn.renew();
    m_clock.schedule(0, this, [this, ticket] {
        // A stop made before this turn of the event loop renews the ticket, so the backend is
        // never started for a dictation that has already ended.
        if (ticket.isCurrent() && m_isDictating)
            m_backend.startDictation();
    });
    // One limit per start: the previous one is cancelled, and a late one checks it is still current.
    m_clock.cancel(m_limitTimer);
    // A start at 0 s and another at 40 s end at 100 s, not at 60 s.
    m_limitTimer = m_clock.schedule(timeLimitMs, this, [this, ticket] {
        if (!ticket.isCurrent() || !m_isDictating)
            return;
        m_logger.log(QStringLiteral("Dictation timeout - auto-stopping"), LogLevel::info, LogCategory::ui);
        stopDictation();
    });
}

void VoiceDictationHandler::stopDictation()
{
    if (!m_isDictating)
        return;
    m_clock.cancel(m_limitTimer);
    m_limitTimer = 0;
    const Background::Task::Ticket ticket = m_turn.renew();
    setDictating(false);
    m_logger.log(QStringLiteral("Stopping voice dictation"), LogLevel::info, LogCategory::ui);
    m_settlingStop = true;
    m_clock.schedule(0, this, [this, ticket] {
        m_backend.stopDictation();
        // Scheduled from inside the first callback, so the 500 ms count from the moment the
        // backend was told to stop.
        m_clock.schedule(stopSettleMs, this, [this, ticket] {
            if (ticket.isCurrent())
                m_settlingStop = false;
        });
    });
}

void VoiceDictationHandler::setDictating(bool dictating)
{
    if (m_isDictating == dictating)
        return;
    // The flag and the filter are both in place before the signal goes out, so a slot that reacts
    // to it finds the new state complete.
    m_isDictating = dictating;
    // The filter sees every event of the application; it is there only while it has a job.
    if (QCoreApplication *app = QCoreApplication::instance(); app && dictating != m_filtering) {
        if (dictating)
            app->installEventFilter(this);
        else
            app->removeEventFilter(this);
        m_filtering = dictating;
    }
    Q_EMIT isDictatingChanged(dictating);
}

bool VoiceDictationHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (m_isDictating && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Accepting the override keeps Escape from firing a shortcut; the key press that
        // follows is the one that stops.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            m_logger.log(QStringLiteral("Escape pressed during dictation - stopping dictation only"), LogLevel::info,
                         LogCategory::ui);
            stopDictation();
        }
        // Returning true keeps the event from its target; other keys, and Escape while not
        // dictating, take the normal path below.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

#include "moc_VoiceDictationHandler.cpp"
