#pragma once

#include "Services/FileIconProvider.h"
#include "ViewModels/Tree/FileRowPresenter.h"

#include <QStyledItemDelegate>
#include <functional>

/// Draws one row of the sidebar tree as the row presenter decides (icon, name, checkbox,
/// quick-add button, status dot, selection and hover), and handles clicks on the checkbox
/// and the quick-add button. Rows have one fixed height so the tree can use uniform rows.
class FileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FileRowDelegate(QObject *parent = nullptr);

    /// Whether a file is in the commit selection (empty: never).
    std::function<bool(const QString &path)> isSelectedForCommit;
    /// Puts a file in or out of the commit selection.
    std::function<void(const QString &path, bool selected)> setSelectedForCommit;
    /// The window's selected file, for the highlight.
    std::function<QString()> selectedPath;

    /// The colour a role stands for in `palette`; `iconColor` is the icon table's colour.
    static QColor color(FileRowPresenter::ColorRole role, const QPalette &palette, const QColor &iconColor);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    /// Where a row drawn in `rowRect` shows its commit box, when it has one.
    static QRect commitBoxRect(const QRect &rowRect);
    /// Ticks or unticks the commit box of the row at `index`; false when the row has none.
    bool toggleCommitBox(const QModelIndex &index);

    static constexpr int kRowHeight = 24;

Q_SIGNALS:
    /// The quick-add button of an untracked file was clicked.
    void quickAddClicked(const QString &path);

private:
    struct Layout {
        QRect checkbox, icon, name, quickAdd, dot;
    };
    static Layout layout(const QRect &rect, const FileRowPresenter::Look &look);
    FileRowPresenter::Look lookFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    const FileIconProvider m_icons;
};
