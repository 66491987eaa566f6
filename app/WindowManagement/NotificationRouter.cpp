#include "NotificationRouter.h"

#include "NotificationMapping.h"
#include "WindowContext.h"
#include "Services/NotificationCenter.h"
#include "Services/Preferences.h"

void NotificationRouter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo,
                              const WindowContext *windowContext, Preferences *prefs, NotificationCenter *center)
{
    const bool routed = (prefs ? *prefs : Preferences::shared()).boolValue(useNewWindowSystemKey, false);
    if (routed && windowContext && NotificationMapping::isWindowScoped(name)) {
        if (const auto windowName = NotificationMapping::mapToWindowNotification(name)) {
            windowContext->notifications().post(*windowName, object, userInfo);
            return;
        }
    }
    (center ? *center : NotificationCenter::shared()).post(name, object, userInfo);
}
