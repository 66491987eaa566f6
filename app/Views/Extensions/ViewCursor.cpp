#include "ViewCursor.h"

#include <QWidget>

void ViewCursor::setHoverCursor(QWidget *widget, const QCursor &cursor)
{
    // The widget's own cursor rather than an application-wide override stack: Qt restores the
    // previous cursor on leave by itself, keeps it through a drag that leaves the widget, and
    // nothing is left stuck when the widget is hidden or destroyed under the pointer.
    widget->setCursor(cursor);
}
