/*
 * Turns a dotted symbol name into an icon of the desktop's icon theme, by way of a fixed table
 * from symbol names to theme icon names.
 */
#include "SymbolIcon.h"

#include <QHash>

QIcon symbolIcon(const QString &symbol)
{
    // Built once, on the first call, and constant from then on.
    static const QHash<QString, QString> themeNames = {
        {"arrow.clockwise", "view-refresh"},
        {"arrow.left.arrow.right", "view-split-left-right"},
        {"chevron.left", "go-previous"},
        {"chevron.right", "go-next"},
        {"chevron.up", "go-up"},
        {"chevron.down", "go-down"},
        {"arrow.uturn.backward", "edit-undo"},
        {"doc.badge.plus", "document-new"},
        {"doc.text", "text-x-generic"},
        {"doc.text.fill", "text-x-generic"},
        {"doc.text.magnifyingglass", "edit-find"},
        {"terminal", "utilities-terminal"},
        {"terminal.fill", "utilities-terminal"},
        {"mic.fill", "audio-input-microphone"},
        {"checkmark.circle.fill", "emblem-ok"},
        {"arrow.up.circle.fill", "go-up"},
        {"checkmark.square.fill", "checkbox-checked"},
        {"square", "checkbox"},
        {"xmark.circle.fill", "window-close"},
        {"sparkles", "tools-wizard"},
        {"person.fill", "user-identity"},
        {"brain", "applications-science"},
        {"message.circle.fill", "mail-message"},
        {"cpu", "cpu"},
        {"gearshape", "preferences-system"},
    };
    // A symbol missing from the table is itself tried as a theme name. So "chevron.left" asks for
    // "go-previous", while "edit-copy" would be asked for unchanged.
    return QIcon::fromTheme(themeNames.value(symbol, symbol));
}
