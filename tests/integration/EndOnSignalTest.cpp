// The application as a program: the signals a session ends programs with keep what was typed.
#include <support/GitRepoFixture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct SignalCase {
    int signal;
    const char *name;
};

class EndOnSignal : public ::testing::TestWithParam<SignalCase> {};

// The environment of an application whose home, settings and data are in `home`, past the first
// start's questions.
QProcessEnvironment applicationAt(const QTemporaryDir &home)
{
    const QString config = home.filePath("config");
    QDir().mkpath(config + "/ZeltoWorks");
    TestFiles::write(config + "/ZeltoWorks/preferences.json", R"({"OperationMode": "Code Mode"})");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // No session bus: no key store or notification service stands between the window and the end.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    return env;
}

// Whether a process started by `ancestor` (at any depth) waits in an open of a FIFO for the
// other end, as the kernel says of it.
bool descendantWaitsForAFifo(pid_t ancestor)
{
    QHash<pid_t, pid_t> parents;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray stat = TestFiles::read("/proc/" + entry + "/stat", {});
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, pid_t(fields.at(1).toInt()));
    }
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        pid_t up = it.value();
        for (int depth = 0; depth < 16 && up > 1 && up != ancestor; ++depth)
            up = parents.value(up, 0);
        if (up == ancestor
            && TestFiles::read("/proc/" + QString::number(it.key()) + "/wchan", {}).trimmed() == "wait_for_partner")
            return true;
    }
    return false;
}

// The log of the application at `home` once its lines hold `words` `times` times in all (the
// runs before included), while `app` runs; empty when the program ended first.
QByteArray logOnceItSays(const QTemporaryDir &home, const QProcess &app, const char *words, int times = 1)
{
    const QString logs = home.filePath("data/ZeltoWorks/Logs");
    QByteArray said;
    const bool ended = QTest::qWaitFor(
        [&] {
            QByteArray all;
            for (const QFileInfo &log : QDir(logs).entryInfoList(QDir::Files))
                all += TestFiles::read(log.filePath());
            if (all.count(words) >= times)
                said = all;
            return !said.isEmpty() || app.state() == QProcess::NotRunning;
        },
        60000);
    return ended ? said : QByteArray();
}

// Ends `app` as a session does (SIGTERM), killed when it does not go.
void endProgram(QProcess &app)
{
    ::kill(pid_t(app.processId()), SIGTERM);
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

// Whether this kernel says of a process that waits in an open of a FIFO where it waits: a
// thread of the test waits so, until the test opens the other end.
bool kernelSaysWhereAnOpenWaits()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("probe"));
    if (::mkfifo(fifo.constData(), 0600) != 0)
        return false;
    std::atomic<pid_t> waiter{0};
    std::thread opener([&] {
        waiter = pid_t(::gettid());
        const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    const bool said = QTest::qWaitFor(
        [&] {
            return waiter != 0
                && TestFiles::read(QStringLiteral("/proc/self/task/%1/wchan").arg(waiter.load()), {}).trimmed()
                == "wait_for_partner";
        },
        5000);
    const int writer = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    opener.join();
    return said;
}

} // namespace

