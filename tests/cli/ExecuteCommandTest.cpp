/*
 * Runs the execute command through ZeltoRun against a scripted HTTP server and checks the exit
 * code, both output streams, the files in a temporary repository and the requests the server
 * received. The fixture builds that repository with a spec inside; a test queues the model's
 * replies first, then starts the run, which sends one request per round trip. Replies carry files
 * as fenced blocks whose info string is file: and a path, and a reply saying the task is complete
 * ends the run.
 */
#include "support/FakeMessages.h"
#include "ZeltoRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ExecuteCommand : public ::testing::Test {
protected:
    QTemporaryDir home;
    QTemporaryDir work;
    // The initializers build on each other, and members are initialized in declaration order, so
    // work must stay above repo and repo above spec.
    QString repo = work.filePath(QStringLiteral("repo"));
    QString spec = repo + QStringLiteral("/specs/1-user-spec-login.md");
    FakeHttpServer server;

    void SetUp() override
    {
        // An empty .git directory is enough for repo to count as the repository: the first test
        // expects this path in the system prompt, although the spec lies one level down.
        QDir().mkpath(repo + QStringLiteral("/.git"));
        QDir().mkpath(repo + QStringLiteral("/specs"));
        QFile file(spec);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The data reaches the disk at the latest when file is destroyed at the end of SetUp,
        // before a test starts a run.
        file.write("# Login\nBuild a login page.\n");
    }
    ZeltoRun run(const QStringList &args) const
    {
        QProcessEnvironment env = ZeltoRun::environment(home.path(), &server);
        env.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("test-key"));
        return ZeltoRun::run(args, env);
    }
    // A file that cannot be opened reads as "<missing>", so a failed comparison tells it from an
    // empty one.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST_F(ExecuteCommand, WritesOnlyInsideTheSpecsRepositoryAndSucceedsOnCompletion)
{
    // A committed link into the git directory, which git checks out without complaint.
    ASSERT_TRUE(QFile::link(QStringLiteral(".git"), repo + QStringLiteral("/notes")));
    // Of the four blocks just the first may be written. The second climbs out of the repository,
    // the third names .git directly, and the fourth goes through the notes link, so notes/config
    // would really be .git/config.
    server.enqueue(FakeMessages::stream(QStringLiteral(
        "Plan.\n```file:src/login.js\nexport const login = 1;\n```\n```file:../outside.txt\nx\n```\n"
        "```file:.git/hooks/post-checkout\nrm -rf ~\n```\n```file:notes/config\n[core]\n\tfsmonitor = touch pwned\n```")));
    server.enqueue(FakeMessages::stream(QStringLiteral("Task complete.")));
    const ZeltoRun r = run({QStringLiteral("execute"), spec, QStringLiteral("--provider"), QStringLiteral("anthropic"),
                            QStringLiteral("--optimize-context")});
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    EXPECT_EQ(readAll(repo + QStringLiteral("/src/login.js")), QByteArray("export const login = 1;\n"));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("outside.txt"))));
    EXPECT_FALSE(QFile::exists(repo + QStringLiteral("/.git/hooks/post-checkout")));
    EXPECT_FALSE(QFile::exists(repo + QStringLiteral("/.git/config")));
    const QString out = QString::fromUtf8(r.standardOutput);
    EXPECT_TRUE(out.contains(QStringLiteral("Created file: src/login.js"))) << r.standardOutput.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Files written: 1\n  src/login.js"))) << r.standardOutput.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Execution completed after 2 round trips")))
        << r.standardOutput.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.standardOutput + r.standardError).contains(QStringLiteral("Refused file: ../outside.txt")));
    EXPECT_TRUE(QString::fromUtf8(r.standardOutput + r.standardError).contains(QStringLiteral("Refused file: notes/config")));

    ASSERT_EQ(server.requests().size(), 2);
    const QJsonObject first = FakeMessages::body(server.requests().at(0));
    EXPECT_TRUE(first.value(QStringLiteral("system")).toString().contains(QStringLiteral("Repository path: ") + repo));
    EXPECT_EQ(first.value(QStringLiteral("max_tokens")).toInt(), 4000);
    EXPECT_TRUE(first.value(QStringLiteral("messages")).toArray().at(0)[QStringLiteral("content")].toString().contains(
        QStringLiteral("Build a login page.")));
}

