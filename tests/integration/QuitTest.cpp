// The application as a program: quitting while a worker is stuck.
#include <support/GitRepoFixture.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

namespace {

QByteArray logsIn(const QString &folder)
{
    QByteArray all;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files))
        all += TestFiles::read(entry.filePath(), {});
    return all;
}

} // namespace

TEST(Quitting, NeverWaitsForAWorkerThatIsStuck)
{
    const QString program = QStringLiteral(ZW_BINARY_DIR "/zeltoworks-screenshot");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");

    // A session bus that takes connections and never answers holds every key-store lookup,
    // as a locked keyring does while its prompt is open.
    QTemporaryDir home;
    QLocalServer bus;
    ASSERT_TRUE(bus.listen(home.filePath("bus")));

    // A returning user, so no first-start question stands between the window and the quit.
    const QString config = home.filePath("config");
    QDir().mkpath(config + "/ZeltoWorks");
    QFile prefs(config + "/ZeltoWorks/preferences.json");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"OperationMode": "Code Mode"})");
    prefs.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.fullServerName());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    app.start(program, {repo.path(), "--screenshot-action=quit"});
    ASSERT_TRUE(app.waitForStarted(10000));
    const bool ended = app.waitForFinished(20000);
    const qint64 took = clock.elapsed();
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the application did not end: " << app.readAll().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_LT(took, 15000);
    // The proof that a worker was still stuck when the window closed.
    EXPECT_TRUE(logsIn(home.filePath("data/ZeltoWorks/Logs")).contains("Quitting while background work is still running"));
}
