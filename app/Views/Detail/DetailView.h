#pragma once

#include "ViewModels/Terminal/TerminalCommand.h"

#include "ViewModels/Detail/DetailContent.h"
#include "Views/Common/ViewDiagnostics.h"
#include "Views/Editor/MarkdownEditorView.h"
#include "Views/Terminal/TerminalPanel.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class CodeEditorView;
class DetailViewModel;
class DiffDisplayOptions;
class EmptyStateView;
class QDialog;
class QLabel;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;

/// The main window's detail pane: the view for the selected file (empty state, diff, Markdown
/// editor, image viewer, code editor, or the notice for a deleted file), with the terminal area below it while the terminal is
/// on. The editor edits the window's open document and stays in place from file to file; the
/// window's view model moves the document (and settles its edits) before the selection moves,
/// so nothing here saves, asks or loses text when the view changes. Image viewers and diff
/// views are made afresh per file; a diff view shows the diff view model the pane's model keeps.
class DetailView : public QWidget {
    Q_OBJECT
public:
    /// What the pane builds its areas with; the window's composition makes them from its services.
    struct Parts {
        /// How diffs are drawn (not owned; must outlive the pane).
        DiffDisplayOptions *diffOptions = nullptr;
        /// Gets the diff views' diagnostics (optional).
        ViewDiagnostics log;
        /// The empty state shown while nothing is selected.
        std::function<EmptyStateView *()> emptyState;
        /// The code editor, made once under `parent` and kept.
        std::function<CodeEditorView *(QWidget *parent)> codeEditor;
        /// The Markdown editor, made once under `parent` and kept; what it needs besides lives
        /// as long as `owner`.
        std::function<MarkdownEditorView *(MarkdownEditorView::Actions actions, QWidget *parent, QObject *owner)>
            markdownEditor;
        /// Each time the Markdown editor comes into view (it may ask to become the default one).
        std::function<void(QWidget *pane)> markdownShown;
        /// The terminal panel of a shell started in `folder`.
        std::function<TerminalPanel *(const QString &folder, QWidget *parent)> terminal;
        /// The execution sheet of the spec at `specPath` run in `root`; `changed` is called when
        /// the run changed files in the working tree.
        std::function<QDialog *(const QString &specPath, const std::optional<QString> &root,
                                std::function<void()> changed, QWidget *parent)>
            executionSheet;
    };

    /// A pane showing `model` (not owned; it must outlive the pane).
    DetailView(DetailViewModel &model, Parts parts, QWidget *parent = nullptr);

    /// What the pane shows: the open repository (its diffs, the terminal's folder) and the
    /// selected file with its kind. The pane follows it.
    DetailViewModel &model() const { return m_model; }
    void setShowTerminal(bool show);
    /// The application state the empty state's first-run question switches.
    void setAppState(AppState *appState);
    /// Asked when the pane's window is about to close; false keeps the window open.
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    DetailContentKind currentKind() const;
    /// The run line handed to this window while its terminal is hidden (empty: none); the
    /// panel takes it when it is shown.
    QString pendingTerminalLine() const { return m_pendingCommand ? m_pendingCommand->command : QString(); }
    /// Runs `command` in this window's terminal, showing it first when it is hidden; a command
    /// made for another provider than the panel's is not run.
    void runInTerminal(const TerminalCommand &command);
    /// The shown terminal panel (null while the terminal is hidden).
    TerminalPanel *terminalPanel() const { return m_panel; }
    /// Opens the execution sheet for the spec at `specPath` (window-modal, returns at once).
    void openExecutionSheet(const QString &specPath);
    QWidget *contentWidget() const;
    /// The AI tool the terminal header names (a provider identifier such as "claude-code").
    void setProvider(const QString &provider);
    /// The provider line of the terminal header, e.g. "Provider: Claude Code".
    QString providerText() const;

public Q_SLOTS:
    /// Saves the shown editor's pending edits (the menu's Save); nothing for other views.
    void saveCurrentFile();
    /// Gives the keyboard to the file shown (its first control that takes it).
    void focusContent();

Q_SIGNALS:
    /// The terminal's hide button was pressed: the window turns its terminal switch off.
    void hideTerminalRequested();
    /// The empty state's "Open Repository" button was pressed.
    void openRepositoryRequested();
    /// A run line waits for this window's terminal: the window turns its terminal on.
    void showTerminalRequested();
    /// A spec run changed files in the working tree.
    void refreshRequested();
    /// The deleted file's notice asks for its diff: the window turns "Show Diff" on.
    void showDiffRequested();
    /// A file of a new folder's page was chosen: the window selects it.
    void fileChosen(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildContent();
    void rebuildLayout();
    /// focusContent(), a diff's text at `diffColumn`.
    void giveKeyboardToContent(int diffColumn);

    Parts m_parts;
    QString m_providerID = QStringLiteral("claude-code");
    QPointer<AppState> m_appState;
    DetailViewModel &m_model;
    bool m_showTerminal = false;
    QStackedWidget *m_stack;
    CodeEditorView *m_editor = nullptr; ///< made on first need, then kept
    MarkdownEditorView *m_markdown = nullptr; ///< made on first need, then kept
    std::optional<TerminalCommand> m_pendingCommand;
    QPointer<QWidget> m_transient;      ///< the empty state, diff or image viewer shown now
    std::function<bool()> m_closeGuard;
    QPointer<QWidget> m_guardedWindow;
    QPointer<QWidget> m_terminalArea;
    QPointer<TerminalPanel> m_panel;
    /// What had the keyboard when the terminal was shown, to have it back when it is hidden.
    QPointer<QWidget> m_focusBeforeTerminal;
    QLabel *m_provider = nullptr;
    QSplitter *m_splitter;
    QVBoxLayout *m_layout;
};
