#pragma once

#include "EditableSyntaxTextView.h"

#include <QWidget>

class Clock;
class EditorDocument;
class EditorSettings;
class QHBoxLayout;
class Prompter;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class SpanHighlighter;

/// Edits the window's open document: a header (name, unsaved marker, save button), a notice
/// line when the document has something to say (read-only, changed on disk), and a
/// highlighted text area, or "Loading…" while the file is read. Follows the document from
/// file to file, so it can stay in place while the selection moves.
///
/// Saves when asked (save(), the save button, the menu's Save), when the text area loses
/// the focus, and a second after the last keystroke while auto-save is on; never from its
/// destructor. Draws with the font, line numbers, current-line highlight and tab width the
/// settings name, and follows them when they change. The document decides what happens to edits when the
/// selection moves on.
class CodeEditorView : public QWidget {
    Q_OBJECT
public:
    /// An editor of `document` that asks its save questions through `prompter` and draws as
    /// `settings` say (none owned; all must outlive the view).
    CodeEditorView(EditorDocument &document, Prompter &prompter, const EditorSettings &settings,
                   QWidget *parent = nullptr);
    CodeEditorView(EditorDocument &document, Prompter &prompter, const EditorSettings &settings, Clock &clock,
                   QWidget *parent = nullptr);
    ~CodeEditorView() override;

    EditorDocument *document() const { return m_document; }
    EditableSyntaxTextView *textArea() const { return m_text; }
    SpanHighlighter *highlighter() const { return m_highlighter; }
    QToolButton *saveButton() const { return m_save; }
    QLabel *unsavedMarker() const { return m_marker; }
    QLabel *noticeLabel() const { return m_notice; }
    QLabel *nameLabel() const { return m_name; }
    /// True while the text area is replaced by the loading message.
    bool isShowingLoading() const;

    /// The header row, for a view that adds its own controls after the save button.
    QHBoxLayout *headerLayout() const { return m_header; }
    /// Shows `page` (owned by the caller) in place of the text area while `shown` is true and
    /// the document has something to show; the header and notice stay.
    void setAlternatePage(QWidget *page, bool shown);

public Q_SLOTS:
    /// Saves pending edits of the document (the menu's Save and the button call this).
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followDocument();
    /// Puts the same file's new text in, keeping cursor, selection and scroll at their text.
    void reloadInPlace(const QString &text);

    EditorDocument *m_document;
    Prompter &m_prompter;
    Clock &m_clock;
    QLabel *m_name;
    QLabel *m_marker;
    QToolButton *m_save;
    QLabel *m_notice;
    QStackedWidget *m_pages;
    QLabel *m_loading;
    QHBoxLayout *m_header = nullptr;
    QWidget *m_alternate = nullptr;
    bool m_showAlternate = false;
    EditableSyntaxTextView *m_text;
    SpanHighlighter *m_highlighter;
    QString m_shownPath;
    bool m_applyingLoad = false;
    bool m_saving = false;
    bool m_editing = false;
};
