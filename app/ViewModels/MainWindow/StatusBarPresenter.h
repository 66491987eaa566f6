#pragma once

#include <QString>
#include <optional>

/// The texts of the window's status bar.
class StatusBarPresenter {
public:
    struct State {
        QString fileLabel;      ///< the selected file's absolute path, or "No file selected"
        QString fileToolTip;    ///< the whole path; empty without a selection
        QString versionText;    ///< "v1.1.0 (1)"
        bool gitUserVisible = false;
        QString gitUserName;
    };

    /// `appVersion`/`buildNumber` fall back to "1.1.0" and "1" when empty.
    static State present(const std::optional<QString> &selectedFile, const std::optional<QString> &gitUserName,
                         const QString &appVersion, const QString &buildNumber);
};
