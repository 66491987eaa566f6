/*
 * Runs the execution engine against a scripted transport and a fake clock, with real files in a
 * temporary repository. A run loads the spec, sends it, writes the file blocks of each reply, adds
 * a nudge and sends again until a reply says the task is complete, a limit or failure stops it, or
 * it is cancelled. FakeTransport records requests and plays replies from the event loop; SpecRun
 * ties it to an engine and collects the finished signal. The tests read the outcome, the log, the
 * recorded requests and the disk, which must agree.
 */
#include "support/FakeClock.h"

#include <Execution/SpecExecutionEngine.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

using OutcomeKind = SpecExecutionEngine::Outcome::Kind;
using LogType = ExecutionLogEntry::LogType;

namespace {

// Answers each request with the next scripted reply, from the event loop. With `hold` set it
// keeps the request until the test calls release(), so a test can act while one is in flight.
class FakeTransport : public ExecutionTransport {
public:
    // Replies are taken from the front, one per request that is not held, so the order here is the
    // order of the rounds.
    QList<ExecutionReply> script;
    // Holds a copy of each request, so a test can inspect the whole conversation after the run has
    // ended.
    QList<ExecutionRequest> requests;
    int holdAt = 0; ///< the request number (1-based) kept back until release()
    // Called from the event loop once a request is being held, which is the moment a test can act
    // on a request in flight.
    std::function<void()> onHeld;
    // The engine's callback for the held request; it is empty when nothing is held, so a test can
    // use it as a yes or no.
    std::function<void(const ExecutionReply &)> pending;
    int cancels = 0;

    void send(const ExecutionRequest &request, std::function<void(const ExecutionReply &)> done) override
    {
        requests.append(request);
        // The request was appended just before, so its number is the list's size and the first one
        // is 1. The default of 0 therefore holds nothing.
        if (requests.size() == holdAt) {
            pending = std::move(done);
            // Posted instead of called directly, so send() has returned to the engine before the
            // test does anything to it.
            if (onHeld)
                QTimer::singleShot(0, onHeld);
            return;
        }
        // An empty script answers with an error, so a run that sends more than the test planned
        // ends as a failure instead of hanging until the timeout.
        const ExecutionReply reply = script.isEmpty() ? ExecutionReply{std::nullopt, 0, 0, QStringLiteral("no reply scripted")}
                                                      : script.takeFirst();
        // The reply comes on a later turn of the event loop, as a network reply would, so the
        // engine is not entered again from inside its own send().
        QTimer::singleShot(0, [done = std::move(done), reply] { done(reply); });
    }
    // Drops only a held request. A scripted reply already posted by send() is not withdrawn and
    // still arrives.
    void cancel() override
    {
        ++cancels;
        pending = nullptr;
    }
    void release()
    {
        auto done = std::move(pending);
        pending = nullptr;
        done(script.takeFirst());
    }
};

// Gives a successful reply, one with text and an empty error. The default counts of 10 and 5 make
// token totals easy to work out by hand.
ExecutionReply text(const QString &t, qint64 in = 10, qint64 out = 5)
{
    return {t, in, out, QString()};
}

// One repository with one spec, and an engine wired to the fakes. Member order matters: the engine
// keeps using the transport, the clock and the model counter, and the signal spy needs the engine,
// so each is built after what it depends on and destroyed before it.
struct SpecRun {
    QTemporaryDir dir;
    QString repo = dir.filePath(QStringLiteral("repo"));
    QString spec;
    FakeTransport transport;
    FakeClock clock;
    int modelCalls = 0;
    // The model name is a function, not a fixed string, and the counter gives each call another
    // name: model-1, model-2 and so on. Requests thereby show when the engine asked.
    SpecExecutionEngine engine{transport, clock, [this] { return QStringLiteral("model-%1").arg(++modelCalls); }};
    QSignalSpy finished{&engine, &SpecExecutionEngine::finished};

