#pragma once

#include "Models/FileItem.h"

#include <QFrame>

class ChangeSummaryLayout;
class FileChangeListModel;
class FileChangeListView;
class FileRowActions;
class QListView;
class QMenu;
class QModelIndex;
class QToolButton;
class QWidget;

/// The sidebar panel that lists the working copy's uncommitted changes by kind: a header
/// with a collapse button, one count per non-empty kind, and a list of sections (a heading,
/// then one row per file) whose height the handle under it drags (kept within 100..400,
/// shared by all windows). The list draws only the rows on screen, so a new summary costs
/// the same for ten changes or a hundred thousand.
class FileChangeSummaryView : public QFrame {
    Q_OBJECT
public:
    /// Laid out as `placement` keeps it (not owned; must outlive the view).
    explicit FileChangeSummaryView(ChangeSummaryLayout &placement, QWidget *parent = nullptr);

    /// Shows `summary`. One with the same files as the summary shown changes nothing on
    /// screen (highlights, scroll position and hover stay), so it may be passed at every
    /// change of the window's model.
    void setSummary(const FileChangeSummary &summary);
    void setActions(FileRowActions *actions) { m_actions = actions; }

    /// Whether the counts and sections show: the layout's showFileChangeSummary(), which the
    /// panel sets from the remembered state each time it comes on screen.
    bool isExpanded() const { return m_expanded; }
    /// What the header button does: flips the state and remembers it.
    void toggleExpanded();
    /// Height of the list as laid out now.
    int listHeight() const;

    /// The list of sections and the rows it shows (for the screenshot hook and tests).
    QListView *list() const;
    FileChangeListModel *listModel() const { return m_model; }
    /// The context menu of a file row: "Add to Git" and "Add to .gitignore" for untracked
    /// files, none (null) for every other row.
    QMenu *buildRowMenu(const QModelIndex &index, QWidget *parent);

Q_SIGNALS:
    void fileSelected(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void applyHeight();
    void followExpanded();
    void selectRow(const QModelIndex &index);

    ChangeSummaryLayout &m_layout;
    FileRowActions *m_actions = nullptr;
    FileChangeSummary m_summary;
    bool m_expanded = true;
    QToolButton *m_chevron;
    QWidget *m_body;
    QWidget *m_counts;
    FileChangeListModel *m_model;
    FileChangeListView *m_list;
    QWidget *m_handle;
};
