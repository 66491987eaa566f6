#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class EditorDocument;
class Preferences;
class TokenUsageTracker;

/// What the Markdown editor shows around the window's open document: the pane (edit or
/// preview), whether the file is a spec (run controls), the run line and clipboard text for the
/// selected AI tool, and the token badge. Reading, editing and saving stay with the document,
/// which keeps a failed load read-only and never overwrites a file changed on disk unasked.
class MarkdownEditorModel : public QObject {
    Q_OBJECT
public:
    enum class ViewMode { edit, preview };

    /// A model over `document` (the window's, not owned), reading the provider settings from
    /// `preferences` and the badge from `tracker`; `toolPath` finds the `zelto` executable
    /// (nullopt: not found) each time a line is built.
    MarkdownEditorModel(EditorDocument &document, Preferences &preferences, TokenUsageTracker &tracker,
                        std::function<std::optional<QString>()> toolPath, QObject *parent = nullptr);

    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);

    /// True for a file under a folder named "specs" or "spec" (exact case).
    bool isSpec() const;

    /// The provider the run controls use now ("selectedGPTProvider", default "claude-code").
    QString provider() const;
    /// The shell line that runs the open spec (or its plan) with the selected provider.
    QString runLine() const;
    /// The clipboard text of "Copy Command".
    QString copyText() const;
    /// "Execute Spec": asks for runLine() to run in the window's terminal (runInTerminalRequested),
    /// for whichever provider is selected now. The execution sheet is a control of its own.
    void executeSpec();

    /// The badge: the tokens the application's client used today and their price at the
    /// selected model, from the token usage tracker. Empty when nothing was used or the
    /// model has no price: no figure is ever made up.
    QString badgeTokens() const;
    QString badgeCost() const;

Q_SIGNALS:
    /// The view mode, the badge or the provider settings changed.
    void changed();
    /// `line` is to be typed into the window's terminal, which shows itself first.
    void runInTerminalRequested(const QString &line);

private:
    EditorDocument &m_document;
    Preferences &m_preferences;
    TokenUsageTracker &m_tracker;
    std::function<std::optional<QString>()> m_toolPath;
    ViewMode m_viewMode = ViewMode::preview;
};