    SpecRun()
    {
        // mkpath also creates the repository folder itself. The file is flushed and closed when
        // the constructor returns, before a test can start the engine.
        QDir().mkpath(repo + QStringLiteral("/specs"));
        spec = repo + QStringLiteral("/specs/1-user-spec-x.md");
        QFile file(spec);
        file.open(QIODevice::WriteOnly);
        file.write("# Build it\n");
    }
    SpecExecutionEngine::Outcome waitForEnd()
    {
        // A run may already have ended inside start(), as a refused spec can. wait() only reports
        // a signal that arrives while it waits, so the recorded ones are looked at first.
        if (finished.isEmpty() && !finished.wait(5000))
            return {OutcomeKind::failed, QStringLiteral("timed out")};
        // Taking the signal out empties the spy, so a second start() on the same engine gets its
        // own outcome and not the previous one.
        return finished.takeFirst().at(0).value<SpecExecutionEngine::Outcome>();
    }
    QList<LogType> logTypes() const
    {
        QList<LogType> types;
        for (const ExecutionLogEntry &e : engine.executionLog())
            types.append(e.type);
        return types;
    }
};

} // namespace

TEST(SpecExecutionEngine, RunsRoundsWritesFilesAndStopsAtCompletion)
{
    SpecRun run;
    // Round 2 holds three blocks, the middle one pointing outside the repository; round 3 writes
    // nothing; round 4 carries the completion words and its own token counts.
    run.transport.script = {
        text(QStringLiteral("Plan: one file.")),
        text(QStringLiteral("```file:src/a.txt\nhello\n```\n```file:../escape.txt\nx\n```\n```file:b.txt\nb\n```")),
        text(QStringLiteral("Nothing more to write.")),
        text(QStringLiteral("All done. TASK COMPLETE"), 7, 3),
    };
    run.engine.start(run.spec, run.repo);
    EXPECT_TRUE(run.engine.isExecuting());
    const auto outcome = run.waitForEnd();
    EXPECT_EQ(outcome.kind, OutcomeKind::completed) << qPrintable(outcome.error);
    EXPECT_FALSE(run.engine.isExecuting());

    // The line feed before the closing fence belongs to the file, so the content is hello with its
    // line end.
    EXPECT_EQ(TestFiles::read(run.repo + QStringLiteral("/src/a.txt")), QByteArray("hello\n"));
    // The repository is the folder repo inside the temporary folder, so ../escape.txt would land
    // right here beside it.
    EXPECT_FALSE(QFile::exists(run.dir.filePath(QStringLiteral("escape.txt"))));
    EXPECT_EQ(run.engine.roundTrips(), 4);
    // Three replies of 10 and one of 7 make 37 in; three of 5 and one of 3 make 18 out.
    EXPECT_EQ(run.engine.inputTokens(), 37);
    EXPECT_EQ(run.engine.outputTokens(), 18);
    // src/a.txt and b.txt. The refused path is not listed, and refusing it does not stop the
    // blocks after it.
    EXPECT_EQ(run.engine.modifiedFiles().size(), 2);
    EXPECT_EQ(run.engine.progress(), QStringLiteral("Execution completed successfully"));

    // The repository path is the one given, and each round asks for the model anew.
    ASSERT_EQ(run.transport.requests.size(), 4);
    EXPECT_TRUE(run.transport.requests[0].system.contains(QStringLiteral("Repository path: ") + run.repo + '\n'));
    EXPECT_EQ(run.transport.requests[0].model, QStringLiteral("model-1"));
    EXPECT_EQ(run.transport.requests[3].model, QStringLiteral("model-4"));
    EXPECT_EQ(run.transport.requests[0].maxTokens, 4000);
    EXPECT_TRUE(run.transport.requests[0].messages[0].content.contains(QStringLiteral("# Build it\n")));
    // Before any file: "proceed"; once one was written, every later nudge says so.
    EXPECT_EQ(run.transport.requests[1].messages.last().content,
              QStringLiteral("Please proceed with implementing the specification. What's the next step?"));
    // Round 3 wrote no file, yet the fourth request still carries this text, because the wording
    // depends on the run so far and not on the last reply.
    EXPECT_EQ(run.transport.requests[3].messages.last().content,
              QStringLiteral("I've noted the file changes. Please continue with the next steps in the implementation."));
    // The whole conversation is sent each time: the first prompt, then an assistant turn and a
    // nudge for each of the three answered rounds, so 1 + 3 * 2 = 7.
    EXPECT_EQ(run.transport.requests[3].messages.size(), 7);

    // Files are logged in the order of their blocks, after the response they came in. The warning
    // between two file operations is the refused path, which puts it at index 6 below.
    const QList<LogType> expected{LogType::info,          LogType::apiCall,       LogType::apiResponse,
                                  LogType::apiCall,       LogType::apiResponse,   LogType::fileOperation,
                                  LogType::warning,       LogType::fileOperation, LogType::apiCall,
                                  LogType::apiResponse,   LogType::apiCall,       LogType::apiResponse,
                                  LogType::success};
    EXPECT_EQ(run.logTypes(), expected);
    EXPECT_EQ(run.engine.executionLog().at(0).message, QStringLiteral("Loaded spec file: 1-user-spec-x.md"));
    EXPECT_EQ(run.engine.executionLog().at(2).details, QStringLiteral("Tokens: 10 in, 5 out"));
    EXPECT_EQ(run.engine.executionLog().at(6).message, QStringLiteral("Refused file: ../escape.txt"));
}

