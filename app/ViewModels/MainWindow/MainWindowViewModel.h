#pragma once

#include "ViewModels/Detail/DetailContent.h"
#include "ViewModels/Tree/ModifiedFileNavigator.h"
#include "AIProviderSettings.h"
#include "MenuCommands.h"
#include "Pipeline/RepositorySnapshot.h"
#include "SidebarPresenter.h"
#include "SpecActions.h"
#include "StatusBarPresenter.h"
#include "ToolbarPresenter.h"
#include "WindowGitActions.h"


#include <QObject>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

struct AppServices;
class AppState;
class Clock;
class DetailViewModel;
class DictationBackend;
class EditorDocument;
class RepositoryViewModel;
class TipOfTheDayManager;
class WindowState;

/// Everything one main window decides, without widgets.
///
/// Owns the window's RepositoryViewModel, WindowState, editor document and identifier for the
/// window's whole life; shares the one AppState. Holds the window's own state (selected file,
/// diff display, panels, sheet flags, modified-file navigation) and reacts to the application's
/// broadcast notifications (each one acts in every open window). Its actions are composed from
/// WindowGitActions (commit, push, fetch, branches), SpecActions (specs and dictated reports) and
/// AIProviderSettings (the AI tool and its key); the window's views bind to the signals below
/// for this model's own state, and to the owners' signals for theirs (gitActions() for busy and
/// the commit message, aiSettings() for the AI tool, appState() for the mode and the
/// application's sheets, windowState() for the window's). Failures reach the user through the services' Prompter. Main thread only.
class MainWindowViewModel : public QObject {
    Q_OBJECT
public:
    /// A window on the application's state and services (both outlive it).
    MainWindowViewModel(AppState &appState, const AppServices &services, QObject *parent = nullptr);
    ~MainWindowViewModel() override;

    QUuid windowID() const { return m_windowID; }
    AppState &appState() const { return m_appState; }
    RepositoryViewModel &repositoryViewModel() const { return *m_repository; }
    WindowState &windowState() const { return *m_windowState; }
    /// The window's commit, push and fetch: its busyChanged and commitMessageChanged say when
    /// isCommitting(), isPushing(), isFetching() and commitMessage() change.
    WindowGitActions &gitActions() const { return *m_git; }
    /// The AI tool, the optimisation switch and the tool's key presence: its changed() says when
    /// selectedGPTProvider(), useVurorOdodo() and hasGPTConfiguration() change.
    AIProviderSettings &aiSettings() const { return *m_ai; }
    /// The file the window's code editor edits. Follows the selection: a selection that shows
    /// the editor opens its file there, any other leaves it (saving or asking first).
    EditorDocument &document() const { return *m_document; }
    DictationBackend &dictation() const { return m_specs->dictation(); }
    /// Why "Capture Zelto Report" cannot work here (no dictation), or nullopt when it can.
    std::optional<QString> dictationUnavailableReason() const;

    /// Test seams: the delays' clock and the dictation backend.
    void setClock(Clock *clock);
    void setDictationBackend(std::unique_ptr<DictationBackend> backend);

    /// The application's tip of the day (not owned; null where none exists, as in most tests).
    void setTipOfTheDay(TipOfTheDayManager *tips) { m_tips = tips; }
    TipOfTheDayManager *tipOfTheDay() const { return m_tips; }
    /// Once the window is on screen: a tip selected in this process is shown (again) in every
    /// window, so a window opened later brings the current tip back.
    void windowAppeared();

