#include "Services/AppLaunch.h"
#include "Services/AppTheme.h"
#include "Services/Logger.h"
#include "Services/Preferences.h"


#include <QCoreApplication>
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

} // namespace
