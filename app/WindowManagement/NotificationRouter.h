#pragma once

#include <QString>
#include <QVariant>

class NotificationCenter;
class Preferences;
class WindowContext;

/// Posts the menu commands' notifications for the focused window.
class NotificationRouter {
public:
    NotificationRouter() = delete;

    /// The preference that switches window-scoped routing on (default off).
    static inline const QString useNewWindowSystemKey = QStringLiteral("useNewWindowSystem");

    /// Posts `name` through `windowContext`'s own poster under its window-scoped form when the
    /// preference is on, a context is given and the name has such a form; otherwise posts the
    /// plain name on `center` with `object` and `userInfo` unchanged. `prefs` and `center`
    /// default to the shared instances; the preference is read on every post.
    static void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {},
                     const WindowContext *windowContext = nullptr, Preferences *prefs = nullptr,
                     NotificationCenter *center = nullptr);
};
