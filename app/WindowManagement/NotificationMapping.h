#pragma once

#include <QString>
#include <optional>

/// Which application-wide names have a per-window meaning, and their window-scoped form.
class NotificationMapping {
public:
    NotificationMapping() = delete;

    /// True for the seven names that act on one window and for any name starting with
    /// "window"; false for "showSettings", "showAbout", "tokenUsageUpdated",
    /// "EditorFontChanged" and every other name.
    static bool isWindowScoped(const QString &name);

    /// The window-scoped form of a plain name ("refreshRepository" -> "windowRefresh");
    /// empty for any other name, a window-scoped name included.
    static std::optional<QString> mapToWindowNotification(const QString &name);
};
