#pragma once

#include "ViewModels/Tree/ModifiedFileNavigator.h"
#include "SidebarPresenter.h"
#include "StatusBarPresenter.h"
#include "ToolbarPresenter.h"


#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class Clock;
class DictationBackend;
class EditorDocument;
class RepositoryViewModel;
class WindowState;

/// Everything one main window decides, without widgets.
///
/// Owns the window's RepositoryViewModel, WindowState, dictation backend and identifier for the
/// window's whole life; shares the one AppState. Holds the window's own state (selected file,
/// diff display, sheet flags, commit message, modified-file navigation), reacts to the
/// application's broadcast notifications (each one acts in every open window), and runs the
/// window's actions: open/close a repository, create a branch, commit, push, fetch, create a
/// spec, capture a dictated report. Git and file work run off the UI thread; results come
/// back on it. Failures reach the user through Prompter alerts. Main thread only.
class MainWindowViewModel : public QObject {
    Q_OBJECT
public:
    /// Answers whether a non-empty key is stored under a key-store account. Called on a worker
    /// thread, never on the UI thread.
    using KeyLookup = std::function<bool(const QString &account)>;

    explicit MainWindowViewModel(AppState &appState, QObject *parent = nullptr);
    ~MainWindowViewModel() override;

    QUuid windowID() const { return m_windowID; }
    AppState &appState() const { return m_appState; }
    RepositoryViewModel &repositoryViewModel() const { return *m_repository; }
    WindowState &windowState() const { return *m_windowState; }
    DictationBackend &dictation() const { return *m_dictation; }
    /// The file the window's code editor edits. Follows the selection: a selection that shows
    /// the editor opens its file there, any other leaves it (saving or asking first).
    EditorDocument &document() const { return *m_document; }

    /// Test seams: the delays' clock, the key lookup and the dictation backend.
    void setClock(Clock *clock);
    void setKeyLookup(KeyLookup lookup);
    void setDictationBackend(std::unique_ptr<DictationBackend> backend);

    // --- window state ---------------------------------------------------------------------
    std::optional<QString> repositoryPath() const;
    std::optional<QString> selectedFile() const { return m_selectedFile; }
    /// Selects `file`. When that takes the editor away from a file with unsaved edits, the
    /// edits are saved first; when the user keeps editing instead, the selection stays and
    /// changed() tells the views to show it again.
    void setSelectedFile(const std::optional<QString> &file);
    bool showDiffView() const { return m_showDiffView; }
    /// Switches the diff on or off; leaving the editor first settles its edits, as above.
    void setShowDiffView(bool show);
    /// Before the window closes: saves the editor's pending edits, or asks what to do with
    /// them. False when the user keeps editing (the window stays open).
    bool prepareToClose();
    bool showBreadcrumb() const { return m_showBreadcrumb; }
    void setShowBreadcrumb(bool show);
    bool showTerminal() const { return m_showTerminal; }
    void setShowTerminal(bool show);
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
    QString commitMessage() const { return m_commitMessage; }
    void setCommitMessage(const QString &message);
    bool isPushing() const { return m_isPushing; }
    bool isCommitting() const { return m_isCommitting; }
    bool isUpdating() const { return m_isUpdating; }

    QString selectedGPTProvider() const;
    void setSelectedGPTProvider(const QString &provider);
    bool useVurorOdodo() const;
    void toggleVurorOdodo();
    /// Whether the chosen AI tool is usable; key presence comes from a cache refreshed off the
    /// UI thread when the provider, a key or the settings change.
    bool hasGPTConfiguration() const;
    /// Re-reads which provider keys are stored (after the settings sheet may have changed one).
    void refreshKeyPresence();

    const ModifiedFileNavigator &navigation() const { return m_navigation; }

    /// The last failure of the window's repository actions (load, refresh, branches, revert),
    /// shown by the window until dismissed; "" when there is none.
    QString errorMessage() const;
    void dismissError();

    ToolbarPresenter::State toolbarState() const;
    SidebarPresenter::State sidebarState() const;
    StatusBarPresenter::State statusBarState() const;

    // --- actions ----------------------------------------------------------------------------
    /// Asks for a folder; closes the open repository, then posts "repositorySelected" for every window.
    void openRepository();
    /// Closes the repository, clears the selection and navigation, posts "repositoryClosed".
    /// Nothing happens (false) when the editor's edits could not be saved and the user kept them.
    bool closeRepository();
    /// Asks for a branch name and creates the branch (trimmed; empty does nothing).
    void showCreateBranchDialog();

    /// The modified files (not folders) of the filtered tree, depth first.
    QStringList getModifiedFiles() const;
    void updateModifiedFilesList();
    void previousFile();
    void nextFile();
    bool canNavigateToPrevious() const;
    bool canNavigateToNext() const;
    void navigateToPreviousModifiedFile();
    void navigateToNextModifiedFile();

    /// The sidebar's Commit: empties the message and presents the commit dialog.
    void beginCommit();
    /// Stages exactly `files` and commits with commitMessage(). Success closes the dialog and
    /// empties the message; failure shows "Commit Failed" with git's text and keeps both.
    void performCommit(const QStringList &files);
    void pushChanges();
    void performGitUpdate();

    /// Writes a spec and its plan, stages both, refreshes, then selects the spec shortly after.
    void createSpecFromTemplate(const QString &name, const QString &focus, const QString &templateId,
                                bool isAIEnhanced);
    /// Starts a dictated report, or says clearly that dictation is not available here.
    void startZeltoReportCapture();
    /// Writes a bug report from `text` into the specs folder and selects it.
    void createBugSpecFromDictation(const QString &text);

Q_SIGNALS:
    /// Any state the window shows changed; views re-read the presenters.
    void changed();
    /// A commit ended (for the dialog's busy state).
    void commitFinished(bool ok);

private:
    void subscribeToNotifications();
    void monitorDictationCompletion();
    void repositoryChanged();
    void applyKeyPresence(const QHash<QString, bool> &presence, quint64 generation);
    bool documentFollows(const std::optional<QString> &file, bool showDiffView);
    Clock &clock() const;

    AppState &m_appState;
    QUuid m_windowID;
    std::unique_ptr<WindowState> m_windowState;
    std::unique_ptr<RepositoryViewModel> m_repository;
    std::unique_ptr<DictationBackend> m_dictation;
    std::unique_ptr<EditorDocument> m_document;
    Clock *m_clock = nullptr;
    KeyLookup m_keyLookup;
    QHash<QString, bool> m_keyPresence;
    quint64 m_keyGeneration = 0;

    std::optional<QString> m_selectedFile;
    bool m_showDiffView = false;
    bool m_showBreadcrumb = false;
    bool m_showTerminal = false;
    bool m_showFileChangeSummary = true;
    bool m_showingCommitDialog = false;
    bool m_showingCloneDialog = false;
    bool m_showingSpecLibraryDialog = false;
    bool m_showingCreateRepositoryDialog = false;
    QString m_commitMessage;
    bool m_isPushing = false;
    bool m_isCommitting = false;
    bool m_isUpdating = false;
    bool m_lastShowModifiedOnly = false;
    ModifiedFileNavigator m_navigation;
};
