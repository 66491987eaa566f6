/*
 * Builds the shortcut list afresh on each call, turning key bindings into display text. Menu items
 * come first, then the toolbar, console and menu-bar keys, then rows written out by hand. The
 * order of the append calls is the order of the rows.
 */
#include "ShortcutTable.h"

#include "ViewModels/MainWindow/MenuCommands.h"
#include "ViewModels/MainWindow/ToolbarPresenter.h"
#include "ViewModels/Terminal/TerminalDisplay.h"

#include <QStringList>

namespace {

QString keysText(const QList<QKeySequence> &keys)
{
    QStringList words;
    for (const QKeySequence &key : keys)
        words.append(key.toString(QKeySequence::NativeText));
    return words.join(QStringLiteral(" or "));
}

} // namespace

QList<ShortcutTable::Row> ShortcutTable::rows()
{
    QList<Row> out;
    for (const MenuCommands::Menu &menu : MenuCommands::menus()) {
        for (const MenuCommands::Item &item : menu.items) {
            // Items without a main shortcut get no row, so moreShortcuts counts only beside one.
            if (item.shortcut.isEmpty())
                continue;
            QString action = item.text;
            // An item named "Open..." is listed as "Open"; only three separate dots are cut, not a
            // single ellipsis character.
            if (action.endsWith(QLatin1String("...")))
                action.chop(3);
            out.append({keysText(QList<QKeySequence>{item.shortcut} + item.moreShortcuts), action});
        }
    }
    out.append({keysText({ToolbarPresenter::consoleShortcut()}), QStringLiteral("Toggle CLI Console")});
    // This text arrives ready made, so it bypasses keysText().
    out.append({TerminalDisplay::leaveKeysText(),
                QStringLiteral("Move the keyboard out of the CLI Console (its shell keeps running)")});
    out.append({keysText(ToolbarPresenter::previousShortcuts()), QStringLiteral("Previous modified file")});
    out.append({keysText(ToolbarPresenter::nextShortcuts()), QStringLiteral("Next modified file")});
    out.append({keysText({openMenusShortcut()}), QStringLiteral("Open the menu bar")});
    // From here on the keys are plain words tied to no binding, so a change in how the lists
    // handle them must be repeated here.
    out.append({QStringLiteral("Up or Down"), QStringLiteral("Move through the files in the sidebar, showing each one")});
    out.append({QStringLiteral("Left or Right"), QStringLiteral("Collapse or expand a folder")});
    out.append({QStringLiteral("Space"), QStringLiteral("In the Changes view, tick or untick the file for the next commit")});
    out.append({QStringLiteral("*"), QStringLiteral("Expand all subfolders of a folder")});
    return out;
}
