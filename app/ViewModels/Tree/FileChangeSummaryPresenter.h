#pragma once

#include "Extensions/NamedColor.h"
#include "Models/FileItem.h"

#include <QList>
#include <QString>
#include <QStringList>

class Preferences;

/// What the change summary panel shows and remembers, without widgets.
namespace FileChangeSummaryPresenter {

enum class Kind { modified, added, untracked, deleted, renamed, conflicted };

/// One kind of change as the panel shows it (count label, section heading, files).
struct KindRow {
    Kind kind;
    QString countText;   ///< e.g. "3 Modified"
    QString title;       ///< e.g. "Modified Files"
    QString symbol;      ///< symbol name for Icons
    NamedColor color;    ///< orange, purple, green, blue or red
    QStringList files;   ///< absolute paths, in the summary's order
};

/// The kinds with at least one file, in display order: conflicted, modified, renamed, new,
/// untracked, deleted.
QList<KindRow> visibleKinds(const FileChangeSummary &summary);

/// Whether the rows of the section titled `title` offer "Add to Git" and "Add to .gitignore":
/// only the section titled exactly "Untracked Files".
bool offersUntrackedActions(const QString &title);

constexpr double kMinHeight = 100;
constexpr double kMaxHeight = 400;
constexpr double kDefaultHeight = 200;
inline QString heightKey() { return QStringLiteral("fileChangeSummaryHeight"); }
inline QString expandedKey() { return QStringLiteral("fileChangeSummaryExpanded"); }

/// The list height during a drag: the height when the drag began plus the pointer's
/// vertical movement since then (down is positive), kept within 100..400, so the
/// handle follows the pointer even after it was held at a limit.
double heightDuringDrag(double heightAtDragStart, double pointerMovement);

/// The stored list height (200 when absent; used as stored even outside the limits).
double storedHeight(const Preferences &prefs);
/// The remembered expanded state (true when absent).
bool storedExpanded(const Preferences &prefs);

} // namespace FileChangeSummaryPresenter
