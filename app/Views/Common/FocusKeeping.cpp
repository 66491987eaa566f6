#include "FocusKeeping.h"

#include <QVariant>
#include <QWidget>

namespace {
// Where Qt put the keyboard when the control was disabled with it.
constexpr char kHandedTo[] = "focusHandedToWhenDisabled";
}

void setEnabledKeepingFocus(QWidget *control, bool enabled)
{
    if (enabled == control->isEnabled())
        return;
    if (!enabled) {
        const bool had = control->hasFocus();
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
    // Only from where Qt put it: a control enabled again long after, by what the user does
    // elsewhere (typing a new key enables Save), must not take the keystrokes that follow.
    if (control->window()->focusWidget() == handedTo.value<QObject *>())
        control->setFocus(Qt::OtherFocusReason);
}
