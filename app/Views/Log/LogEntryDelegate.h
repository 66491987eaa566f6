#pragma once

#include <QSet>
#include <QStyledItemDelegate>
#include <QUuid>

class LogViewerModel;

/// Draws one log row: time, level emoji, "[category]", the message on one line, and for
/// a message longer than 100 characters a chevron that expands the row to the whole
/// message and a detail line (file:line function). Rows are tinted by level.
class LogEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogEntryDelegate(const LogViewerModel &model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    bool isExpanded(const QModelIndex &index) const;
    /// Where the chevron of the row in `rowRect` is drawn (empty when the row has none).
    QRect chevronRect(const QRect &rowRect, const QModelIndex &index) const;

private:
    struct Fonts;
    const LogViewerModel &m_model;
    QSet<QUuid> m_expanded;
};
