/*
 * Chooses between a window's own poster and the shared centre for one notification, and turns the
 * token tracker's signal into a notification.
 */
#include "NotificationRouter.h"

#include "NotificationMapping.h"
#include "NotificationNames.h"
#include "WindowContext.h"
#include "Services/NotificationCenter.h"
#include "Services/PreferenceDefaults.h"
#include "Services/TokenUsageTracker.h"

namespace NotificationRouter {

bool useNewWindowSystem(const Preferences &prefs)
{
    return PreferenceDefaults::boolean(prefs, useNewWindowSystemKey);
}

void post(NotificationCenter &center, const Preferences &prefs, const QString &name, const QVariant &object,
          const QVariantMap &userInfo, WindowContext *windowContext)
{
    if (useNewWindowSystem(prefs) && windowContext && NotificationMapping::isWindowScoped(name)) {
        // A name such as "windowRefresh" passes the test above but has no mapped form; it falls
        // through to the plain post instead of being lost.
        if (const auto windowName = NotificationMapping::mapToWindowNotification(name)) {
            windowContext->notifications().post(*windowName, object, userInfo);
            return;
        }
    }
    center.post(name, object, userInfo);
}

void postTokenUsageUpdates(TokenUsageTracker &tracker, NotificationCenter &center)
{
    // The centre is the connection's receiver, so Qt ends the connection when either side is
    // destroyed, and the captured reference is not used afterwards.
    QObject::connect(&tracker, &TokenUsageTracker::usageRecorded, &center,
                     [&center] { center.post(NotificationNames::tokenUsageUpdated); });
}

} // namespace NotificationRouter
