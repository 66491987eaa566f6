#pragma once

#include <QStyledItemDelegate>

/// Draws the rows of the change summary's list (a FileChangeListModel): section headings
/// (the kind's symbol in its colour, then the title) and file rows (the file's name, the
/// folder holding it, the section's highlight, and for untracked files an add button).
/// Every row has one height, so the list never measures rows.
class FileChangeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FileChangeRowDelegate(QObject *parent = nullptr);

    /// Blank space left and right of the rows, inside the list.
    static constexpr int kSideMargin = 10;

    /// The add button of a file row drawn in `rowRect` (the row's visual rectangle).
    static QRect addButtonRect(const QRect &rowRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintHeading(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
