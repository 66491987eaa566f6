#pragma once

#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <QtTest>

/// Where a Tab stop sits, for a failure message: its class and name, and its named parents.
inline QString describeTabStop(const QWidget *w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        text += QLatin1Char('#') + w->objectName();
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return text + QStringLiteral(" in ") + p->objectName();
    return text;
}

/// Whether some of `w` shows: every widget above it up to its window leaves part of it uncut.
/// (A scroll area's own visible region is empty under its viewport, so that cannot say it.)
inline bool isOnScreen(const QWidget *w)
{
    if (!w->isVisible())
        return false;
    QRect shown = w->rect();
    for (const QWidget *p = w; !p->isWindow(); p = p->parentWidget()) {
        shown.translate(p->pos());
        shown &= p->parentWidget()->rect();
    }
    return !shown.isEmpty();
}

/// What a keyboard user meets going round `window` (a window, or a layer over one that keeps
/// Tab inside it) with Tab, forwards then backwards, from where its focus is now: each stop that
/// is not on screen or that a screen reader cannot name, and a walk that leaves the window or
/// loses the focus. Empty when every stop is fine. A walk ends when it comes back to a stop it
/// has met, so a cycle that never returns to the start still ends.
inline QStringList tabStopFaults(QWidget *window, int limit = 150)
{
    QStringList faults;
    QWidget *const start = QApplication::focusWidget();
    const auto inside = [window](const QWidget *w) { return w && (w == window || window->isAncestorOf(w)); };
    if (!inside(start))
        return {QStringLiteral("the window opens with no focus in it")};
    for (const Qt::KeyboardModifiers direction : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        start->setFocus(Qt::OtherFocusReason);
        QSet<QWidget *> met{start};
        for (int step = 0; step < limit; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, direction);
            QWidget *now = QApplication::focusWidget();
            const QString where = describeTabStop(now) + (direction ? QStringLiteral(" (Shift+Tab)") : QString());
            if (!inside(now)) {
                faults << QStringLiteral("focus left the window: ") + where;
                break;
            }
            if (met.contains(now)) {
                if (now != start)
                    faults << QStringLiteral("Tab never comes back to where it started; it goes round from ") + where;
                break;
            }
            met.insert(now);
            if (!isOnScreen(now))
                faults << QStringLiteral("not on screen: ") + where;
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(now);
            if (!reader || reader->text(QAccessible::Name).trimmed().isEmpty())
                faults << QStringLiteral("no accessible name: ") + where;
        }
    }
    start->setFocus(Qt::OtherFocusReason);
    faults.removeDuplicates();
    return faults;
}
