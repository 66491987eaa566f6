#include "ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace {

// Set on a dialog once it was fitted with the frame the window manager gave it.
constexpr char kFittedWithFrame[] = "fittedToScreenWithFrame";
// Set on a dialog this file placed, which it places again at its next showing, as Qt would.
constexpr char kPlacedByFit[] = "placedToFitScreen";

QRect &standIn()
{
    static QRect area;
    return area;
}

QMargins framing(const QWidget *window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

// The desktop's title bar and borders around `window`: its own once it has them, before that
// those of the window it opens over, which the same window manager decorates alike.
QMargins frameMargins(const QWidget *window)
{
    const QMargins own = framing(window);
    if (!own.isNull())
        return own;
    if (const QWidget *parent = window->parentWidget(); parent && parent->window()->isVisible())
        return framing(parent->window());
    return own;
}

// Holds `window` to the area it may take on its screen and moves it inside; a `centre` places
// it there, its centre as near that point as the area allows.
void fit(QWidget *window, std::optional<QPoint> centre)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = availableArea(screen);
    const QMargins frame = frameMargins(window);
    window->setMinimumSize(window->minimumSize().boundedTo(available.size().shrunkBy(frame)));
    QRect outer = window->geometry().marginsAdded(frame);
    if (centre)
        outer.moveCenter(*centre);
    const QRect fitted = fittedInto(outer, available);
    window->resize(fitted.size().shrunkBy(frame));
    window->move(fitted.topLeft());
}

class DialogScreenFit final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        if (type == QEvent::Show && !event->spontaneous()) {
            // Before QDialog centres it over its parent within the screen, which keeps a dialog
            // that fits but leaves one taller than the screen hanging off its bottom. Placed
            // here, the dialog is not placed again by Qt; one the caller placed stays there,
            // moved only as far as the screen needs.
            dialog->setProperty(kFittedWithFrame, false);
            std::optional<QPoint> centre;
            if (!dialog->testAttribute(Qt::WA_Moved) || dialog->property(kPlacedByFit).toBool()) {
                const QWidget *over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
                centre = over && over->isVisible() ? over->frameGeometry().center()
                                                   : availableArea(dialog->screen()).center();
                dialog->setProperty(kPlacedByFit, true);
            }
            fit(dialog, centre);
        } else if (dialog->isVisible() && !dialog->property(kFittedWithFrame).toBool()
                   && dialog->frameGeometry() != dialog->geometry()) {
            // The title bar comes once the window manager took the dialog in, and can push its
            // buttons off the screen: fitted again then, once, and what the user does with the
            // dialog afterwards is the user's.
            dialog->setProperty(kFittedWithFrame, true);
            fit(dialog, std::nullopt);
        }
        return false;
    }
};

} // namespace

QRect fittedInto(const QRect &frame, const QRect &available)
{
    if (!available.isValid())
        return frame;
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

QRect availableArea(const QScreen *screen)
{
    if (standIn().isValid())
        return standIn();
    return screen ? screen->availableGeometry() : QRect();
}

void standInForAvailableArea(const QRect &area)
{
    standIn() = area;
}

void fitOnScreen(QWidget *window)
{
    fit(window, std::nullopt);
}

void fitDialogsToTheirScreen()
{
    static QPointer<DialogScreenFit> installed;
    if (installed || !qApp)
        return;
    installed = new DialogScreenFit(qApp);
    qApp->installEventFilter(installed);
}