    // --- window state ---------------------------------------------------------------------
    std::optional<QString> repositoryPath() const;
    std::optional<QString> selectedFile() const { return m_selectedFile; }
    /// Selects `file`. When that takes the editor away from a file with unsaved edits, the
    /// edits are saved first; when the user keeps editing instead, the selection stays and
    /// selectionChanged() tells the views to show it again.
    void setSelectedFile(const std::optional<QString> &file);
    /// Selects the file of a row the user chose, as setSelectedFile() does, from what the row
    /// already says: deleted by its status, a new folder's one entry by its shape. The disk and
    /// the list of changes are not looked at again.
    void selectRow(const FileItem &row);
    bool showDiffView() const { return m_showDiffView; }
    /// Switches the diff on or off; leaving the editor first settles its edits, as above.
    void setShowDiffView(bool show);
    /// Git reports the selected file deleted: the detail pane says so instead of opening it. It
    /// follows each new status, except that a file deleted under unsaved edits stays in the
    /// editor (the edits are the user's; the next save asks). Changes come with selectionChanged().
    FilePresence selectedFilePresence() const { return m_selectedPresence; }
    /// What the detail pane shows for the selection: its view model's one decision.
    DetailContentKind detailKind() const;
    /// The detail pane's view model, fed with this window's selection and repository.
    DetailViewModel &detail() const { return *m_detail; }
    SpecActions &specs() const { return *m_specs; }
    /// Before the window closes: saves the editor's pending edits, or asks what to do with
    /// them. False when the user keeps editing (the window stays open).
    bool prepareToClose();
    bool showBreadcrumb() const { return m_showBreadcrumb; }
    void setShowBreadcrumb(bool show);
    /// The path bar's own hide button: hides it here and remembers the choice for new windows.
    void hideBreadcrumbBar();
    bool showTerminal() const { return m_showTerminal; }
    void setShowTerminal(bool show);
    /// The change summary panel is expanded (true in a new window). The panel takes it from its
    /// remembered state when it comes on screen and sets it from its header button.
    bool showFileChangeSummary() const { return m_showFileChangeSummary; }
    void setShowFileChangeSummary(bool show);
    bool showingCommitDialog() const { return m_showingCommitDialog; }
    void setShowingCommitDialog(bool show);
    bool showingCloneDialog() const { return m_showingCloneDialog; }
    void setShowingCloneDialog(bool show);
    bool showingSpecLibraryDialog() const { return m_showingSpecLibraryDialog; }
    void setShowingSpecLibraryDialog(bool show);
    bool showingCreateRepositoryDialog() const { return m_showingCreateRepositoryDialog; }
    void setShowingCreateRepositoryDialog(bool show);
    QString commitMessage() const { return m_git->commitMessage(); }
    void setCommitMessage(const QString &message) { m_git->setCommitMessage(message); }
    bool isPushing() const { return m_git->isPushing(); }
    bool isCommitting() const { return m_git->isCommitting(); }
    bool isUpdating() const { return m_git->isUpdating(); }

    QString selectedGPTProvider() const { return m_ai->selectedProvider(); }
    void setSelectedGPTProvider(const QString &provider) { m_ai->setSelectedProvider(provider); }
    bool useVurorOdodo() const { return m_ai->useVurorOdodo(); }
    void toggleVurorOdodo() { m_ai->toggleVurorOdodo(); }
    bool hasGPTConfiguration() const { return m_ai->hasConfiguration(); }
    void refreshKeyPresence() { m_ai->refreshKeyPresence(); }

    const ModifiedFileNavigator &navigation() const { return m_navigation; }

    /// The last failure of the window's repository actions (load, refresh, branches, revert),
    /// else a failure to write the settings, shown by the window until dismissed; "" when
    /// there is none.
    QString errorMessage() const;
    void dismissError();

    ToolbarPresenter::State toolbarState() const;
    SidebarPresenter::State sidebarState() const;
    StatusBarPresenter::State statusBarState() const;
    /// What the window's menu bar needs to know; it changes with the repository's snapshot
    /// (its repository and tree parts) and selectionChanged().
    MenuCommands::WindowFacts menuFacts() const;

    // --- actions ----------------------------------------------------------------------------
    /// Asks for a folder; closes the open repository, then posts "repositorySelected" for every window.
    void openRepository();
    /// Shows `folder` in this window. What was chosen in another open repository goes first:
    /// the editor's edits are settled as closeRepository() settles them, and the selection, diff,
    /// navigation and commit ticks are cleared; the repository itself is replaced once the new
    /// folder has opened (and stays when it fails to). False, with nothing changed, when the
    /// user keeps editing. The folder already shown is only refreshed.
    bool openFolder(const QString &folder);
    /// Zelto Mode's "Open Project": asks for a folder and, once the open repository could be
    /// closed, loads it in this window only.
    void openProjectHere();
    /// Closes the repository, clears the selection and navigation, posts "repositoryClosed".
    /// Nothing happens (false) when the editor's edits could not be saved and the user kept them.
    bool closeRepository();
    void showCreateBranchDialog() { m_git->showCreateBranchDialog(); }

    /// The modified files (not folders) of the tree on screen, in the order it shows them:
    /// depth first, and in the Changes view the untracked ones last, as their group is drawn.
    /// Taken from each new tree as it is published.
    QStringList getModifiedFiles() const;
    void updateModifiedFilesList();
    void previousFile();
    void nextFile();
    bool canNavigateToPrevious() const;
    bool canNavigateToNext() const;
    void navigateToPreviousModifiedFile();
    void navigateToNextModifiedFile();
    /// The step keys pressed in the editor: the modified file before or after the selected one
    /// in getModifiedFiles(), shown as the selected file is (the diff display is left alone).
    /// Nothing at either end of the list, or when the selected file is not in it.
    void stepThroughModifiedFiles(bool forward);

