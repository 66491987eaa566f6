#pragma once

#include "Git/DiffSource.h"
#include "ViewModels/Detail/DetailContent.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DiffViewModel;
class NewFolderListing;
class Repository;
class RepositoryViewModel;

/// What the main window's detail pane shows: the open repository, the selected file, and from
/// them the one decision of what kind of content that is; for a diff, the diff's own view model,
/// kept across refreshes and loaded again after each. The pane only builds the widgets for it.
/// Main thread only.
class DetailViewModel : public QObject {
    Q_OBJECT
public:
    explicit DetailViewModel(QObject *parent = nullptr);
    /// A pane of the window whose repository is `repository` (not owned; it must outlive the
    /// pane): it follows the repository opened there, and after each load or refresh that was
    /// published the open diff loads again, so the tree and the diff never disagree.
    explicit DetailViewModel(const RepositoryViewModel &repository, QObject *parent = nullptr);
    ~DetailViewModel() override;

    /// The one decision of what the pane shows. Nothing selected: the empty state; a file gone
    /// with nothing for git to show: that it no longer exists, with or without "Show Diff";
    /// "Show Diff" on: the diff for every other file; a file git reports deleted: the deleted
    /// notice, since there is nothing to open; then by the lower-cased extension: Markdown,
    /// image, otherwise the code editor. A folder git lists whole as new (`newFolder`) shows its
    /// files, with or without "Show Diff": a folder has no diff or text of its own.
    static DetailContentKind kindFor(const std::optional<QString> &file, bool showDiffView, FilePresence presence,
                                     bool newFolder = false);

    /// The repository the window holds (null: none open). Its diffs come from it, so a click
    /// on a file starts no repository of its own.
    void setRepository(std::shared_ptr<const Repository> repository);
    /// What the pane would show for this selection: the kind, or nullopt when what is shown
    /// stays as it is. The window asks its editor with that kind before it moves the pane.
    std::optional<DetailContentKind> kindAfter(const std::optional<QString> &file, bool showDiffView,
                                               FilePresence presence, bool newFolder = false) const;
    /// The selected file (nullopt or "": nothing), whether "Show Diff" is on, and where the file
    /// stands.
    void setSelection(const std::optional<QString> &file, bool showDiffView, FilePresence presence,
                      bool newFolder = false);
    /// As setSelection(), with `kind` the answer kindAfter() gave for the same selection: the
    /// window that asked before it moved its editor hands the decision on rather than make it twice.
    void showKind(const std::optional<QString> &file, bool showDiffView, DetailContentKind kind);

    /// The open repository's working tree; "" when none is open.
    QString repositoryRoot() const;
    bool hasRepository() const { return m_repository != nullptr; }
    /// The selected file; "" when nothing is selected.
    QString selectedFile() const { return m_file.value_or(QString()); }
    bool showsDiff() const { return m_showDiff; }
    /// kindFor() of the selection.
    DetailContentKind kind() const { return m_kind; }
    /// Where a diff of the open repository loads from; empty while none is open (a diff then
    /// has nothing to compare).
    DiffSource diffSource() const;
    /// The diff of the selected file while kind() is `diff` (its first load starts when it is
    /// made, whether or not a view shows it), null otherwise. One per selected file: the same one across refreshes.
    std::shared_ptr<DiffViewModel> diff() const { return m_diff; }
    /// The files of the selected new folder while kind() is `newFolder` (listing from when it
    /// was made), null otherwise.
    std::shared_ptr<NewFolderListing> folderListing() const { return m_folder; }
    /// Loads the open diff again (the working tree was read again); nothing without one.
    void reloadDiff();

Q_SIGNALS:
    /// The selection, the kind or the repository changed: the shown content is to be rebuilt.
    void contentChanged();
    /// Another repository was opened or it was closed (repositoryRoot() may have changed).
    void repositoryChanged();

private:
    /// Makes the diff's view model when a diff is shown and has none for the selected file, and
    /// lets it go when none is shown.
    void followKind(bool newSource);

    std::shared_ptr<const Repository> m_repository;
    std::optional<QString> m_file;
    bool m_showDiff = false;
    DetailContentKind m_kind = DetailContentKind::emptyState;
    std::shared_ptr<DiffViewModel> m_diff;
    std::shared_ptr<NewFolderListing> m_folder;
};
