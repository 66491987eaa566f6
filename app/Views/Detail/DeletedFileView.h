#pragma once

#include <QWidget>

class QPushButton;

/// The detail pane for a file git reports deleted: what happened to it and a button that
/// turns the diff on, where what was removed shows. Nothing is read: the file is not there.
/// For a file gone with nothing for git to show, it says the file no longer exists, without
/// the button.
class DeletedFileView : public QWidget {
    Q_OBJECT
public:
    /// The notice for the file at `path`: deleted as git reports it, or gone (`withDiff` false).
    explicit DeletedFileView(const QString &path, bool withDiff = true, QWidget *parent = nullptr);

    QPushButton *showDiffButton() const { return m_showDiff; }

Q_SIGNALS:
    /// "Show Diff" was pressed: the window turns its diff on.
    void showDiffRequested();

private:
    QPushButton *m_showDiff;
};
