#include "Services/AppLaunch.h"
#include "Services/AppTheme.h"
#include "Services/Logger.h"
#include "Services/Preferences.h"

#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(StartupSeeding, StoresOnlyAbsentKeysAndLogsAroundIt)
{
    struct Case {
        const char *name;
        QVariantMap before;
        QVariantMap after;
    };
    const QVariantMap seeded{{QStringLiteral("enableAutoSave"), true},
                             {QStringLiteral("enableAICommitMessages"), true},
                             {QStringLiteral("twoPhaseCommit"), true},
                             {QStringLiteral("SUEnableAutomaticChecks"), true},
                             {QStringLiteral("SUAutomaticallyUpdate"), false}};
    QVariantMap keptFalse = seeded;
    keptFalse[QStringLiteral("enableAutoSave")] = false;
    QVariantMap keptString = seeded;
    keptString[QStringLiteral("twoPhaseCommit")] = QStringLiteral("sometimes");
    QVariantMap keptTrue = seeded;
    keptTrue[QStringLiteral("SUAutomaticallyUpdate")] = true;
    const Case cases[] = {
        {"empty store", {}, seeded},
        {"false stays false", {{QStringLiteral("enableAutoSave"), false}}, keptFalse},
        {"another type stays", {{QStringLiteral("twoPhaseCommit"), QStringLiteral("sometimes")}}, keptString},
        {"true where false is seeded", {{QStringLiteral("SUAutomaticallyUpdate"), true}}, keptTrue},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
        for (auto it = c.before.begin(); it != c.before.end(); ++it)
            prefs.setValue(it.key(), it.value());
        Logger logger(dir.filePath(QStringLiteral("Logs")), false);
        AppLaunch::runStartupSequence(prefs, logger);
        for (auto it = c.after.begin(); it != c.after.end(); ++it) {
            const QVariant stored = prefs.value(it.key());
            EXPECT_EQ(stored.typeId(), it.value().typeId()) << c.name << " " << it.key().toStdString();
            EXPECT_EQ(stored, it.value()) << c.name << " " << it.key().toStdString();
        }
        QCoreApplication::processEvents(); // the log's list may be updated through the event loop
        QStringList messages;
        for (const LogEntry &entry : logger.entries())
            messages << entry.message;
        EXPECT_EQ(messages, (QStringList{QStringLiteral("ZeltoWorks v") + AppLaunch::appVersion()
                                             + QStringLiteral(" starting up"),
                                         QStringLiteral("Default preferences initialized")}))
            << c.name;
    }
}

TEST(StartupSeeding, VersionFallsBackWhenNoneIsSet)
{
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AppLaunch::appVersion(), QStringLiteral("1.1.0"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4"));
    EXPECT_EQ(AppLaunch::appVersion(), QStringLiteral("2.3.4"));
    QCoreApplication::setApplicationVersion(saved);
}

TEST(ThemeMapping, OnlyExactLightAndDarkForceAScheme)
{
    const std::pair<const char *, std::optional<ColorScheme>> cases[] = {
        {"light", ColorScheme::light}, {"dark", ColorScheme::dark}, {"Dark", std::nullopt},
        {"system", std::nullopt},      {"", std::nullopt},          {" dark", std::nullopt},
    };
    for (const auto &[theme, expected] : cases)
        EXPECT_EQ(AppTheme::colorSchemeForTheme(QString::fromLatin1(theme)), expected) << theme;
}

TEST(ThemeMapping, DarkPaletteIsDarkAndReadable)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QPalette p = AppTheme::palette(scheme);
        const bool darkWindow = p.color(QPalette::Window).lightness() < 128;
        EXPECT_EQ(darkWindow, scheme == ColorScheme::dark);
        for (auto [bg, fg] : {std::pair{QPalette::Window, QPalette::WindowText}, std::pair{QPalette::Base, QPalette::Text},
                              std::pair{QPalette::Button, QPalette::ButtonText}})
            EXPECT_GT(qAbs(p.color(bg).lightness() - p.color(fg).lightness()), 150);
    }
}

