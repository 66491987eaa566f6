#pragma once

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <QtTest>

/// Every object of `window`'s accessible tree that tells a screen reader it has the keyboard
/// (its state says focused), each as its role and name. A reader trusts each such object, so
/// one control with the keyboard must make exactly one; the current cell of a table or tree
/// that has the keyboard is that control's active part, as toolkits mark it, not another.
inline QStringList focusedObjectsIn(QWidget *window)
{
    QStringList found;
    const auto walk = [&found](const auto &self, QAccessibleInterface *object, int depth) -> void {
        if (!object || depth > 64)
            return;
        const QAccessibleInterface *parent = object->parent();
        const bool cellOfFocusedView = object->tableCellInterface() && parent && parent->state().focused;
        if (object->state().focused && !cellOfFocusedView)
            found << QStringLiteral("%1 \"%2\"")
                         .arg(QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(object->role())),
                              object->text(QAccessible::Name));
        for (int i = 0; i < object->childCount(); ++i)
            self(self, object->child(i), depth + 1);
    };
    walk(walk, QAccessible::queryAccessibleInterface(window), 0);
    return found;
}

/// Goes round `window` with Tab from where its keyboard is now, and at every stop (the start
/// included) names each stop where other than exactly one object says it is focused.
inline QStringList focusFaultsAtEveryTabStop(QWidget *window, int limit = 150)
{
    QStringList faults;
    QWidget *const start = QApplication::focusWidget();
    if (!start || !window->isAncestorOf(start))
        return {QStringLiteral("the window opens with no focus in it")};
    QWidget *now = start;
    for (int step = 0; step < limit; ++step) {
        const QStringList focused = focusedObjectsIn(window);
        if (focused.size() != 1)
            faults << QStringLiteral("at %1 %2: %3 say they are focused: %4")
                          .arg(QString::fromLatin1(now->metaObject()->className()), now->objectName())
                          .arg(focused.size())
                          .arg(focused.join(QStringLiteral(", ")));
        QTest::keyClick(now, Qt::Key_Tab);
        now = QApplication::focusWidget();
        if (!now || now == start || !window->isAncestorOf(now))
            break;
    }
    return faults;
}