    /// The sidebar's Commit: presents the commit dialog. The message stays as it was left (only
    /// a successful commit empties it), so closing and reopening the dialog loses nothing typed.
    void beginCommit();
    /// Stages exactly `files` and commits with commitMessage(). Success closes the dialog and
    /// empties the message; failure shows "Commit Failed" with git's text and keeps both.
    void performCommit(const QStringList &files,
                       CommitCoverage coverage = CommitCoverage::unknown)
    {
        m_git->performCommit(files, coverage);
    }
    /// See WindowGitActions::cancelCommit.
    bool cancelCommit() { return m_git->cancelCommit(); }
    /// Whether the window may close now. While a commit runs it asks: kept open, the commit
    /// goes on; stopped, git is ended and closeAfterCommit() follows once the commit ended.
    bool mayClose();
    void pushChanges() { m_git->pushChanges(); }
    void performGitUpdate() { m_git->performGitUpdate(); }
    /// See WindowGitActions::resumeOperation.
    void resumeOperation(OperationStep step) { m_git->resumeOperation(step); }

    void createSpecFromTemplate(const QString &name, const QString &focus, const QString &templateId,
                                bool isAIEnhanced)
    {
        m_specs->createSpecFromTemplate(name, focus, templateId, isAIEnhanced);
    }
    void startZeltoReportCapture() { m_specs->startZeltoReportCapture(); }
    void createBugSpecFromDictation(const QString &text) { m_specs->createBugSpecFromDictation(text); }

Q_SIGNALS:
    /// The selected file or the diff switch changed (or a refused change left them as they were).
    void selectionChanged();
    /// The modified-file navigation was rebuilt.
    void navigationChanged();
    /// One of the sheets this model raises (commit, clone, spec library, new repository) was
    /// raised or lowered; the other sheets' owners (WindowState, AppState) say so themselves.
    void sheetsChanged();
    /// The breadcrumb bar, the terminal or the change summary was shown or hidden.
    void panelsChanged();
    /// The settings' write failure came, went or was dismissed. A failure of the repository
    /// comes with its snapshot (RepositoryViewModel::snapshotChanged, details part).
    void errorMessageChanged();
    /// The commit a close stopped (mayClose()) ended: the window may close now.
    void closeAfterCommit();

private:
    /// Selects the next (or previous) modified file after the selected one; false when there
    /// is none to select.
    bool selectNeighbourModifiedFile(bool forward);
    void subscribeToNotifications();
    /// What a new snapshot of the repository means for the selection, the navigation, the
    /// editor and the recent list, before the views hear of it.
    void followSnapshot(RepositorySnapshot::Parts parts);
    /// Hands the selection to the detail pane once the document followed the kind it will show;
    /// false when the user kept editing (the views are told to show the old selection again).
    bool showInDetail(const std::optional<QString> &file, bool showDiffView, FilePresence presence, bool newFolder);
    /// Selects `file`, whose facts the caller knows.
    void select(const std::optional<QString> &file, FilePresence presence, bool newFolder);
    /// The editor's document follows the kind the detail pane is about to show.
    bool documentFollows(const std::optional<QString> &file, DetailContentKind kind);
    QStringList collectVisibleModifiedFiles() const;
    /// Where `file` stands: deleted as git reports it, gone from the disk with nothing for git to show, or there.
    FilePresence presenceOf(const std::optional<QString> &file) const;
    /// Git lists `file` as a new folder, one entry for all it holds.
    bool isNewFolder(const std::optional<QString> &file) const;
    /// A new status: the selection's deleted state, and with it the pane, follows.
    void followDeletion();
    /// Settles the editor and clears the selection, diff and navigation; false when the user
    /// keeps editing.
    bool leaveRepositoryContent();
    void setFlag(bool &flag, bool on, void (MainWindowViewModel::*signal)());

    AppState &m_appState;
    // A copy of the window's services, held by pointer so that a view including this header
    // needs no service header.
    std::shared_ptr<const AppServices> m_services;
    bool m_closeAfterCommit = false;
    QUuid m_windowID;
    std::unique_ptr<WindowState> m_windowState;
    std::unique_ptr<RepositoryViewModel> m_repository;
    std::unique_ptr<EditorDocument> m_document;
    // After the document its guard moves, so it goes first.
    std::unique_ptr<DetailViewModel> m_detail;
    TipOfTheDayManager *m_tips = nullptr;
    AIProviderSettings *m_ai;
    WindowGitActions *m_git;
    SpecActions *m_specs;

    std::optional<QString> m_selectedFile;
    bool m_showDiffView = false;
    FilePresence m_selectedPresence = FilePresence::present;
    bool m_showBreadcrumb = false;
    bool m_showTerminal = false;
    bool m_showFileChangeSummary = true;
    bool m_showingCommitDialog = false;
    bool m_showingCloneDialog = false;
    bool m_showingSpecLibraryDialog = false;
    bool m_showingCreateRepositoryDialog = false;
    QString m_dismissedWriteFailure; ///< the settings failure the user closed the banner of
    ModifiedFileNavigator m_navigation;
    QStringList m_modifiedFiles; ///< getModifiedFiles()
};
