#include "ViewCursor.h"

#include <QEvent>
#include <QGuiApplication>

QObject *ViewCursor::cursor(QObject *view, const QCursor &cursor)
{
    if (!view || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return view;
    // Changing the cursor while it is shown would change whatever is on top of the stack,
    // which a view inside this one may have pushed: the new one waits for the next enter.
    if (auto *existing = view->findChild<ViewCursor *>(QString(), Qt::FindDirectChildrenOnly))
        existing->m_cursor = cursor;
    else
        new ViewCursor(view, cursor);
    return view;
}

ViewCursor::ViewCursor(QObject *view, const QCursor &cursor) : QObject(view), m_cursor(cursor)
{
    view->installEventFilter(this);
}

ViewCursor::~ViewCursor()
{
    // Destroyed with its view, possibly under the pointer: no leave follows.
    pop();
}

bool ViewCursor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter: push(); break;
    case QEvent::Leave:
    case QEvent::Hide: pop(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void ViewCursor::push()
{
    if (m_pushed)
        return;
    QGuiApplication::setOverrideCursor(m_cursor);
    m_pushed = true;
}

void ViewCursor::pop()
{
    if (!m_pushed)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_pushed = false;
}

#include "moc_ViewCursor.cpp"
