#pragma once

#include "ViewModels/DetailContent.h"

#include <QPointer>
#include <QWidget>

class AppState;
class QLabel;
class QSplitter;
class QVBoxLayout;

/// The main window's detail pane: the view for the selected file (empty state, diff, Markdown
/// editor, image viewer or code editor), with the terminal area below it while the terminal is
/// on. Selecting another file replaces the view (an editor saves its pending edits as it goes).
class DetailView : public QWidget {
    Q_OBJECT
public:
    explicit DetailView(QWidget *parent = nullptr);

    /// The open repository's working tree (empty: none); used for diffs and the terminal.
    void setRepositoryRoot(const QString &root);
    /// Shows `filePath` (empty: nothing selected) as a diff or by its kind.
    void setSelection(const QString &filePath, bool showDiffView);
    void setShowTerminal(bool show);
    /// The application state the empty state's first-run question switches.
    void setAppState(AppState *appState);

    DetailContentKind currentKind() const { return m_kind; }
    QWidget *contentWidget() const { return m_content; }
    /// The provider line of the terminal header, e.g. "Provider: Claude Code".
    QString providerText() const;

public Q_SLOTS:
    /// Saves the shown editor's pending edits (the menu's Save); nothing for other views.
    void saveCurrentFile();

Q_SIGNALS:
    /// The terminal's hide button was pressed: the window turns its terminal switch off.
    void hideTerminalRequested();
    /// The empty state's "Open Repository" button was pressed.
    void openRepositoryRequested();

private:
    void rebuildContent();
    void rebuildLayout();

    QPointer<AppState> m_appState;
    QString m_root;
    QString m_file;
    bool m_showDiff = false;
    bool m_showTerminal = false;
    DetailContentKind m_kind = DetailContentKind::emptyState;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_terminalArea;
    QLabel *m_provider = nullptr;
    QSplitter *m_splitter;
    QVBoxLayout *m_layout;
};
