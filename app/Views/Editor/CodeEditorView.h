#pragma once

#include <QWidget>

class Clock;
class EditorDocument;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class SpanHighlighter;

/// Edits one text file: a header (name, unsaved marker, save button) over a highlighted text
/// area. Saves when asked (save(), the save button, the menu's Save), when the text area loses
/// the focus, and when the editor goes away with edits pending; never over a file changed on
/// disk without asking, never after a failed load.
class CodeEditorView : public QWidget {
    Q_OBJECT
public:
    explicit CodeEditorView(const QString &filePath, QWidget *parent = nullptr);
    CodeEditorView(const QString &filePath, Clock &clock, QWidget *parent = nullptr);
    ~CodeEditorView() override;

    EditorDocument *document() const { return m_document; }
    QPlainTextEdit *textArea() const { return m_text; }
    SpanHighlighter *highlighter() const { return m_highlighter; }
    QToolButton *saveButton() const { return m_save; }
    QLabel *unsavedMarker() const { return m_marker; }

    /// "SF Mono" when installed, else the system's fixed-width font, at the stored size.
    static QFont editorFont();

public Q_SLOTS:
    /// Saves pending edits of this editor's file (the menu's Save and the button call this).
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EditorDocument *m_document;
    QPlainTextEdit *m_text;
    SpanHighlighter *m_highlighter;
    QLabel *m_marker;
    QToolButton *m_save;
    bool m_applyingLoad = false;
    bool m_saving = false;
    bool m_editing = false;
};
