#pragma once

#include "Models/FileItem.h"

#include <QList>
#include <QString>

/// What one row of the sidebar tree shows and offers, decided without widgets.
namespace FileRowPresenter {

/// A colour the row asks for; the view resolves it against the theme.
enum class ColorRole { modifiedFile, addedFile, untrackedFile, red, iconTable, primary, secondary };

struct Look {
    bool showCheckbox = false;
    bool checkboxOn = false;
    bool showQuickAdd = false;
    bool showStatusDot = false;
    ColorRole iconColor = ColorRole::iconTable;
    ColorRole nameColor = ColorRole::secondary;
    ColorRole dotColor = ColorRole::modifiedFile;
    bool highlighted = false;
};

struct RowInput {
    FileItem item;
    bool isSelected = false;
    bool isModifiedFilesView = false;
    bool isHovering = false;
    bool selectedForCommit = false;
};

Look look(const RowInput &in);

enum class Action { addToGit, rename, revert, remove, addToGitignore, revealPlan, newSpec, newFile, newFolder,
                    refreshFolder, showInFileManager, copyPath };

struct MenuEntry {
    bool separator = false;
    QString title;
    QString symbol;
    QString shortcut; ///< portable key sequence text, empty for none
    Action action = Action::copyPath;
};

/// The context menu of a row, top to bottom. `specFolderPreference` is the
/// "systemSpecFolder" value (empty when unset).
QList<MenuEntry> menu(const FileItem &item, const QString &specFolderPreference);

/// A file whose path contains "/specs/" and whose name is a spec's (SpecFileNames::isSpecName).
bool isSpecFile(const FileItem &item);
/// A folder named like the spec folder preference ("specs" when unset), compared case-insensitively.
bool isSpecFolder(const FileItem &item, const QString &specFolderPreference);

} // namespace FileRowPresenter
