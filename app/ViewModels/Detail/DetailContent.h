#pragma once

#include <QString>
#include <optional>

/// What the detail pane shows for the selected file. `deleted`: the file is gone from the
/// working tree; the pane says so and offers its diff instead of opening a missing file.
enum class DetailContentKind { emptyState, diff, markdown, image, code, deleted };

/// Decides the detail pane's content and its terminal header text, without widgets.
class DetailContent {
public:
    DetailContent() = delete;

    /// Nothing selected: the empty state; "Show Diff" on: the diff for every file; a file git
    /// reports deleted (`fileDeleted`): the deleted notice, since there is nothing to open; then
    /// by the lower-cased extension: Markdown, image, otherwise the code editor.
    static DetailContentKind kindFor(const std::optional<QString> &selectedFile, bool showDiffView, bool fileDeleted);

    /// The deleted notice's heading for the file at `path`: "old-notes.md was deleted".
    static QString deletedTitle(const QString &path);
    /// The deleted notice's explanation, above its "Show Diff" button.
    static QString deletedMessage();

    /// The display name of a stored provider identifier ("zelto-cli" -> "Zelto CLI"); exact,
    /// case-sensitive; "Unknown" for anything else.
    static QString providerName(const QString &provider);
};
