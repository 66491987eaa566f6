/*
 * Turns a file item and a few view flags into plain values: the look of its row and the entries of
 * its context menu. Nothing is kept between calls and the arguments are only read, so the
 * functions can be called in any order. Look and menu both treat a directory that
 * isNewFolderEntry() accepts like a file, so a change to that test alters both.
 */
#include "FileRowPresenter.h"

#include "Models/SpecFileNames.h"

namespace FileRowPresenter {

Look look(const RowInput &in)
{
    const FileItem &item = in.item;
    const bool fileLike = !item.isDirectory || isNewFolderEntry(item);
    Look l;
    // FileTreeModel::hasCommitBox() fills in only the item and the view flag before reading this,
    // so it must not come to depend on hover or selection.
    l.showCheckbox = in.isModifiedFilesView && fileLike && item.isModified;
    l.checkboxOn = l.showCheckbox && in.selectedForCommit;
    l.showQuickAdd = fileLike && item.fileStatus == FileStatus::untracked
        && (in.isModifiedFilesView || in.isHovering);
    l.showStatusDot = item.isModified;
    l.highlighted = in.isSelected;

    // An empty optional equals none of these statuses, so an item without one takes the else
    // branch: a modified folder then gets a secondary icon, a primary name and a dot.
    const std::optional<FileStatus> s = item.fileStatus;
    if (s == FileStatus::modified || s == FileStatus::added || s == FileStatus::deleted || s == FileStatus::untracked
        || s == FileStatus::conflicted) {
        // A conflict needs the user before anything can be committed: it takes the alarm colour.
        const ColorRole role = s == FileStatus::modified                          ? ColorRole::modifiedFile
            : s == FileStatus::added                                              ? ColorRole::addedFile
            : s == FileStatus::deleted || s == FileStatus::conflicted             ? ColorRole::red
                                                                                  : ColorRole::untrackedFile;
        l.iconColor = l.nameColor = l.dotColor = role;
    } else {
        l.iconColor = item.isDirectory ? ColorRole::secondary : ColorRole::iconTable;
        l.nameColor = item.isModified ? ColorRole::primary : ColorRole::secondary;
        l.dotColor = ColorRole::modifiedFile;
    }
    return l;
}

bool isSpecFile(const FileItem &item)
{
    // The slashes make this match a whole folder name at any depth: "/a/specs/b" passes,
    // "/a/myspecs/b" does not.
    return !item.isDirectory && item.url().contains(QLatin1String("/specs/")) && SpecFileNames::isSpecName(item.name());
}

bool isSpecFolder(const FileItem &item, const QString &specFolderPreference)
{
    const QString folder = specFolderPreference.isEmpty() ? QStringLiteral("specs") : specFolderPreference;
    return item.isDirectory && item.name().toLower() == folder.toLower();
}

QList<MenuEntry> menu(const FileItem &item, const QString &specFolderPreference)
{
    // The other members keep their defaults, so a separator's action reads copyPath: check
    // `separator` before acting on an entry.
    const MenuEntry separator{true};
    QList<MenuEntry> out;
    auto entry = [](const char *title, const char *symbol, const char *shortcut, Action action) {
        return MenuEntry{false, QString::fromUtf8(title), QString::fromUtf8(symbol), QString::fromUtf8(shortcut), action};
    };
    if (item.isDirectory && !isNewFolderEntry(item)) {
        // Both entries carry the same shortcut, so a menu must hold only one of them.
        if (isSpecFolder(item, specFolderPreference))
            out << entry("New Spec...", "doc.badge.plus", "Ctrl+Shift+N", Action::newSpec);
        else
            out << entry("New File...", "doc.badge.plus", "Ctrl+Shift+N", Action::newFile);
        out << entry("New Folder...", "folder.badge.plus", "", Action::newFolder) << separator
            << entry("Refresh Folder", "arrow.clockwise", "", Action::refreshFolder)
            << entry("Add to .gitignore", "eye.slash", "", Action::addToGitignore) << separator
            << entry("Show in File Manager", "folder", "", Action::showInFileManager)
            << entry("Copy Path", "doc.on.doc", "", Action::copyPath);
        return out;
    }
    const bool untracked = item.fileStatus == FileStatus::untracked;
    if (untracked)
        out << entry("Add to Git", "plus.circle", "Ctrl+Shift+A", Action::addToGit) << separator;
    out << entry("Rename...", "pencil", "Ctrl+Return", Action::rename);
    // An untracked file has no committed content to return to, so "Add to Git" and "Revert
    // Changes" never appear together.
    if (!untracked && item.isModified)
        out << entry("Revert Changes", "arrow.uturn.backward", "", Action::revert);
    out << separator << entry("Delete", "trash", "Ctrl+Delete", Action::remove) << separator
        << entry("Add to .gitignore", "eye.slash", "", Action::addToGitignore);
    if (isSpecFile(item))
        out << separator << entry("Reveal Plan", "doc.text.magnifyingglass", "", Action::revealPlan);
    out << separator << entry("Show in File Manager", "folder", "", Action::showInFileManager)
        << entry("Copy Path", "doc.on.doc", "", Action::copyPath);
    return out;
}

} // namespace FileRowPresenter