TEST(OAuthCallbackURL, SchemeAndHostMustMatchExactly)
{
    const std::pair<const char *, bool> cases[] = {
        {"zeltoworks://oauth", true},
        {"zeltoworks://oauth/callback?code=abc&state=x#frag", true},
        {"zeltoworks://user@oauth:8080/path", true},
        {"ZeltoWorks://oauth/callback", false},
        {"ZELTOWORKS://oauth", false},
        {"zeltoworks://OAuth/callback", false},
        {"zeltoworks://other/callback", false},
        {"zeltoworks://oauthx", false},
        {"zeltoworks:oauth", false},
        {"https://oauth/callback", false},
        {"oauth", false},
        {"", false},
    };
    for (const auto &[url, expected] : cases)
        EXPECT_EQ(AppLaunch::isOAuthCallbackURL(QString::fromLatin1(url)), expected) << url;
}

// The Exec line a desktop reads back as exactly the program's path, whatever characters it holds.
TEST(LaunchAtStartup, AutostartEntryQuotesTheProgramAsDesktopEntriesDo)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/zeltoworks", R"(Exec="/usr/bin/zeltoworks")"},
        {"/home/a b/zeltoworks", R"(Exec="/home/a b/zeltoworks")"},
        {R"(/opt/$HOME/"q"/`x`)", R"(Exec="/opt/\\$HOME/\\"q\\"/\\`x\\`")"},
        {"/opt/100%f/zeltoworks", R"(Exec="/opt/100%%f/zeltoworks")"},
        {R"(/opt/back\slash)", R"(Exec="/opt/back\\\\slash")"},
        {"/opt/line\nbreak", R"(Exec="/opt/line\nbreak")"},
    };
    for (const auto &[path, exec] : cases) {
        const QStringList lines = QString::fromUtf8(AppLaunch::autostartEntry(QString::fromUtf8(path))).split(u'\n');
        EXPECT_EQ(lines.first(), "[Desktop Entry]");
        EXPECT_TRUE(lines.contains("Type=Application"));
        EXPECT_TRUE(lines.contains(QString::fromUtf8(exec))) << path << "\n" << lines.join(u'\n').toStdString();
    }
}

// The switch (and anything else that changes the key: an import, a reset) writes or removes the
// entry under XDG_CONFIG_HOME; a link planted at its place is never written through, and the
// user is told.
TEST(LaunchAtStartup, FollowsThePreferenceAndRefusesALink)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    Logger logger(dir.filePath(QStringLiteral("Logs")), false);
    ScriptedPrompter prompter;
    QObject context;
    const QString config = dir.filePath(QStringLiteral("config home"));
    const QString entry = AppLaunch::autostartEntryPath(config);
    EXPECT_EQ(entry, config + "/autostart/zeltoworks.desktop");
    AppLaunch::followLaunchAtStartup(&context, prefs, logger, prompter, entry, QStringLiteral("/usr/bin/zeltoworks"));

    prefs.setValue(QStringLiteral("launchAtStartup"), true);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(entry); }));
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), AppLaunch::autostartEntry(QStringLiteral("/usr/bin/zeltoworks")));
    written.close();
    prefs.remove(QStringLiteral("launchAtStartup")); // a reset: the default is off
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(entry); }));
    EXPECT_TRUE(prompter.questions().isEmpty());

    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, entry));
    prompter.answerAlert(0);
    prefs.setValue(QStringLiteral("launchAtStartup"), true);
    ASSERT_TRUE(waitUntil([&] { return !prompter.questions().isEmpty(); }));
    EXPECT_EQ(prompter.lastQuestion().title, "Launch at Startup");
    EXPECT_TRUE(prompter.lastQuestion().message.contains(entry)) << prompter.lastQuestion().message.toStdString();
    EXPECT_FALSE(QFile::exists(elsewhere)) << "the write went through the link";
}

} // namespace
