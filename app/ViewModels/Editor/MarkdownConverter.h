#pragma once

#include <QString>
#include <QStringList>

class QUrl;

/// Turns Markdown into the HTML page the editor's preview and the PDF export show. A small
/// line-oriented converter of our own: headings, emphasis, inline code, links, list and task
/// items, and fenced code blocks. Raw HTML passes through unchanged: the page is shown by a
/// rich-text browser that runs no scripts and fetches nothing.
///
/// Pure functions: no state, no failure.
struct MarkdownConverter {
    enum class Theme { light, dark };

    /// The converted text alone: one piece per source line (a fenced block is one piece),
    /// the pieces joined with "<br>" and a line feed.
    static QString bodyHtml(const QString &markdown);

    /// The whole page: a head with the style sheet for `theme`, then bodyHtml().
    static QString pageHtml(const QString &markdown, Theme theme = Theme::light);

    /// Lines of `text`: every line-end character ends a line, and a CR+LF pair ends one line.
    static QStringList splitLines(const QString &text);

    /// True for the links a click may hand to the desktop: http, https and mailto.
    static bool opensExternally(const QUrl &url);
};
