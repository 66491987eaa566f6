#include "SymbolIcon.h"

#include "Services/Icons.h"

QIcon symbolIcon(const QString &symbol)
{
    // One symbol table for the whole application; it also draws a fallback when the theme
    // has no such icon, so a button never ends up blank.
    return Icons::icon(symbol);
}
