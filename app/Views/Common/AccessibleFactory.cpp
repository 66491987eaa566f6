/*
 * Registers each accessibility factory once and tags objects with a dynamic property that a
 * factory can check before serving them.
 */
#include "AccessibleFactory.h"

#include <QSet>
#include <QVariant>

void serveWithAccessibleFactory(QObject *object, const char *marker, QAccessible::InterfaceFactory factory)
{
    // Main thread only, as every accessible interface is.
    static QSet<QAccessible::InterfaceFactory> installed;
    if (!installed.contains(factory)) {
        installed.insert(factory);
        QAccessible::installFactory(factory);
    }
    object->setProperty(marker, true);
}

bool isMarkedForAccessibleFactory(const QObject *object, const char *marker)
{
    // A property that was never set gives an invalid QVariant, which reads as false.
    return object && object->property(marker).toBool();
}
