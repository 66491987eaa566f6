#pragma once

#include <QAccessible>

/// Has `object` served by `factory`: the factory is registered with QAccessible once per
/// process, and `object` carries `marker` (a dynamic property) by which the factory knows it
/// (see isMarked()). Call before anything asks for the object's accessible interface: Qt keeps
/// the first interface it made for an object.
void serveWithAccessibleFactory(QObject *object, const char *marker, QAccessible::InterfaceFactory factory);

/// Whether `object` was handed to serveWithAccessibleFactory() with `marker`.
bool isMarkedForAccessibleFactory(const QObject *object, const char *marker);
