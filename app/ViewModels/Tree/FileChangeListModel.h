#pragma once

#include "Models/FileItem.h"
#include "ViewModels/Tree/FileChangeSection.h"
#include "ViewModels/Tree/FileChangeSummaryPresenter.h"

#include <QAbstractListModel>
#include <QList>

/// The change summary panel's sections (FileChangeSection) as one flat list, so one view shows
/// them all and draws only the rows on screen: for each kind with files, in display order, a
/// heading row followed by one row per file, in the summary's order.
///
/// `setSummary` shares the summary's lists instead of copying them and costs the same for 10
/// or 100,000 changes, except for one comparison with the lists shown when those are not
/// already the same lists. One row at a time is highlighted: the file last clicked, in its
/// section. A new summary keeps the highlight while that section still lists the file and
/// drops it otherwise; `closeSections` drops it. Main thread only.
class FileChangeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IsHeadingRole = Qt::UserRole + 1, ///< bool
        KindRole,                         ///< int: FileChangeSummaryPresenter::Kind
        PathRole,                         ///< QString: the file's absolute path (file rows)
        FolderRole,                       ///< QString: name of the folder holding the file (file rows)
        SymbolRole,                       ///< QString: the section's symbol name
        ColorRole,                        ///< int: the section's NamedColor
        IsHighlightedRole,                ///< bool: the file row last clicked
        OffersUntrackedActionsRole,       ///< bool: the row offers "Add to Git" and "Add to .gitignore"
    };

    explicit FileChangeListModel(QObject *parent = nullptr);

    /// Shows `summary`: one reset, unless it lists the same files as the summary shown, in
    /// which case its lists just replace the old ones (no signal), so the old ones are not
    /// kept alive. Returns whether the rows changed.
    bool setSummary(const FileChangeSummary &summary);
    /// The sections went away (the panel collapsed): the highlight is dropped.
    void closeSections();

    /// Highlights the file row `index`, and only it.
    void highlight(const QModelIndex &index);
    /// The highlighted file when it lies in the section of `kind`; empty otherwise.
    QString highlightedFile(FileChangeSummaryPresenter::Kind kind) const;
    /// The sections shown, in display order.
    const QList<FileChangeSection> &sections() const { return m_sections; }

    bool isHeading(const QModelIndex &index) const;
    /// The file of a file row; empty for a heading or an invalid index.
    QString pathAt(const QModelIndex &index) const;
    /// The row showing `path` in the section of `kind`; invalid when it is not listed there.
    /// Linear in the section's size.
    QModelIndex indexOf(FileChangeSummaryPresenter::Kind kind, const QString &path) const;

    /// The name shown for `path` (its last component) and the folder shown beside it (the
    /// last component of what remains), each in its visible form (FileName::display).
    static QString fileNameOf(const QString &path);
    static QString folderNameOf(const QString &path);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    /// The section holding `row` (its heading or one of its files); nullptr when none.
    const FileChangeSection *sectionAt(int row) const;
    /// Drops the highlight wherever it is and repaints its row.
    void clearHighlight();

    QList<FileChangeSection> m_sections;
    QHash<QString, HiddenFromStatus> m_hidden;
    int m_rows = 0;
};