TEST(SpecExecutionEngine, StopsAfterTwentyFiveRepliesWithoutCompletion)
{
    SpecRun run;
    // Five more replies than the limit, so it is the limit that ends the run; a script that ran
    // dry would give a failure instead.
    for (int i = 0; i < 30; ++i)
        run.transport.script.append(text(QStringLiteral("still working")));
    run.engine.start(run.spec, run.repo);
    EXPECT_EQ(run.waitForEnd().kind, OutcomeKind::roundLimit);
    EXPECT_EQ(run.transport.requests.size(), 25);
    EXPECT_EQ(run.engine.roundTrips(), 25);
    EXPECT_FALSE(run.logTypes().contains(LogType::success));
}

// A server that never answers holds nobody: Cancel ends the request in flight and the run at
// once, and what the run wrote before stays listed for a revert.
TEST(SpecExecutionEngine, CancelEndsTheRequestInFlightAndTheRunAtOnce)
{
    SpecRun run;
    // The first reply writes a file and lets the run go on; the second request is held, so it
    // needs no scripted reply.
    run.transport.script = {text(QStringLiteral("```file:one.txt\n1\n```"))};
    run.transport.holdAt = 2;
    QEventLoop held;
    run.transport.onHeld = [&held] { held.quit(); };
    // Gives up after five seconds if the second request is not sent; the checks after the loop
    // then fail instead of the test hanging.
    QTimer::singleShot(5000, &held, &QEventLoop::quit);
    run.engine.start(run.spec, run.repo);
    held.exec();
    ASSERT_EQ(run.transport.requests.size(), 2);
    ASSERT_TRUE(run.transport.pending);

    run.engine.cancel();
    EXPECT_EQ(run.transport.cancels, 1);
    EXPECT_FALSE(run.transport.pending) << "the request in flight goes on";
    EXPECT_FALSE(run.engine.isExecuting());
    // No event loop has run since cancel(), so the end must have been signalled from within that
    // call.
    ASSERT_EQ(run.finished.size(), 1);
    EXPECT_EQ(run.finished.takeFirst().at(0).value<SpecExecutionEngine::Outcome>().kind, OutcomeKind::cancelled);
    // Counts answered requests: two were sent, but only the first got its reply.
    EXPECT_EQ(run.engine.roundTrips(), 1);
    EXPECT_EQ(run.engine.modifiedFiles().size(), 1);
    EXPECT_TRUE(QFile::exists(run.repo + QStringLiteral("/one.txt")));
    EXPECT_EQ(run.engine.executionLog().constLast().message, QStringLiteral("Execution cancelled"));
    // Nothing follows the cancel: no request, no second end.
    QCoreApplication::processEvents();
    // One turn of the event loop gives anything still posted its chance to run before the counts
    // are checked again.
    EXPECT_EQ(run.transport.requests.size(), 2);
    EXPECT_TRUE(run.finished.isEmpty());
}

// A reply with no text cannot be answered (the API refuses an empty assistant turn): the run
// ends at that round as a failure that names it, and sends nothing more.
TEST(SpecExecutionEngine, AnEmptyReplyEndsTheRunAsAFailureNamingItsRound)
{
    // No content, an empty string and white space alone are three ways to have nothing to answer.
    // The last case has a good first round, so the round in the error must be counted and not
    // fixed at 1.
    const struct {
        const char *name;
        QList<ExecutionReply> script;
        int round;
    } cases[] = {
        {"no content in round 1", {ExecutionReply{std::nullopt, 3, 0, QString()}}, 1},
        {"empty text in round 1", {text(QString())}, 1},
        {"white space in round 2", {text(QStringLiteral("Plan.")), text(QStringLiteral(" \n\t"))}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SpecRun run;
        run.transport.script = c.script;
        // Replies that would complete the run follow the empty one, so an engine that carried on
        // would end as completed and fail the check on the kind.
        for (int i = 0; i < 5; ++i)
            run.transport.script.append(text(QStringLiteral("Task complete")));
        run.engine.start(run.spec, run.repo);
        const SpecExecutionEngine::Outcome outcome = run.waitForEnd();
        EXPECT_EQ(outcome.kind, OutcomeKind::failed);
        EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("The reply of round %1 was empty").arg(c.round)))
            << outcome.error.toStdString();
        EXPECT_EQ(run.transport.requests.size(), c.round);
        // The empty reply still counts as a round trip, since the server did answer.
        EXPECT_EQ(run.engine.roundTrips(), c.round);
    }
}