// Edits to a read-only file are never written there without a question, and nobody is left to
// ask: a logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) ends the program
// normally with the edits in a private recovery file, the file itself untouched.
TEST_P(EndOnSignal, EditsAReadOnlyFileCannotTakeAreKeptForTheNextStart)
{
    const QString program = QStringLiteral(ZW_BINARY_DIR "/zeltoworks-screenshot");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    GitRepoFixture repo;
    repo.write("notes.txt", "first line\n");
    repo.commitAll("first");
    const QString notes = QDir(repo.path()).filePath("notes.txt");
    ASSERT_TRUE(QFile::setPermissions(notes, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    QTemporaryDir home;
    QProcess app;
    app.setProcessEnvironment(applicationAt(home));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {repo.path(), "--screenshot-action=select=notes.txt,type=typed but not saved"});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray output;
    const bool typed = QTest::qWaitFor(
        [&] {
            output += app.readAll();
            return output.contains("typed into") || app.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(typed && output.contains("typed into")) << output.toStdString();

    ASSERT_EQ(::kill(pid_t(app.processId()), GetParam().signal), 0);
    const bool ended = app.waitForFinished(20000);
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running after " << GetParam().name;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.exitCode(), 0);

    EXPECT_EQ(TestFiles::read(notes), "first line\n");
    const QString recovery = home.filePath("data/ZeltoWorks/Recovery");
    const QFileInfoList kept = QDir(recovery).entryInfoList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << (output + app.readAll()).toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(kept.first().filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(recovery).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const QJsonObject entry = QJsonDocument::fromJson(TestFiles::read(kept.first().filePath())).object();
    EXPECT_EQ(entry.value("path").toString(), notes);
    EXPECT_EQ(entry.value("text").toString(), "first line\ntyped but not saved");
}

// The start's question about kept edits runs before the program's own event loop: a signal
// while it is open ends the program all the same, and the kept edits stay for the next start.
TEST(EndOnSignalAtStart, ASignalWhileTheStartAsksEndsTheProgramAndTheEditsStayKept)
{
    const QString program = QStringLiteral(ZW_BINARY_DIR "/zeltoworks-screenshot");
    QTemporaryDir home;
    const QProcessEnvironment env = applicationAt(home);
    const QString recovery = home.filePath("data/ZeltoWorks/Recovery");
    QDir().mkpath(recovery);
    const QString kept = TestFiles::write(recovery + "/kept.json",
                                          R"({"path": "/nowhere/notes.txt", "workingTree": "", "text": "typed"})");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const bool asking = !logOnceItSays(home, app, "Asking whether to restore kept edits").isEmpty();
    ASSERT_TRUE(asking && app.state() == QProcess::Running) << app.readAll().toStdString();

    ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
    const bool ended = app.waitForFinished(20000);
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "still running after SIGTERM during the question";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(kept));
}

// A kill nobody can catch (kill -9, a crash, a power cut) loses seconds at most: the edits were
// written to the recovery folder as they were typed, and the next start offers them back.
TEST(EndOnKill, EditsTypedBeforeAKillAreOfferedAtTheNextStart)
{
    const QString program = QStringLiteral(ZW_BINARY_DIR "/zeltoworks-screenshot");
    GitRepoFixture repo;
    repo.write("notes.txt", "first line\n");
    repo.commitAll("first");
    const QString notes = QDir(repo.path()).filePath("notes.txt");
    ASSERT_TRUE(QFile::setPermissions(notes, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    QTemporaryDir home;
    const QString recovery = home.filePath("data/ZeltoWorks/Recovery");
    QProcess app;
    app.setProcessEnvironment(applicationAt(home));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {repo.path(), "--screenshot-action=select=notes.txt,type=typed before the kill"});
    ASSERT_TRUE(app.waitForStarted(10000));
    QFileInfoList kept;
    const bool written = QTest::qWaitFor(
        [&] {
            kept = QDir(recovery).entryInfoList({"*.json"}, QDir::Files);
            return !kept.isEmpty() || app.state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(written && !kept.isEmpty()) << app.readAll().toStdString();
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGKILL), 0);
    ASSERT_TRUE(app.waitForFinished(20000));
    const QJsonObject entry = QJsonDocument::fromJson(TestFiles::read(kept.first().filePath())).object();
    EXPECT_EQ(entry.value("path").toString(), notes);
    EXPECT_EQ(entry.value("text").toString(), "first line\ntyped before the kill");

    QProcess next;
    next.setProcessEnvironment(applicationAt(home));
    next.setProcessChannelMode(QProcess::MergedChannels);
    next.start(program, {});
    ASSERT_TRUE(next.waitForStarted(10000));
    const QByteArray asked = logOnceItSays(home, next, "Asking whether to restore kept edits");
    EXPECT_TRUE(asked.contains(QFile::encodeName(notes))) << next.readAll().toStdString();
    endProgram(next);
    EXPECT_EQ(TestFiles::read(notes), "first line\n");
}

struct CutShortCase {
    const char *name;
    const char *action; ///< the window's step that moves the tree
    int signal;         ///< what ends the program while git writes, and the next while it asks
};

class SwitchCutShort : public ::testing::TestWithParam<CutShortCase> {};

// A kill -9 in the middle of a branch switch, or of a local branch made to follow a remote one,
// leaves HEAD where it was and some files holding the other branch's content; so does a SIGTERM
// (a logout), which stops git half way too. The next start names the switch that did not finish
// and lists exactly those files, so they are never taken for the user's edits; a start ended the
// same way while it asks leaves the question to the one after. Git is held half way by the object
// it reads next: a FIFO in its place, whose open waits for a writer until the test has ended the
// program.
TEST_P(SwitchCutShort, IsNamedAtEachNextStartWithTheFilesItHalfWroteUntilAnswered)
{
    if (!kernelSaysWhereAnOpenWaits())
        GTEST_SKIP() << "this kernel does not say where a process waits (/proc/PID/wchan)";
    const CutShortCase &param = GetParam();
    const QString program = QStringLiteral(ZW_BINARY_DIR "/zeltoworks-screenshot");
    GitRepoFixture repo;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
        repo.write(name, QByteArray("main ") + name + "\n");
    repo.commitAll("main");
    repo.git({"switch", "-q", "-c", "target"});
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
        repo.write(name, QByteArray("target ") + name + "\n");
    repo.commitAll("target");
    repo.git({"switch", "-q", "main"});
    const bool tracking = QByteArray(param.action).startsWith("track-branch");
    if (tracking) {
        // Only the remote has the branch; nothing reaches it, a switch reads what was fetched.
        repo.git({"remote", "add", "origin", "https://example.invalid/repository.git"});
        repo.git({"update-ref", "refs/remotes/origin/target", "target"});
        repo.git({"branch", "-q", "-D", "target"});
    }
    const QByteArray blob = repo.git({"rev-parse", tracking ? "origin/target:d.txt" : "target:d.txt"}).out.trimmed();
    const QString object = repo.absolutePath(".git/objects/" + QString::fromLatin1(blob.left(2)) + "/"
                                             + QString::fromLatin1(blob.mid(2)));
    const QByteArray stored = TestFiles::read(object);
    ASSERT_FALSE(stored.isEmpty()) << object.toStdString();
    ASSERT_TRUE(QFile::setPermissions(object, QFile::ReadOwner | QFile::WriteOwner) && QFile::remove(object));
    ASSERT_EQ(::mkfifo(QFile::encodeName(object).constData(), 0600), 0);

    QTemporaryDir home;
    QProcess app;
    app.setProcessEnvironment(applicationAt(home));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {repo.path(), QStringLiteral("--screenshot-action=") + param.action});
    ASSERT_TRUE(app.waitForStarted(10000));
    // Git waits for a writer in its open of the FIFO, and goes on waiting until the test opens
    // it: the end comes while git is half way, whatever the machine's speed.
    const bool waiting = QTest::qWaitFor(
        [&] { return descendantWaitsForAFifo(pid_t(app.processId())) || app.state() == QProcess::NotRunning; },
        60000);
    ASSERT_TRUE(waiting && app.state() == QProcess::Running) << app.readAll().toStdString();
    ASSERT_EQ(::kill(pid_t(app.processId()), param.signal), 0);
    const bool ended = app.waitForFinished(20000);
    if (!ended) {
        app.kill();
        app.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << app.readAll().toStdString();
    // A git still waiting (it ends with the program) reads nothing and fails.
    if (const int writer = ::open(QFile::encodeName(object).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
        ::close(writer);
    ASSERT_TRUE(QFile::remove(object));
    TestFiles::write(object, stored);

    EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}).out, "refs/heads/main\n");
    EXPECT_EQ(TestFiles::read(repo.absolutePath("a.txt")), "target a.txt\n");
    // The file git was writing holds neither side's version: it is half-written too.
    EXPECT_NE(TestFiles::read(repo.absolutePath("d.txt")), "main d.txt\n");
    const QList<const char *> halfWritten{"a.txt", "b.txt", "c.txt", "d.txt"};

    // Asked, and ended the same way while it asks; then asked again.
    for (const int times : {1, 2}) {
        QProcess next;
        next.setProcessEnvironment(applicationAt(home));
        next.setProcessChannelMode(QProcess::MergedChannels);
        next.start(program, {});
        ASSERT_TRUE(next.waitForStarted(10000));
        const QByteArray said = logOnceItSays(home, next, "the switch did not finish", times);
        if (times == 1) {
            ::kill(pid_t(next.processId()), param.signal);
            next.waitForFinished(20000);
        } else {
            endProgram(next);
        }
        ASSERT_FALSE(said.isEmpty()) << "start " << times << ": " << next.readAll().toStdString();
        const QByteArray question = said.mid(said.lastIndexOf("ZeltoWorks ended while switching"));
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
            EXPECT_EQ(question.contains(QByteArray("\u2022 ") + name), halfWritten.contains(name))
                << name << "\n" << question.toStdString();
    }
    // Asking changed nothing: the choice is the user's.
    EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}).out, "refs/heads/main\n");
    EXPECT_EQ(TestFiles::read(repo.absolutePath("e.txt")), "main e.txt\n");
}

INSTANTIATE_TEST_SUITE_P(Ends, SwitchCutShort,
                         ::testing::Values(CutShortCase{"SwitchKilled", "switch-branch=target", SIGKILL},
                                           CutShortCase{"SwitchEndedBySIGTERM", "switch-branch=target", SIGTERM},
                                           CutShortCase{"TrackKilled", "track-branch=origin/target", SIGKILL}),
                         [](const ::testing::TestParamInfo<CutShortCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(SessionSignals, EndOnSignal,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });
