#include "FocusKeeping.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kRegainsFocus[] = "regainsFocusWhenEnabled";
}

void setEnabledKeepingFocus(QWidget *control, bool enabled)
{
    if (enabled == control->isEnabled())
        return;
    if (!enabled && control->hasFocus())
        control->setProperty(kRegainsFocus, true);
    control->setEnabled(enabled);
    if (enabled && control->property(kRegainsFocus).toBool()) {
        control->setProperty(kRegainsFocus, QVariant());
        control->setFocus(Qt::OtherFocusReason);
    }
}
