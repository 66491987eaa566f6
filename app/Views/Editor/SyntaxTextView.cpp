/*
 * Shows text that can be selected but not edited, with colours laid on by a SpanHighlighter
 * working on the view's document. Replacing the text or changing the language first drops the
 * spans held for the old state and then asks for a recompute, so the text stands uncoloured until
 * the new spans land.
 */
#include "SyntaxTextView.h"

#include "SpanHighlighter.h"

#include "Platform/Clock.h"

#include <QFontDatabase>

#include <algorithm>

SyntaxTextView::SyntaxTextView(const QString &content, SyntaxLanguage language, QWidget *parent)
    : SyntaxTextView(content, language, Clock::system(), parent)
{
}

SyntaxTextView::SyntaxTextView(const QString &content, SyntaxLanguage language, Clock &clock, QWidget *parent)
    : QPlainTextEdit(parent), m_language(language), m_highlighter(nullptr)
{
    setReadOnly(true);
    // Read-only text is still text to take: the keys move through it and select, as the mouse does.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setPlainText(content);
    m_highlighter = new SpanHighlighter(document(), language, clock);
    m_highlighter->recompute();
}

void SyntaxTextView::setContent(const QString &content)
{
    if (content == toPlainText())
        return;
    m_highlighter->forgetSpans();
    setPlainText(content);
    m_highlighter->recompute();
}

void SyntaxTextView::setLanguage(SyntaxLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    m_highlighter->setLanguage(language);
    m_highlighter->forgetSpans();
    m_highlighter->recompute();
}

void SyntaxTextView::setSelectedRange(const std::optional<std::pair<int, int>> &range)
{
    if (!range)
        return;
    // characterCount() also counts the document's closing paragraph mark, so "hello" gives 6 and
    // the last cursor position is 5; an empty document gives 0.
    const int end = std::max(0, document()->characterCount() - 1);
    const int start = std::clamp(range->first, 0, end);
    QTextCursor cursor(document());
    cursor.setPosition(start);
    // On five characters, (3, 10) becomes 3 to 5. A negative length counts as 0 and leaves an
    // empty selection at the start.
    cursor.setPosition(std::clamp(start + std::max(range->second, 0), start, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

#include "moc_SyntaxTextView.cpp"
