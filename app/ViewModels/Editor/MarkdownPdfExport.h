#pragma once

#include <QSizeF>
#include <QString>
#include <optional>

class QTextDocument;

/// Prints Markdown, as the preview shows it, to a PDF file: US Letter pages, every page of
/// the text. Blocking (layout and file write): run it off the UI thread.
struct MarkdownPdfExport {
    /// Renders `markdown` and writes the PDF to `path` atomically. Returns why it failed,
    /// nullopt on success; a failure leaves any file at `path` as it was.
    static std::optional<QString> write(const QString &markdown, const QString &path);

    /// Lays `document` out on pages of `page` (in the document's pixels) as write() prints
    /// them: a heading that would stand at the foot of a page, its text on the next, starts the
    /// next page instead (with the headings right above it).
    static void paginate(QTextDocument &document, const QSizeF &page);

    /// The name the save dialog proposes: the Markdown file's name without its extension + ".pdf".
    static QString suggestedName(const QString &markdownPath);
};