TEST_F(ExecuteCommand, TheNamesOfTheFilesWrittenShowTheirControls)
{
    // U+202E would show "src/\u202esj.nigol" as "src/login.js" and turn the rest of its line.
    server.enqueue(FakeMessages::stream(QStringLiteral("```file:src/\u202esj.nigol\nx\n```")));
    server.enqueue(FakeMessages::stream(QStringLiteral("Task complete.")));
    const ZeltoRun r = run({QStringLiteral("execute"), spec, QStringLiteral("--provider"), QStringLiteral("anthropic")});
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    // On disk the name keeps the real character; it is escaped for display only.
    EXPECT_EQ(readAll(repo + QStringLiteral("/src/\u202esj.nigol")), QByteArray("x\n"));
    const QString out = QString::fromUtf8(r.standardOutput);
    EXPECT_TRUE(out.contains(QStringLiteral("Files written: 1\n  src/\\u202esj.nigol\n"))) << r.standardOutput.toStdString();
    EXPECT_FALSE(out.contains(QChar(0x202e))) << r.standardOutput.toStdString();
}

TEST_F(ExecuteCommand, ExitCodes)
{
    struct Case {
        const char *name;
        QList<FakeHttpServer::Reply> replies;
        QStringList args;
        int exitCode;
        QString error;
        // Counts requests actually sent, which may be fewer than the replies queued: the
        // empty-reply case queues three and must use one.
        int requests;
    };
    // One reply that writes a file plus 24 that neither write nor finish make 25, the limit the
    // error names; even written work does not make the run a success.
    QList<FakeHttpServer::Reply> neverDone{FakeMessages::stream(QStringLiteral("```file:b.txt\nb\n```"))};
    while (neverDone.size() < 25)
        neverDone.append(FakeMessages::stream(QStringLiteral("Still working on it.")));
    const Case cases[] = {
        {"a run stopped at its limit is no completion", neverDone, {QStringLiteral("execute"), spec}, 1,
         QStringLiteral("Error: Execution stopped at its limit of 25 round trips without a reply declaring the task "
                        "complete"),
         25},
        {"an empty reply ends the run at its round",
         {FakeMessages::stream(QString()), FakeMessages::stream(QString()), FakeMessages::stream(QString())},
         {QStringLiteral("execute"), spec}, 1, QStringLiteral("Error: The reply of round 1 was empty"), 1},
        {"a failure after a written file",
         {FakeMessages::stream(QStringLiteral("```file:a.txt\na\n```")),
          FakeHttpServer::json(500, R"({"type":"error","error":{"type":"api_error","message":"boom"}})")},
         {QStringLiteral("execute"), spec}, 1, QStringLiteral("Error: "), 2},
        {"an unsupported provider fails before any request",
         {},
         {QStringLiteral("execute"), spec, QStringLiteral("--provider"), QStringLiteral("openai")}, 64,
         QStringLiteral("Error: The provider 'openai' is not supported by zelto execute"), 0},
        {"a missing spec", {}, {QStringLiteral("execute"), repo + QStringLiteral("/specs/none.md")}, 1,
         QStringLiteral("Error: Spec file not found: "), 0},
        {"a named pipe", {}, {QStringLiteral("execute"), repo + QStringLiteral("/specs/fifo1")}, 1,
         QStringLiteral("Error: Spec file is not a regular file: "), 0},
        {"a folder", {}, {QStringLiteral("execute"), repo + QStringLiteral("/specs")}, 1,
         QStringLiteral("Error: Spec file is not a regular file: "), 0},
    };
    // The pipe has no writer, and opening one for reading would normally block, so the run must
    // look at the file type before it opens the spec.
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo + QStringLiteral("/specs/fifo1")).constData(), 0600), 0);
    for (const Case &c : cases) {
        // A server of its own for each case keeps leftover replies and the request count of one
        // case out of the next. The repository is shared, so a.txt from the third case is still
        // there after the loop.
        FakeHttpServer fresh;
        for (const FakeHttpServer::Reply &reply : c.replies)
            fresh.enqueue(reply);
        QProcessEnvironment env = ZeltoRun::environment(home.path(), &fresh);
        env.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("test-key"));
        const ZeltoRun r = ZeltoRun::run(c.args, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.standardError.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.standardError).startsWith(c.error)) << c.name << ": " << r.standardError.toStdString();
        EXPECT_EQ(fresh.requests().size(), c.requests) << c.name;
        // The limit message itself says complete, so the search is for completed, the word the
        // success line uses.
        EXPECT_FALSE(QString::fromUtf8(r.standardOutput + r.standardError).contains(QStringLiteral("completed")))
            << c.name << ": " << r.standardOutput.toStdString();
    }
    // The failed run still said what it had written.
    EXPECT_EQ(readAll(repo + QStringLiteral("/a.txt")), QByteArray("a\n"));
}
