#pragma once

#include <QObject>
#include <QRect>

class Preferences;
class QMainWindow;
class QTimer;

/// Keeps a main window's frame (size, position, maximised) across restarts, as a desktop
/// application is expected to: the frame is saved in "MainWindowFrame" whenever the user
/// moves, resizes or closes the window, and the next window opens with it. Qt places a saved
/// frame that lies off every screen now attached back on a visible one.
class WindowFrame : public QObject {
    Q_OBJECT
public:
    /// Restores the saved frame onto `window` (not shown yet) and keeps it from now on. The
    /// first window of a run takes the saved place too; later ones only its size, so they do
    /// not hide the first. False when no usable frame was saved: the caller picks a size.
    static bool keep(QMainWindow *window, Preferences &prefs, bool restorePlace);

    static QString key() { return QStringLiteral("MainWindowFrame"); }

    /// `frame` moved and cut to lie inside `available` (a screen's area without its panels):
    /// a window never opens larger than the screen or partly off it, whatever size was asked,
    /// saved or scaled.
    static QRect fittedInto(const QRect &frame, const QRect &available);
    /// Fits `window` onto its screen's available area, its smallest size included (a smallest
    /// height taller than the screen would cut off the status bar).
    static void fitOnScreen(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowFrame(QMainWindow *window, Preferences &prefs);
    void fitOnceTheFrameIsKnown();
    void save();

    QMainWindow *m_window;
    Preferences &m_prefs;
    QTimer *m_saveLater;
    bool m_fittedWithFrame = false;
};
