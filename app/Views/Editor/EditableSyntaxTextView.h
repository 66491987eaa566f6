#pragma once

#include "ViewModels/Editor/EditorOptions.h"

#include <QPlainTextEdit>

/// The editable text area of the editors (SyntaxTextView is its read-only counterpart): plain
/// text, coloured by the editor's SpanHighlighter, with a gutter of line numbers, the line that
/// holds the cursor highlighted, and tabs as wide as the options say. Options are applied at
/// once, also to the text already shown.
///
/// Tab is a focus key until the user starts working in the text: arriving by Tab, by a command
/// or with the window, Tab and Shift+Tab move on as in every other field, so walking through the
/// window never writes into a file. Once the user has clicked into the text or typed in it, Tab
/// indents, as an editor's does, until focus leaves. Ctrl+Tab and Ctrl+Shift+Tab always move on.
class EditableSyntaxTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditableSyntaxTextView(QWidget *parent = nullptr);

    const EditorOptions &options() const { return m_options; }
    void setOptions(const EditorOptions &options);

    /// The gutter; hidden while line numbers are off.
    QWidget *lineNumberArea() const { return m_gutter; }
    /// The gutter's width for the current line count and font; 0 while line numbers are off.
    int lineNumberAreaWidth() const;
    /// True while the cursor's line carries the highlight.
    bool isHighlightingCurrentLine() const;

    /// Draws the numbers of the visible lines into the gutter (its paint event calls this).
    void paintLineNumbers(QPaintEvent *event);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void updateMargins();
    void updateGutter(const QRect &rect, int dy);
    void updateCurrentLine();
    void applyTabWidth();

    EditorOptions m_options;
    QWidget *m_gutter;
    bool m_tabIndents = false; ///< the user clicked or typed here since focus arrived
};
