#include "ToolWindow.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void showToolWindow(QWidget *view, const QString &title, QSize size)
{
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(title);
    view->resize(size);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), view->size());
        frame.moveCenter(screen->availableGeometry().center());
        view->move(frame.topLeft());
    }
    view->show();
    view->raise();
    view->activateWindow();
}
