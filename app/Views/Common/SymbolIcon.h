#pragma once

#include <QIcon>
#include <QString>

/// The icon for a symbol name ("arrow.clockwise") from the desktop's icon theme.
QIcon symbolIcon(const QString &symbol);
