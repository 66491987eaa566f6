/*
 * Pairs one window's state with a poster that stamps an identifier, created afresh here, on its
 * notifications.
 */
#include "WindowContext.h"

WindowContext::WindowContext(NotificationCenter &center, QObject *parent)
    : QObject(parent), m_notifications(QUuid::createUuid(), center)
{
}

void WindowContext::setState(const WindowContextState &state)
{
    if (m_state == state)
        return;
    // Stored first, so slots that read state() see the new one.
    m_state = state;
    Q_EMIT stateChanged();
}

#include "moc_WindowContext.cpp"
