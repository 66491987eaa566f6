#pragma once

#include <QAccessible>
#include <QString>

/// The child of `parent` that a screen reader would call `name`, or null.
inline QAccessibleInterface *accessibleChildNamed(QAccessibleInterface *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (QAccessibleInterface *child = parent->child(i); child && child->text(QAccessible::Name) == name)
            return child;
    return nullptr;
}
