/*
 * Start-up helpers without any window: a version text, the seeding of first-launch preferences
 * between two log lines, and a purely textual check of sign-in callback URLs.
 */
#include "AppLaunch.h"

#include "Logger.h"
#include "PreferenceDefaults.h"
#include "Preferences.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace AppLaunch {

QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.1.0") : version;
}

void runStartupSequence(Preferences &prefs, Logger &logger)
{
    logger.log(QStringLiteral("ZeltoWorks v") + appVersion() + QStringLiteral(" starting up"), LogLevel::info,
               LogCategory::general);
    static const QStringList seeded{QStringLiteral("enableAutoSave"), QStringLiteral("enableAICommitMessages"),
                                    QStringLiteral("twoPhaseCommit"), QStringLiteral("SUEnableAutomaticChecks"),
                                    QStringLiteral("SUAutomaticallyUpdate")};
    // Only absent keys are written, so on later launches, with all of them stored, the loop
    // changes nothing.
    for (const QString &key : seeded)
        if (!prefs.contains(key))
            prefs.setValue(key, PreferenceDefaults::of(key));
    logger.log(QStringLiteral("Default preferences initialized"), LogLevel::info, LogCategory::general);
}

bool isOAuthCallbackURL(const QString &url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    // A missing colon (-1) and an empty scheme (0) are both refused here.
    if (colon <= 0 || url.left(colon) != QStringLiteral("zeltoworks"))
        return false;
    const QString rest = url.mid(colon + 1);
    if (!rest.startsWith(QStringLiteral("//")))
        return false;
    QString authority = rest.mid(2);
    // The authority ends at the first of these characters. Cutting there first keeps an "@" or ":"
    // in the path or query from being misread below.
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    // User information goes before the port, since it may hold a colon itself: "user:pw@oauth:80"
    // becomes "oauth:80", then "oauth". Cutting at the first colon straight away would leave
    // "user".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    const qsizetype port = authority.indexOf(QLatin1Char(':'));
    if (port >= 0)
        authority.truncate(port);
    return authority == QStringLiteral("oauth");
}

} // namespace AppLaunch
