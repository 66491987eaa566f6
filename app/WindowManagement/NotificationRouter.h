#pragma once

#include <QString>
#include <QVariant>

class NotificationCenter;
class Preferences;
class TokenUsageTracker;
class WindowContext;

/// Posts a menu command's notification for the focused window.
///
/// A window-scoped post needs a window context, and no window has one in the program
/// (FocusedValues::windowContext is always null), so every post goes out on the centre under
/// its plain name and reaches every window, whatever "useNewWindowSystem" says.
namespace NotificationRouter {

/// The preference that switches window-scoped routing on ("useNewWindowSystem", default off);
/// the settings sheet's experimental toggle writes it.
inline const QString useNewWindowSystemKey = QStringLiteral("useNewWindowSystem");

/// The stored "useNewWindowSystem", read anew on every call.
bool useNewWindowSystem(const Preferences &prefs);

/// Posts `name` through `windowContext`'s own poster under its window-scoped form when
/// useNewWindowSystem() is on, a context is given, the name is window-scoped and has such a form;
/// otherwise posts the plain name on `center` with `object` and `userInfo` unchanged.
void post(NotificationCenter &center, const Preferences &prefs, const QString &name, const QVariant &object = {},
          const QVariantMap &userInfo = {}, WindowContext *windowContext = nullptr);

/// Posts "tokenUsageUpdated" (no object, no user info) on `center` after each reply `tracker`
/// records, once its record is stored, for as long as both live. Nothing observes it: the
/// screens that show the counts follow the tracker's signals.
void postTokenUsageUpdates(TokenUsageTracker &tracker, NotificationCenter &center);

} // namespace NotificationRouter
