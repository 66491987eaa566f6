#include "WindowFrame.h"

#include "Services/Preferences.h"
#include "Views/Common/ScreenFit.h"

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
            if (m_window->isVisible()) {
                fitOnceTheFrameIsKnown();
                m_saveLater->start();
            }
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

void WindowFrame::fitOnceTheFrameIsKnown()
{
    // The window was fitted before it was shown, when the desktop's title bar and borders were
    // not known yet: with them it can be taller than the screen, its status bar cut off. The
    // window manager tells them only once it has taken the window in, so the fit is made again
    // then, once; what the user does with the window afterwards is the user's.
    if (m_fittedWithFrame || m_window->frameGeometry() == m_window->geometry())
        return;
    m_fittedWithFrame = true;
    if (!m_window->isMaximized() && !m_window->isFullScreen())
        fitOnScreen(m_window);
}

void WindowFrame::save()
{
    m_saveLater->stop();
    if (!m_window->isVisible() || m_window->isMinimized())
        return;
    m_prefs.setValue(key(), QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

QRect WindowFrame::fittedInto(const QRect &frame, const QRect &available)
{
    return ::fittedInto(frame, available);
}

void WindowFrame::fitOnScreen(QWidget *window)
{
    ::fitOnScreen(window);
}

#include "moc_WindowFrame.cpp"
