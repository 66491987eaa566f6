// GoogleTest main that owns a Qt application object, so tests can use the event loop,
// QNetworkAccessManager, QProcess signals and fonts. Runs with the offscreen platform.
#include <Platform/HelperModes.h>

#include <QGuiApplication>
#include <QStandardPaths>
#include <optional>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Code under test starts this program in the roles it starts the application in.
    if (const std::optional<int> exitCode = HelperModes::run(argc, argv))
        return *exitCode;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Never touch the real user's config, data or keyring.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
