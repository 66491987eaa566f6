#pragma once

#include <QString>
#include <optional>

/// Prints Markdown, as the preview shows it, to a PDF file: US Letter pages, every page of
/// the text. Blocking (layout and file write): run it off the UI thread.
struct MarkdownPdfExport {
    /// Renders `markdown` and writes the PDF to `path` atomically. Returns why it failed,
    /// nullopt on success; a failure leaves any file at `path` as it was.
    static std::optional<QString> write(const QString &markdown, const QString &path);

    /// The name the save dialog proposes: the Markdown file's name without its extension + ".pdf".
    static QString suggestedName(const QString &markdownPath);
};
