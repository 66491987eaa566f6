#include "AppLaunch.h"

#include "Git/Background.h"
#include "Logger.h"
#include "PreferenceDefaults.h"
#include "Preferences.h"
#include "Prompter.h"

#include <Platform/FileAccess.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    for (const QString &key : seeded)
        if (!prefs.contains(key))
            prefs.setValue(key, PreferenceDefaults::of(key));
    logger.log(QStringLiteral("Default preferences initialized"), LogLevel::info, LogCategory::general);
}

bool isOAuthCallbackURL(const QString &url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0 || url.left(colon) != QStringLiteral("zeltoworks"))
        return false;
    const QString rest = url.mid(colon + 1);
    if (!rest.startsWith(QStringLiteral("//")))
        return false;
    QString authority = rest.mid(2);
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    const qsizetype port = authority.indexOf(QLatin1Char(':'));
    if (port >= 0)
        authority.truncate(port);
    return authority == QStringLiteral("oauth");
}

QString autostartEntryPath(const QString &configHome)
{
    return QDir(configHome).filePath(QStringLiteral("autostart/zeltoworks.desktop"));
}

QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rule: a relative value is invalid and ignored.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::home().filePath(QStringLiteral(".config"));
}

QByteArray autostartEntry(const QString &executable)
{
    // An Exec argument in double quotes escapes ", `, $ and \ with a backslash; "%" is doubled
    // because it starts a field code; and the whole value, being a string, escapes its own
    // backslashes once more.
    QString quoted;
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t")).replace(u'\r', QStringLiteral("\\r"));
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=ZeltoWorks\n"
                                         "Comment=Started at login because of ZeltoWorks' \"Launch at startup\" setting\n"
                                         "Exec=\"%1\"\n"
                                         "Icon=zeltoworks\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoted);
    return entry.toUtf8();
}

std::optional<QString> applyLaunchAtStartup(bool on, const QString &entryPath, const QString &executable)
{
    if (!on) {
        QFile entry(entryPath);
        if (!entry.exists() && !FileAccess::isSymbolicLink(entryPath))
            return std::nullopt;
        if (!entry.remove())
            return entry.errorString();
        return std::nullopt;
    }
    const QString folder = QFileInfo(entryPath).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder %1 could not be created.").arg(folder);
    return FileAccess::writeAtomically(entryPath, autostartEntry(executable));
}

void followLaunchAtStartup(QObject *context, Preferences &prefs, Logger &logger, Prompter &prompter,
                           const QString &entryPath, const QString &executable)
{
    const QString key = QStringLiteral("launchAtStartup");
    QObject::connect(&prefs, &Preferences::changed, context,
                     [context, &prefs, &logger, &prompter, key, entryPath, executable](const QString &changed) {
        if (changed != key)
            return;
        const bool on = PreferenceDefaults::boolean(prefs, key);
        Background::run(
            context, [on, entryPath, executable] { return applyLaunchAtStartup(on, entryPath, executable); },
            [on, &logger, &prompter, entryPath](const std::optional<QString> &error) {
                if (!error) {
                    logger.log((on ? QStringLiteral("Autostart entry written: ") : QStringLiteral("Autostart entry removed: "))
                                   + entryPath,
                               LogLevel::info, LogCategory::general);
                    return;
                }
                const QString message =
                    (on ? QStringLiteral("ZeltoWorks could not be set to launch at startup: the autostart entry %1 "
                                         "could not be written (%2).")
                        : QStringLiteral("ZeltoWorks could not stop launching at startup: the autostart entry %1 "
                                         "could not be removed (%2)."))
                        .arg(entryPath, *error);
                logger.log(message, LogLevel::error, LogCategory::general);
                prompter.alert(QStringLiteral("Launch at Startup"), message, {QStringLiteral("OK")},
                               Prompter::Style::Warning);
            });
    });
}

} // namespace AppLaunch
