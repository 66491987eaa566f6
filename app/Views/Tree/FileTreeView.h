#pragma once

#include "Models/FileItem.h"
#include "ViewModels/Tree/FileRowPresenter.h"

#include <QTreeView>

class FileRowActions;
class FileRowDelegate;
class FileTreeModel;
class FileTreeSettings;
class FileTreeState;

/// The sidebar's file tree: rows drawn by FileRowDelegate over the repository's FileTreeModel,
/// folders opened as FileTreeState remembers, a context menu per row, and the window's selected
/// file. A refresh edits rows in place, so open folders, the selection and the scroll position
/// stay; after a reset of the model (another view, another repository) the view opens the
/// remembered folders and selects the selected file again, repainting once.
/// Space ticks or unticks the current row's commit box; the keys the row's menu names run
/// its entries on the current row, and the Menu key or Shift+F10 open that menu.
class FileTreeView : public QTreeView {
    Q_OBJECT
public:
    /// Shows `model` and keeps its open folders in `settings` (neither owned; both must outlive
    /// the view).
    FileTreeView(FileTreeSettings &settings, FileTreeModel &model, QWidget *parent = nullptr);
    ~FileTreeView() override;
    /// Highlights the window's selected file (absolute path; empty for none) without
    /// emitting fileSelected.
    void setSelectedPath(const QString &path);
    QString selectedPath() const { return m_selectedPath; }

    /// The actions the rows' menus and quick-add buttons run (not owned; may be null).
    void setActions(FileRowActions *actions) { m_actions = actions; }
    /// Commit-selection accessors for the rows' checkboxes.
    void setCommitSelection(std::function<bool(const QString &)> isSelected,
                            std::function<void(const QString &, bool)> setSelected);

    FileTreeModel *treeModel() const { return m_model; }
    FileTreeState *treeState() const { return m_state; }

    /// The menu a row's context menu would show (for the screenshot hook and tests).
    QMenu *buildContextMenu(const QModelIndex &index, QWidget *parent);

Q_SIGNALS:
    /// The user chose a file row: a click, Return, or an arrow key that landed on it. `row` is
    /// what the tree knows of it (its status, whether it is a new folder's one entry), so the
    /// choice needs no second look at the disk or the changes.
    void fileSelected(const QString &path, const FileItem &row);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    /// A reader hears the current row and the selection named among the rows the tree exposes
    /// (those on screen), not by their place among all of them.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void chooseFile(const QModelIndex &index);
    /// Pops up the menu of the row at `index` at `viewportPos`; false when there is no row.
    bool openContextMenu(const QModelIndex &index, const QPoint &viewportPos);
    /// The entry of the row's menu whose key is `key`, if any.
    std::optional<FileRowPresenter::Action> rowShortcutEntry(const QModelIndex &index, const QKeySequence &key) const;
    /// Runs the entry of the row's menu whose key is `key`; false when none has it.
    bool runShortcut(const QModelIndex &index, const QKeySequence &key);
    /// Opens the remembered folders at or below `under` ("" for all).
    void restoreExpansion(const QString &under = {});
    /// Rows a refresh inserted: a remembered folder opens, the selected file is selected.
    void takeInsertedRows(const QModelIndex &parent, int first, int last);
    void runAction(FileRowPresenter::Action action, const FileItem &item);

    FileTreeSettings &m_settings;
    FileTreeModel *m_model;
    FileTreeState *m_state;
    FileRowDelegate *m_delegate;
    FileRowActions *m_actions = nullptr;
    QString m_selectedPath;
    bool m_restoring = false;
    int m_scrollBeforeReset = 0;
    bool m_updatesBeforeReset = true;
};
