#pragma once

#include <Platform/Background.h>

#include <QPointer>
#include <QWidget>
#include <functional>

class CodeEditorView;
class EditorDocument;
class EditorSettings;
class MarkdownEditorModel;
class MarkdownPreviewView;
class Prompter;
class QLabel;
class QToolButton;
class SegmentedControl;

/// The Markdown editor: the code editor over the window's document, with a mode switch
/// between the text and its rendered preview, PDF export and, for a spec, the run controls
/// ("Execute Spec" hands the run line of the toolbar's provider to this window's terminal; the
/// copy button puts it on the clipboard; "Execute with Anthropic" opens the execution sheet)
/// and the token badge.
class MarkdownEditorView : public QWidget {
    Q_OBJECT
public:
    /// What the view needs from its window.
    struct Actions {
        /// Opens the execution sheet for the spec at the given path.
        std::function<void(const QString &specPath)> openExecutionSheet;
        /// Runs the line in this window's terminal (showing it first).
        std::function<void(const QString &line)> runInTerminal;
        /// Tells the user of a finished action that needs no answer (a desktop notification).
        std::function<void(const QString &title, const QString &body)> notify;
    };

    /// A view of `model`'s document (none owned, all must outlive the view); asks and reports
    /// through `prompter`, draws its text as `settings` say.
    MarkdownEditorView(EditorDocument &document, MarkdownEditorModel &model, Prompter &prompter,
                       const EditorSettings &settings, Actions actions,
                       QWidget *parent = nullptr);

    CodeEditorView *editor() const { return m_editor; }
    MarkdownPreviewView *preview() const { return m_preview; }
    /// "Execute Spec": runs the spec in the terminal with the selected provider.
    QToolButton *executeButton() const { return m_execute; }
    /// "Execute with Anthropic": opens the execution sheet.
    QToolButton *executionSheetButton() const { return m_sheet; }
    QToolButton *exportButton() const { return m_export; }
    QLabel *statusLabel() const { return m_status; }

public Q_SLOTS:
    void save();
    /// Asks where to save, then writes the PDF off the UI thread; reports the result.
    void exportPdf();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    /// The text buttons show their labels while the header has room for them all; below that
    /// their icons alone (the names stay for readers and in the tool tips), so no label is ever
    /// cut in the middle.
    void fitHeader();

    EditorDocument &m_document;
    MarkdownEditorModel &m_model;
    Prompter &m_prompter;
    Actions m_actions;
    CodeEditorView *m_editor;
    MarkdownPreviewView *m_preview;
    SegmentedControl *m_mode;
    QToolButton *m_export;
    QWidget *m_specControls;
    QToolButton *m_execute;
    QToolButton *m_copy;
    QToolButton *m_sheet;
    QWidget *m_badge;
    QLabel *m_badgeTokens;
    QLabel *m_badgeCost;
    QLabel *m_status;
    QString m_statusFile;   ///< the file the status line speaks of
    Background::Task m_pdfExport{this}; ///< the PDF being written; one at a time
};
