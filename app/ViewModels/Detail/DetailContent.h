#pragma once

#include <QString>

/// What the detail pane shows for the selected file. `deleted`: the file is gone from the
/// working tree; the pane says so and offers its diff instead of opening a missing file.
/// `newFolder`: git lists a new folder as one entry; the pane lists the files inside it, each
/// a way to its own diff. `gone`: the file left the disk and git has no change to show for it
/// (an untracked file removed or stashed away): the pane says it no longer exists.
enum class DetailContentKind { emptyState, diff, markdown, image, code, deleted, newFolder, gone };

/// Where the selected file stands: on disk; deleted as git reports it (a change to look at); or
/// gone with nothing for git to show (it was never tracked).
enum class FilePresence { present, deleted, gone };

/// The detail pane's fixed texts and its terminal header text, without widgets. Which kind the
/// pane shows is DetailViewModel's one decision.
class DetailContent {
public:
    DetailContent() = delete;

    /// The deleted notice's heading for the file at `path`: "old-notes.md was deleted".
    static QString deletedTitle(const QString &path);
    /// The deleted notice's explanation, above its "Show Diff" button.
    static QString deletedMessage();
    /// The notice for a file that left the disk with nothing for git to show: "notes.txt no
    /// longer exists", and why nothing is shown.
    static QString goneTitle(const QString &path);
    static QString goneMessage();

    /// The display name of a stored provider identifier ("zelto-cli" -> "Zelto CLI"); exact,
    /// case-sensitive; "Unknown" for anything else.
    static QString providerName(const QString &provider);
};
