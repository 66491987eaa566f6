#include "FocusKeeping.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {
// Where the keyboard was put when the control was disabled with it.
constexpr char kHandedTo[] = "focusHandedToWhenDisabled";
// The control's stand-in (setFocusStandIn).
constexpr char kStandIn[] = "focusStandIn";

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->window()->isVisible();
}

QWidget *standInOf(const QWidget *control)
{
    auto *standIn = qobject_cast<QWidget *>(control->property(kStandIn).value<QObject *>());
    return canTakeFocus(standIn) ? standIn : nullptr;
}

// The first control of `window` that Tab reaches, outside `leaving`.
QWidget *firstTabStop(QWidget *window, const QWidget *leaving)
{
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (canTakeFocus(w) && w->window() == window && !(leaving && leaving->isAncestorOf(w)))
            return w;
    return nullptr;
}

// What a dialog that shows remembers: the control that had the keyboard before it.
class OpenerMemo final : public QObject {
public:
    explicit OpenerMemo(QObject *dialog) : QObject(dialog) { setObjectName(QString::fromLatin1(kMemoName)); }
    static constexpr char kMemoName[] = "focusOpenerMemo";

    static OpenerMemo *of(const QDialog *dialog)
    {
        for (QObject *child : dialog->children())
            if (child->objectName() == QLatin1String(kMemoName))
                if (auto *memo = dynamic_cast<OpenerMemo *>(child))
                    return memo;
        return nullptr;
    }

    QPointer<QWidget> opener;
    bool open = false;
};

class DialogFocusReturn final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window the window manager hid (minimised) shows again as it was: only our own
        // showing and closing count.
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || event->spontaneous())
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!dialog)
            return false;
        if (event->type() == QEvent::Show) {
            QWidget *opener = QApplication::focusWidget();
            OpenerMemo *memo = OpenerMemo::of(dialog);
            if (!memo)
                memo = new OpenerMemo(dialog);
            memo->opener = opener && !dialog->isAncestorOf(opener) ? opener : nullptr;
            memo->open = true;
            return false;
        }
        OpenerMemo *memo = OpenerMemo::of(dialog);
        if (!memo || !memo->open)
            return false;
        memo->open = false;
        // A window of its own that closes while the user works elsewhere (a help window closed
        // from the desktop) leaves the keyboard where the user is.
        const QWidget *focus = QApplication::focusWidget();
        if (!dialog->isModal() && focus && !dialog->isAncestorOf(focus))
            return false;
        giveBack(memo->opener, dialog);
        return false;
    }

private:
    static void giveBack(QWidget *opener, QDialog *dialog)
    {
        QWidget *target = canTakeFocus(opener) ? opener : opener ? standInOf(opener) : nullptr;
        if (!target) {
            // Where Qt would put the keyboard (the window's own focus), when that is a real stop.
            QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            if (!window || !window->isVisible())
                return;
            QWidget *kept = window->focusWidget();
            if (canTakeFocus(kept) && !dialog->isAncestorOf(kept))
                return;
            target = firstTabStop(window, dialog);
        }
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
};
} // namespace

void setFocusStandIn(QWidget *control, QWidget *standIn)
{
    control->setProperty(kStandIn, QVariant::fromValue<QObject *>(standIn));
}

void setEnabledKeepingFocus(QWidget *control, bool enabled)
{
    if (enabled == control->isEnabled())
        return;
    if (!enabled) {
        const bool had = control->hasFocus();
        // Moved before the control goes, so the keyboard never passes through the next control
        // (a screen reader would announce it).
        if (had)
            if (QWidget *standIn = standInOf(control))
                standIn->setFocus(Qt::OtherFocusReason);
        control->setEnabled(false);
        if (had)
            control->setProperty(kHandedTo, QVariant::fromValue<QObject *>(control->window()->focusWidget()));
        return;
    }
    control->setEnabled(true);
    const QVariant handedTo = control->property(kHandedTo);
    if (!handedTo.isValid())
        return;
    control->setProperty(kHandedTo, QVariant());
    // Only from where it was put: a control enabled again long after, by what the user does
    // elsewhere (typing a new key enables Save), must not take the keystrokes that follow.
    if (control->window()->focusWidget() == handedTo.value<QObject *>())
        control->setFocus(Qt::OtherFocusReason);
}

void returnFocusToStarter(QWidget *starter, const QWidget *leaving)
{
    if (!starter)
        return;
    QWidget *window = starter->window();
    const QWidget *now = window->focusWidget();
    const bool onLeaving = leaving && (leaving == now || leaving->isAncestorOf(now));
    const bool stays = now && now->isVisible() && now->isEnabled() && !onLeaving;
    if (stays || now == starter)
        return;
    if (canTakeFocus(starter)) {
        starter->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget *standIn = standInOf(starter)) {
        standIn->setFocus(Qt::OtherFocusReason);
        // Enabled again, the starter takes the keyboard back from its stand-in.
        if (!starter->isEnabled())
            starter->setProperty(kHandedTo, QVariant::fromValue<QObject *>(standIn));
    }
}

void returnFocusAfterDialogs()
{
    static QPointer<DialogFocusReturn> installed;
    if (installed || !qApp)
        return;
    installed = new DialogFocusReturn(qApp);
    qApp->installEventFilter(installed);
}
