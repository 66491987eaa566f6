/*
 * Opens widgets as top-level windows that delete themselves on close and that a screen reader
 * meets as windows. A marker put on the widget before it shows lets the accessibility factory pick
 * it out. A text or a list is first put inside a bare window, which then takes the same path.
 */
#include "ToolWindow.h"

#include "AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr char kWindowMarker[] = "announcedAsWindow";

QAccessibleInterface *windowFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && isMarkedForAccessibleFactory(widget, kWindowMarker) ? new QAccessibleWidget(widget, QAccessible::Window)
                                                                         : nullptr;
}

} // namespace

void announceAsWindow(QWidget *window)
{
    serveWithAccessibleFactory(window, kWindowMarker, &windowFactory);
}

void showToolWindow(QWidget *view, const QString &title, QSize size)
{
    announceAsWindow(view);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(title);
    view->resize(size);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // The size is read back because resize() keeps within the widget's limits; 800 x 600 on a
        // free area of 1920 x 1040 lands at 560, 220.
        QRect frame(QPoint(), view->size());
        frame.moveCenter(screen->availableGeometry().center());
        view->move(frame.topLeft());
    }
    view->show();
    view->raise();
    view->activateWindow();
}

QWidget *showInToolWindow(QWidget *view, const QString &title, QSize size)
{
    // It has no parent: closing it deletes it with the view inside, so the returned pointer is
    // good only until then.
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    showToolWindow(window, title, size);
    view->setFocus();
    return window;
}
