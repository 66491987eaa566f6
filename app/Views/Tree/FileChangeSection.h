#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class FileRowActions;
class QVBoxLayout;

/// One kind of change in the change summary panel: a heading, then one clickable row per
/// file (name, and the folder that holds it). Rows of "Untracked Files" also offer
/// "Add to Git" (button and menu) and "Add to .gitignore" (menu). The row last clicked
/// in this section stays highlighted while the section lives.
class FileChangeSection : public QWidget {
    Q_OBJECT
public:
    FileChangeSection(const QString &title, const QString &symbol, const QColor &color, const QStringList &files,
                      FileRowActions *actions, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString selectedFile() const { return m_selected; }
    /// Whether rows offer the untracked-file actions (the title is exactly "Untracked Files").
    bool offersUntrackedActions() const;
    /// The context menu of the row of `file` (null when the section offers none).
    QMenu *buildRowMenu(const QString &file, QWidget *parent);
    /// Clicks the row of `file` (as the user would).
    void clickFile(const QString &file);

Q_SIGNALS:
    void fileSelected(const QString &path);

private:
    void updateHighlight();

    QString m_title;
    QStringList m_files;
    FileRowActions *m_actions;
    QString m_selected;
    QList<QWidget *> m_rows;
};
