#pragma once

#include <QString>
#include <QStringList>

class QUrl;

/// Turns Markdown into the HTML page the editor's preview and the PDF export show. A small
/// line-oriented converter of our own: headings, emphasis, inline code, links, list and task
/// items, and fenced code blocks.
///
/// The text of the file is text, never markup: every character the file holds is escaped, link
/// addresses included, so the only tags in the page are the converter's own (h1-h6, p, br, ul,
/// ol, li, strong, em, code, pre, a). Raw HTML in a file shows as the characters it is made of,
/// and a page can name no image, style sheet or other resource to load.
///
/// Pure functions: no state, no failure.
struct MarkdownConverter {
    enum class Theme { light, dark };

    /// The converted text alone, one block a line: headings, paragraphs (the lines between
    /// blank lines, each line break kept), lists (a run of items of one kind: bullets, tasks,
    /// or numbered items, which keep the numbers they were written with) and fenced code blocks.
    static QString bodyHtml(const QString &markdown);

    /// The whole page: a head with the style sheet for `theme`, then bodyHtml().
    static QString pageHtml(const QString &markdown, Theme theme = Theme::light);

    /// Lines of `text`: every line-end character ends a line, and a CR+LF pair ends one line.
    static QStringList splitLines(const QString &text);

    /// True for the links a click may hand to the desktop: http, https and mailto.
    static bool opensExternally(const QUrl &url);
};
