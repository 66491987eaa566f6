#pragma once

#include <Models/FileItem.h>

#include <QStringList>
#include <optional>

/// Which blocks of the window's sidebar show and which of its buttons are enabled.
/// Pure, so it is tested without a display.
class SidebarPresenter {
public:
    struct Input {
        bool hasRepository = false;
        bool showModifiedOnly = false;
        std::optional<FileChangeSummary> summary;
        bool hasCommitSelection = false;
        bool hasSessions = false;
        bool isPushing = false;
        bool isUpdating = false;
        QStringList modifiedFiles;            ///< the navigation list, taken afresh
        std::optional<QString> selectedFile;
    };

    struct State {
        bool placeholderVisible = true;       ///< "No repository open"
        bool summaryVisible = false;
        bool changesBlockVisible = false;
        bool commitEnabled = false;
        bool pushEnabled = true;               ///< not while a push runs
        bool updateEnabled = true;             ///< not while a fetch runs
        bool previousEnabled = false;
        bool nextEnabled = false;
        bool sessionsVisible = false;
    };

    static State present(const Input &input);

    /// The total number of entries in the summary's lists.
    static int changeCount(const FileChangeSummary &summary);
};
