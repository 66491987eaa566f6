/*
 * Starts and stops voice dictation for a dialog and passes on the handler's state changes.
 * checkAvailability() has to run first, because toggle() does nothing until m_enabled is set;
 * toggle() then either stops a running dictation or asks for the focus and starts one after
 * startDelayMs.
 */
#include "SpecDialogDictation.h"

#include <Platform/Clock.h>
#include <Services/VoiceDictationHandler.h>

#include <QPointer>

SpecDialogDictation::SpecDialogDictation(DictationBackend &backend, Clock &clock, Logger &logger, QString stopText,
                                         QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_handler(std::make_unique<VoiceDictationHandler>(backend, clock, logger))
    , m_stopText(std::move(stopText))
{
    connect(m_handler.get(), &VoiceDictationHandler::isDictatingChanged, this, [this](bool on) {
        Q_EMIT isDictatingChanged(on);
        Q_EMIT changed();
    });
}

// Defined here because unique_ptr needs the complete VoiceDictationHandler type to delete it.
SpecDialogDictation::~SpecDialogDictation() = default;

void SpecDialogDictation::checkAvailability()
{
    m_enabled = m_handler->checkDictationAvailability();
    Q_EMIT changed();
}

bool SpecDialogDictation::isDictating() const
{
    return m_handler->isDictating();
}

QString SpecDialogDictation::helpText() const
{
    if (!m_enabled)
        return m_handler->unavailableReason();
    return m_handler->isDictating() ? m_stopText : QStringLiteral("Start voice dictation");
}

void SpecDialogDictation::toggle()
{
    if (!m_enabled)
        return;
    if (stop())
        return;
    Q_EMIT focusFieldRequested();
    // Turns null if the handler is destroyed during the delay, so the callback then starts
    // nothing.
    QPointer<VoiceDictationHandler> handler = m_handler.get();
    m_clock.schedule(startDelayMs, this, [handler] {
        if (handler)
            handler->startDictation();
    });
}

bool SpecDialogDictation::stop()
{
    if (!m_handler->isDictating())
        return false;
    m_handler->stopDictation();
    return true;
}

#include "moc_SpecDialogDictation.cpp"
