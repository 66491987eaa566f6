#include "ToolWindow.h"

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
    if (widget && widget->property(kWindowMarker).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void announceAsWindow(QWidget *window)
{
    static const bool installed = [] {
        QAccessible::installFactory(&windowFactory);
        return true;
    }();
    Q_UNUSED(installed)
    window->setProperty(kWindowMarker, true);
}

void showToolWindow(QWidget *view, const QString &title, QSize size)
{
    announceAsWindow(view);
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

QWidget *showInToolWindow(QWidget *view, const QString &title, QSize size)
{
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    showToolWindow(window, title, size);
    view->setFocus();
    return window;
}
