#pragma once

#include "Git/DiffLoader.h"
#include "ViewModels/Detail/DetailContent.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class Repository;

/// What the main window's detail pane shows: the open repository, the selected file, and from
/// them the one decision of what kind of content that is and where its diff comes from. The
/// pane only builds the widgets for it. Main thread only.
class DetailViewModel : public QObject {
    Q_OBJECT
public:
    explicit DetailViewModel(QObject *parent = nullptr);

    /// The repository the window holds (null: none open). Its diffs come from it, so a click
    /// on a file starts no repository of its own.
    void setRepository(std::shared_ptr<const Repository> repository);
    /// The selected file (nullopt: nothing), whether "Show Diff" is on, and whether git reports
    /// the file deleted.
    void setSelection(const std::optional<QString> &file, bool showDiffView, bool fileDeleted);

    /// The open repository's working tree; "" when none is open.
    QString repositoryRoot() const;
    bool hasRepository() const { return m_repository != nullptr; }
    /// The selected file; "" when nothing is selected.
    QString selectedFile() const { return m_file.value_or(QString()); }
    bool showsDiff() const { return m_showDiff; }
    /// DetailContent::kindFor() of the selection.
    DetailContentKind kind() const { return m_kind; }
    /// Where the diff view of the selected file loads its diff: the open repository; empty
    /// while none is open (the view then has nothing to compare).
    DiffLoader::GetDiff diffSource() const;

Q_SIGNALS:
    /// The selection, the kind or the repository changed: the shown content is to be rebuilt.
    void contentChanged();
    /// Another repository was opened or it was closed (repositoryRoot() may have changed).
    void repositoryChanged();

private:
    std::shared_ptr<const Repository> m_repository;
    std::optional<QString> m_file;
    bool m_showDiff = false;
    DetailContentKind m_kind = DetailContentKind::emptyState;
};
