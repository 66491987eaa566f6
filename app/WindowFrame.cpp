#include "WindowFrame.h"

#include "Services/Preferences.h"

#include <QEvent>
#include <QMainWindow>
#include <QTimer>

WindowFrame::WindowFrame(QMainWindow *window, Preferences &prefs)
    : QObject(window), m_window(window), m_prefs(prefs), m_saveLater(new QTimer(this))
{
    // A drag or a resize sends events at every step; the frame is written once it rests.
    m_saveLater->setSingleShot(true);
    m_saveLater->setInterval(400);
    connect(m_saveLater, &QTimer::timeout, this, &WindowFrame::save);
    window->installEventFilter(this);
}

bool WindowFrame::keep(QMainWindow *window, Preferences &prefs, bool restorePlace)
{
    const QByteArray saved = QByteArray::fromBase64(prefs.stringValue(key()).toLatin1());
    bool restored = false;
    if (!saved.isEmpty()) {
        const QPoint place = window->pos();
        restored = window->restoreGeometry(saved);
        if (restored && !restorePlace)
            window->move(place);
    }
    new WindowFrame(window, prefs);
    return restored;
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (m_window->isVisible())
                m_saveLater->start();
            break;
        case QEvent::Close:
            save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowFrame::save()
{
    m_saveLater->stop();
    if (!m_window->isVisible() || m_window->isMinimized())
        return;
    m_prefs.setValue(key(), QString::fromLatin1(m_window->saveGeometry().toBase64()));
}
