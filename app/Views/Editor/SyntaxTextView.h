#pragma once

#include "Models/SyntaxLanguage.h"

#include <QPlainTextEdit>
#include <optional>
#include <utility>

class Clock;
class SpanHighlighter;

/// A highlighted text to read, not to edit: selectable with the mouse and the keys (so it can be
/// copied), coloured by the rules of its language as the editor colours (SpanHighlighter), in
/// the fixed-width system font at 12 points. The read-only counterpart of
/// EditableSyntaxTextView. Main thread.
class SyntaxTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// `clock` paces the colouring (not owned).
    SyntaxTextView(const QString &content, SyntaxLanguage language, Clock &clock, QWidget *parent = nullptr);
    SyntaxTextView(const QString &content, SyntaxLanguage language, QWidget *parent = nullptr);

    QString content() const { return toPlainText(); }
    /// Shows `content` in place of the text shown and colours it anew; the same text changes nothing.
    void setContent(const QString &content);

    SyntaxLanguage language() const { return m_language; }
    /// Colours the text by the rules of `language` from now on.
    void setLanguage(SyntaxLanguage language);

    /// Selects `range` (start and length, in the text's characters) and scrolls it into view;
    /// nullopt leaves the selection as it is. Out-of-range ends are cut to the text.
    void setSelectedRange(const std::optional<std::pair<int, int>> &range);

    SpanHighlighter *highlighter() const { return m_highlighter; }

private:
    SyntaxLanguage m_language;
    SpanHighlighter *m_highlighter;
};
