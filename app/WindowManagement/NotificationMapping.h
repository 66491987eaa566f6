#pragma once

#include <QString>
#include <optional>

/// Which application-wide notification names have a per-window meaning, and the window-scoped
/// name each one maps to. Names compare exactly, by their text.
namespace NotificationMapping {

/// True for the seven names that have a window-scoped form ("refreshRepository", "saveFile",
/// "selectFileInTree", "repositorySelected", "toggleDiffView", "revertLastSession",
/// "cloneRepository"); false for "showSettings", "showAbout", "tokenUsageUpdated" and
/// "EditorFontChanged"; for any other name, whether it begins with "window" (so the window-scoped
/// names themselves count).
bool isWindowScoped(const QString &name);

/// The window-scoped form of one of the seven names ("refreshRepository" gives "windowRefresh");
/// nullopt for any other name, a window-scoped name included.
std::optional<QString> mapToWindowNotification(const QString &name);

} // namespace NotificationMapping
