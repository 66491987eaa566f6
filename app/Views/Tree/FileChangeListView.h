#pragma once

#include <QListView>

class FileChangeListModel;

/// The change summary's list of sections (headings and file rows, drawn by
/// FileChangeRowDelegate). It turns the pointer into the panel's three gestures: a click on a
/// file row (anywhere on it, the space between its texts included), a click on the add button
/// of an untracked row (taken whole: the row is not also clicked), and Return on the current
/// row. Over a file row the pointer is a pointing hand; over the add button the tooltip reads
/// "Add to Git". Only the rows on screen are ever drawn or measured.
class FileChangeListView : public QListView {
    Q_OBJECT
public:
    explicit FileChangeListView(FileChangeListModel *model, QWidget *parent = nullptr);

Q_SIGNALS:
    /// The user clicked the file row `index` (or pressed Return on it).
    void rowClicked(const QModelIndex &index);
    /// The user clicked the add button of the untracked file `path`.
    void addClicked(const QString &path);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    /// Home, End, the arrows and the page keys land on file rows: a heading is passed over in
    /// the key's direction (Qt's Home stopped on the first heading, which takes no focus).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool viewportEvent(QEvent *event) override;
    /// Names the new current row to a reader as one of the rows the list exposes (those on
    /// screen), not by its place among all of them.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    /// The file row under `pos` (viewport coordinates); invalid over a heading or empty space.
    QModelIndex fileRowAt(const QPoint &pos) const;
    bool isOnAddButton(const QModelIndex &index, const QPoint &pos) const;

    FileChangeListModel *m_model;
    QPersistentModelIndex m_pressed;
    bool m_pressedAdd = false;
};
