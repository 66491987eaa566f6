#pragma once

#include <QString>
#include <optional>

/// What the detail pane shows for the selected file.
enum class DetailContentKind { emptyState, diff, markdown, image, code };

/// Decides the detail pane's content and its terminal header text, without widgets.
class DetailContent {
public:
    DetailContent() = delete;

    /// Nothing selected: the empty state; "Show Diff" on: the diff for every file; then by the
    /// lower-cased extension: Markdown, image, otherwise the code editor.
    static DetailContentKind kindFor(const std::optional<QString> &selectedFile, bool showDiffView);

    /// The display name of a stored provider identifier ("zelto-cli" -> "Zelto CLI"); exact,
    /// case-sensitive; "Unknown" for anything else.
    static QString providerName(const QString &provider);
};
