#pragma once

#include <QWidget>
#include <memory>

class NewFolderListing;
class QLabel;
class QListWidget;

/// The detail pane for a folder git lists whole as new: what it is, and the files inside it,
/// each of which opens its own diff. The listing comes from its view model (no file is read
/// here); names are outside text and show as plain text.
class NewFolderView : public QWidget {
    Q_OBJECT
public:
    NewFolderView(std::shared_ptr<NewFolderListing> listing, const QString &repositoryRoot, QWidget *parent = nullptr);

    QListWidget *fileList() const { return m_list; }

Q_SIGNALS:
    /// A file of the folder was chosen (a click, or Return on its row): the window selects it.
    void fileChosen(const QString &path);

private:
    void showListing();

    std::shared_ptr<NewFolderListing> m_listing;
    QString m_root;
    QLabel *m_count;
    QListWidget *m_list;
};
