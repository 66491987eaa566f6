#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

/// The keyboard shortcuts the Help window lists, read from where the keys are bound: the menu
/// bar's items, the toolbar's keys and the key that opens the menu bar. A key bound anew there
/// shows here without anyone editing a page. The keys the lists themselves handle (arrows,
/// Space) are listed after them.
class ShortcutTable {
public:
    struct Row {
        QString keys;   ///< "Ctrl+O", or several ways joined by " or "
        QString action; ///< what the keys do, as the menu or the tool tip words it
    };

    /// The key that opens the window's menu bar.
    static QKeySequence openMenusShortcut() { return QKeySequence(Qt::Key_F10); }

    /// Every row, the bound keys first in menu-bar order.
    static QList<Row> rows();
};
