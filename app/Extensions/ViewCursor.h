#pragma once

#include <QCursor>
#include <QObject>

/// Shows a given mouse cursor while the pointer is over a view, on the application's
/// override-cursor stack: pushed when the pointer enters the view, popped when it leaves.
/// Works on any object that receives enter and leave events (a widget, a window), so the
/// application's layers below the widgets can use it. Main thread only.
class ViewCursor : public QObject {
    Q_OBJECT
public:
    /// Shows `cursor` while the pointer is over `view`, from its next enter on; a later call for the
    /// same view replaces the cursor from the enter after it. What was pushed is popped when the pointer leaves, when the
    /// view is hidden and when it is destroyed, so nothing stays stuck. Does nothing without a GUI
    /// application. Returns `view`.
    static QObject *cursor(QObject *view, const QCursor &cursor);

    /// Whether this view's cursor is on the stack now.
    bool isShown() const { return m_pushed; }

    ~ViewCursor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ViewCursor(QObject *view, const QCursor &cursor);
    void push();
    void pop();

    QCursor m_cursor;
    bool m_pushed = false;
};