TEST(SpecExecutionEngine, AFailureMidRunKeepsWhatWasWrittenAndRevertPutsItBack)
{
    SpecRun run;
    // One file exists before the run and the other does not, because revert has two different
    // jobs: put old content back, and remove what is new.
    QFile existing(run.repo + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("before\n");
    existing.close();
    // The second entry has no text but an error, which is how the transport reports a failed
    // request.
    run.transport.script = {text(QStringLiteral("```file:notes.txt\nafter\n```\n```file:lib/new.c\nint x;\n```")),
                            {std::nullopt, 0, 0, QStringLiteral("Rate limit exceeded")}};
    run.engine.start(run.spec, run.repo);
    const auto outcome = run.waitForEnd();
    EXPECT_EQ(outcome.kind, OutcomeKind::failed);
    EXPECT_EQ(outcome.error, QStringLiteral("Rate limit exceeded"));
    EXPECT_EQ(run.engine.modifiedFiles().size(), 2);
    EXPECT_EQ(TestFiles::read(run.repo + QStringLiteral("/notes.txt")), QByteArray("after\n"));

    // The log tells a file the run made from one it changed.
    QStringList fileLines;
    for (const ExecutionLogEntry &e : run.engine.executionLog()) {
        if (e.type == LogType::fileOperation)
            fileLines.append(e.message);
    }
    EXPECT_EQ(fileLines, (QStringList{QStringLiteral("Modified file: notes.txt"), QStringLiteral("Created file: lib/new.c")}));

    // Listens before revert() is called. The wait below needs the signal to arrive from the event
    // loop after revert() has returned.
    QSignalSpy reverted(&run.engine, &SpecExecutionEngine::revertFinished);
    run.engine.revert();
    ASSERT_TRUE(reverted.wait(5000));
    EXPECT_TRUE(reverted.first().at(0).value<ExecutionWorkspace::RevertReport>().complete());
    EXPECT_EQ(TestFiles::read(run.repo + QStringLiteral("/notes.txt")), QByteArray("before\n"));
    // The folder lib was created for new.c, so it must go along with the file.
    EXPECT_FALSE(QFileInfo::exists(run.repo + QStringLiteral("/lib")));
    EXPECT_TRUE(run.engine.modifiedFiles().isEmpty());
    EXPECT_EQ(run.engine.executionLog().last().message, QStringLiteral("All changes reverted"));
    // The 2 counts both kinds: notes.txt with its old content back and lib/new.c removed.
    EXPECT_EQ(run.engine.executionLog().last().details, QStringLiteral("Restored 2 files"));
}

TEST(SpecExecutionEngine, ASpecThatCannotBeReadFailsBeforeAnyRequest)
{
    SpecRun run;
    QFile spec(run.spec);
    ASSERT_TRUE(spec.open(QIODevice::WriteOnly));
    // Byte E9 starts a three-byte sequence in UTF-8, but a line feed follows, so the text cannot
    // be decoded. Opening for writing has already cleared the valid spec.
    spec.write("caf\xe9\n");
    spec.close();
    run.engine.start(run.spec, run.repo);
    const auto outcome = run.waitForEnd();
    EXPECT_EQ(outcome.kind, OutcomeKind::failed);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("not UTF-8"))) << qPrintable(outcome.error);
    EXPECT_TRUE(run.transport.requests.isEmpty());

    // The same engine is started again after a failure, so a failed run must leave it ready for
    // the next one.
    run.engine.start(run.repo + QStringLiteral("/missing.md"), run.repo);
    EXPECT_EQ(run.waitForEnd().kind, OutcomeKind::failed);

    // A spec that is a link, or that lies outside the repository, is never read or sent.
    QTemporaryDir outside;
    const QString secret = TestFiles::write(outside.filePath(QStringLiteral("id_rsa")), "PRIVATE KEY\n");
    ASSERT_TRUE(QFile::link(secret, run.repo + QStringLiteral("/specs/leak.md")));
    // Here the folder is the link and id_rsa inside it is an ordinary file. Checking only the last
    // part of the path would miss it, hence the other reason expected below.
    ASSERT_TRUE(QFile::link(outside.path(), run.repo + QStringLiteral("/keys")));
    const std::pair<QString, QString> refused[] = {
        {run.repo + QStringLiteral("/specs/leak.md"), QStringLiteral("is a symbolic link")},
        {run.repo + QStringLiteral("/keys/id_rsa"), QStringLiteral("outside")},
    };
    for (const auto &[spec, reason] : refused) {
        run.engine.start(spec, run.repo);
        const auto outcome = run.waitForEnd();
        EXPECT_EQ(outcome.kind, OutcomeKind::failed);
        EXPECT_TRUE(outcome.error.contains(reason)) << qPrintable(outcome.error);
    }
    // Covers all four starts of this test, since the transport keeps its requests from one run to
    // the next.
    EXPECT_TRUE(run.transport.requests.isEmpty());
}

