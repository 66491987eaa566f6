#pragma once

#include <QCursor>

class QWidget;

/// Shows a given mouse cursor while the pointer is over a widget.
class ViewCursor {
public:
    ViewCursor() = delete;

    /// While the pointer is over `widget` (or it holds the mouse during a drag), `cursor` is
    /// shown; outside it, the cursor of whatever lies beneath comes back.
    static void setHoverCursor(QWidget *widget, const QCursor &cursor);
};