TEST(SpecExecutionEngine, AReplyBeyondTheRunsCapsIsRefusedBeforeAnythingOfItIsWritten)
{
    // Builds count file blocks named from f/from.txt upwards. The line feed before the closing
    // fence counts as content, so size - 1 letters give exactly size bytes; size 1 is a file
    // holding just a line feed.
    const auto blocks = [](int from, int count, qsizetype size) {
        QString reply;
        for (int i = from; i < from + count; ++i)
            reply += QStringLiteral("```file:f/%1.txt\n").arg(i) + QString(size - 1, u'x') + QStringLiteral("\n```\n");
        return reply;
    };
    struct Case {
        const char *name;
        bool defaultCaps; ///< otherwise 5 files and 100 bytes
        QList<QString> replies;
        int written;      ///< files on disk at the end
        QString refusal;  ///< the start of the run's error; empty: the run completes
    };
    // Both caps add up over the run. 3 + 2 files reach 5 and pass; 3 + 3 would make 6, so the
    // second reply is refused whole and the first three files stay. Likewise 2 * 50 bytes fill the
    // 100, and one byte more is refused. Writing four files twice costs 80 bytes but only 4 files.
    const Case cases[] = {
        {"as many files as a run may write", false, {blocks(0, 3, 10), blocks(3, 2, 10) + "Task complete"}, 5, {}},
        {"one file more, in the second reply", false, {blocks(0, 3, 10), blocks(3, 3, 10)}, 3,
         QStringLiteral("The reply would bring the files this run writes to 6; a run writes at most 5.")},
        // Files written again count once, bytes each time.
        {"the same files again", false, {blocks(0, 4, 10), blocks(0, 4, 10) + "Task complete"}, 4, {}},
        {"as many bytes as a run may write", false, {blocks(0, 2, 50), "Task complete"}, 2, {}},
        {"one byte more", false, {blocks(0, 2, 50), blocks(2, 1, 1)}, 2,
         QStringLiteral("The reply would bring what this run writes to 101 bytes; a run writes at most 100 bytes.")},
        {"one reply of twenty thousand files", true, {blocks(0, 20'000, 1)}, 0,
         QStringLiteral("The reply would bring the files this run writes to 20000; a run writes at most 500.")},
        {"one reply of forty megabytes", true, {blocks(0, 1, 40 * 1024 * 1024)}, 0,
         QStringLiteral("The reply would bring what this run writes to 40 MB; a run writes at most 32 MB.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpecRun run;
        if (!c.defaultCaps)
            run.engine.setCaps(5, 100);
        for (const QString &reply : c.replies)
            run.transport.script.append(text(reply));
        run.engine.start(run.spec, run.repo);
        const auto outcome = run.waitForEnd();
        EXPECT_EQ(outcome.kind, c.refusal.isEmpty() ? OutcomeKind::completed : OutcomeKind::failed) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.startsWith(c.refusal)) << outcome.error.toStdString();
        // Counts what is really on disk; a refused first reply leaves no folder f, which lists as
        // 0. The next check holds the engine's own list to the same number, because revert works
        // from what the run recorded.
        EXPECT_EQ(QDir(run.repo + QStringLiteral("/f")).entryList(QDir::Files).size(), c.written);
        EXPECT_EQ(run.engine.modifiedFiles().size(), c.written);
    }
}
