/*
 * Drives the execution sheet's model through whole runs, from start() over a fake HTTP server to
 * files on disk and the texts the sheet shows. A test queues server replies, builds a client, a
 * service over it and a sheet model over both, then starts the run and waits for it to end.
 * Replies carry fenced file blocks that the run writes below a temporary repository folder.
 * Discarding is checked by reading those files again. Objects are built in the order client,
 * service, model, and have to be destroyed in reverse.
 */
#include "AnthropicTestFixture.h"
#include "support/FakeMessages.h"
#include "support/ScriptedPrompter.h"

#include <Services/AnthropicExecutionService.h>
#include <ViewModels/Execution/ExecutionSheetModel.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace anthropic_test;

namespace {

class ExecutionAgainstServer : public AnthropicFixture {
protected:
    // `dir` belongs to the base fixture, which is constructed before this member, so it can be
    // used in the initialiser.
    QString repo = dir.filePath(QStringLiteral("repo"));
    QString spec;
    // Counts calls of the callback handed to the sheet, which stands in for the repository view's
    // refresh.
    int refreshes = 0;
    ScriptedPrompter prompter;

    void SetUp() override
    {
        AnthropicFixture::SetUp();
        // QFile does not create folders, so the path has to exist before the spec is opened for
        // writing.
        QDir().mkpath(repo + QStringLiteral("/specs"));
        spec = repo + QStringLiteral("/specs/1-user-spec-login.md");
        QFile file(spec);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Login\n");
    }
    // A `root` of nullopt means that no repository is loaded. The model takes the service's engine
    // and client, so the service must outlive it.
    std::unique_ptr<ExecutionSheetModel> sheet(AnthropicExecutionService &service, std::optional<QString> root)
    {
        return std::make_unique<ExecutionSheetModel>(service.engine(), &service.anthropicClient(), prefs, prompter, spec, root,
                                                     [this] { ++refreshes; });
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        // "<missing>" keeps an absent file apart from an empty one, so a test can compare against
        // it to show that a file is gone.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // A sheet whose run, answered by `reply`, has ended (done or failed).
    struct Finished {
        // Members are destroyed in reverse order: the model first, then the service it runs on,
        // then the client the service uses. Reordering them would leave a live object with a
        // dangling reference.
        std::unique_ptr<AnthropicClient> client;
        std::unique_ptr<AnthropicExecutionService> service;
        std::unique_ptr<ExecutionSheetModel> model;
    };
    Finished finishedRun(const FakeHttpServer::Reply &reply)
    {
        server.enqueue(reply);
        Finished run;
        run.client = clientWithKey();
        run.service = std::make_unique<AnthropicExecutionService>(*run.client, prefs, clock);
        run.model = sheet(*run.service, repo);
        run.model->start();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns one.
        EXPECT_TRUE(waitUntil([&] { return !run.model->isRunning(); }));
        // Moving the struct moves only the pointers; the objects stay where they are, so the
        // references between them remain valid.
        return run;
    }
};

} // namespace

// The first reply writes a file but does not say the work is complete, so a second round follows,
// and its "Implementation complete." ends the run. The tokens add up over both: 1000 + 200 + 500 +
// 100 = 1800.
TEST_F(ExecutionAgainstServer, ARunSendsTheSystemPromptAndEndsDoneWithItsFiles)
{
    // The model is fixed because the cost text depends on its name.
    prefs.setValue(QStringLiteral("claudeModel"), QStringLiteral("claude-3-haiku-20240307"));
    server.enqueue(FakeMessages::json(QStringLiteral("```file:src/login.py\ndef login(): pass\n```"), 1000, 200));
    server.enqueue(FakeMessages::json(QStringLiteral("Implementation complete."), 500, 100));
    const auto client = clientWithKey();
    AnthropicExecutionService service(*client, prefs, clock);
    const auto model = sheet(service, repo);
    EXPECT_TRUE(model->canStart());
    EXPECT_EQ(model->roundTripsText(), QStringLiteral("0 / 25"));
    EXPECT_EQ(model->costText(), QStringLiteral("$0.0000"));

    model->start();
    EXPECT_TRUE(model->isRunning());
    EXPECT_FALSE(model->canStart());
    EXPECT_FALSE(model->canClose());
    ASSERT_TRUE(waitUntil([&] { return model->isDone(); }));

    // The line break before the closing fence belongs to the file's content.
    EXPECT_EQ(readAll(repo + QStringLiteral("/src/login.py")), QByteArray("def login(): pass\n"));
    EXPECT_EQ(model->roundTripsText(), QStringLiteral("2 / 25"));
    EXPECT_EQ(model->tokenText(), QStringLiteral("1800"));
    EXPECT_EQ(model->costText(), QStringLiteral("$0.0008"));
    EXPECT_TRUE(model->canDiscard());
    EXPECT_EQ(model->writtenFileNames(), QStringList{QStringLiteral("src/login.py")});
    EXPECT_TRUE(model->errorText().isEmpty());
    // One refresh for the whole run, although it took two rounds.
    EXPECT_EQ(refreshes, 1);
    // The application's client counts every reply for the token badge.
    EXPECT_EQ(tracker.dailyUsage().total(), 1800);

    ASSERT_EQ(server.requests().size(), 2);
    const QJsonObject first = FakeMessages::body(server.requests().at(0));
    EXPECT_TRUE(first.value(QStringLiteral("system")).toString().contains(QStringLiteral("Repository path: ") + repo));
    EXPECT_EQ(first.value(QStringLiteral("max_tokens")).toInt(), 4000);
    EXPECT_EQ(first.value(QStringLiteral("model")).toString(), QStringLiteral("claude-3-haiku-20240307"));
    EXPECT_EQ(first.value(QStringLiteral("messages")).toArray().size(), 1);
    // The Messages API keeps no conversation between requests, so the second request repeats the
    // first message and adds the reply and a follow-up: three in all.
    EXPECT_EQ(FakeMessages::body(server.requests().at(1)).value(QStringLiteral("messages")).toArray().size(), 3);
}

TEST_F(ExecutionAgainstServer, AFailureMidRunStillOffersDiscard)
{
    QFile existing(repo + QStringLiteral("/README.md"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old\n");
    // Closing flushes the old text to disk before the run replaces the file.
    existing.close();
    // Round one overwrites an existing file and creates another in a new folder; round two is then
    // refused with 429. Discard therefore has both an old text to restore and a new folder to
    // remove.
    server.enqueue(FakeMessages::json(QStringLiteral("```file:README.md\nnew\n```\n```file:docs/a.md\nA\n```")));
    server.enqueue(FakeHttpServer::json(429, R"({"type":"error","error":{"type":"rate_limit_error","message":"slow"}})"));
    const auto client = clientWithKey();
    AnthropicExecutionService service(*client, prefs, clock);
    const auto model = sheet(service, repo);
    model->start();
    ASSERT_TRUE(waitUntil([&] { return !model->isRunning() && !model->errorText().isEmpty(); }));
    EXPECT_FALSE(model->isDone());
    EXPECT_TRUE(model->canStart());
    EXPECT_TRUE(model->canDiscard());
    EXPECT_EQ(readAll(repo + QStringLiteral("/README.md")), QByteArray("new\n"));

    QSignalSpy closed(model.get(), &ExecutionSheetModel::closeRequested);
    // The answer is queued before discard(), which asks for confirmation.
    prompter.answerAlert(QStringLiteral("Discard Changes"));
    model->discard();
    // QSignalSpy::wait() returns true only for a signal emitted while it waits, so this holds
    // because the sheet asks to close after discard() has returned.
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_EQ(readAll(repo + QStringLiteral("/README.md")), QByteArray("old\n"));
    // The folder goes with the file, since the run created both.
    EXPECT_FALSE(QFileInfo::exists(repo + QStringLiteral("/docs")));
    EXPECT_FALSE(model->canDiscard());
}

TEST_F(ExecutionAgainstServer, NoKeyOrNoRepositoryStartsNothing)
{
    const auto keyless = makeClient();
    AnthropicExecutionService service(*keyless, prefs, clock);
    const auto model = sheet(service, repo);
    // A missing key is reported without start() being called.
    EXPECT_FALSE(model->canStart());
    EXPECT_EQ(model->errorText(), QStringLiteral("API key not configured. Please add your Anthropic API key in Settings."));

    // This client has a key, so the missing repository is the one thing left to stop the run.
    const auto client = clientWithKey();
    AnthropicExecutionService withKey(*client, prefs, clock);
    const auto noRepository = sheet(withKey, std::nullopt);
    noRepository->start();
    EXPECT_EQ(noRepository->errorText(), QStringLiteral("No repository loaded"));
    // Checked with no wait in between: the refusal comes within start() itself, before any request
    // is sent.
    EXPECT_FALSE(noRepository->isRunning());
    EXPECT_TRUE(server.requests().isEmpty());

    prefs.setValue(QStringLiteral("claudeModel"), QStringLiteral("CLAUDE-3-HAIKU-20240307"));
    // An existing sheet follows the changed preference. The name in capitals is not matched to the
    // lower-case model, and the cost then has two decimals, unlike the "$0.0000" of a known model
    // before its run.
    EXPECT_EQ(noRepository->costText(), QStringLiteral("$0.00"));
}

// A server error names its status and the API's own words, not the raw JSON body.
TEST_F(ExecutionAgainstServer, AnErrorReplySaysItsStatusAndTheApisMessage)
{
    struct Case {
        const char *name;
        QByteArray body;
        QString error;
    };
    // The second body is not JSON. The sheet says there was no message and does not show the HTML.
    const Case cases[] = {
        {"the API's error object", R"({"type":"error","error":{"type":"api_error","message":"Internal server error"}})",
         QStringLiteral("The API answered with HTTP status 500: Internal server error")},
        {"a body without one", "<html>oops</html>", QStringLiteral("The API answered with HTTP status 500 and no message.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Finished run = finishedRun(FakeHttpServer::json(500, c.body));
        EXPECT_EQ(run.model->errorText(), c.error);
    }
}

// A reply with no content is no completed run: the sheet says the run failed at that round,
// and nothing more is sent.
TEST_F(ExecutionAgainstServer, AnEmptyReplyFailsTheRunNamingItsRound)
{
    // Status 200 with usage and an empty content array parses as a valid reply, so it is the run
    // that has to reject it.
    const Finished run = finishedRun(FakeHttpServer::json(200, okReply(5, 0, "[]")));
    EXPECT_FALSE(run.model->isDone());
    EXPECT_EQ(run.model->titleText(), QStringLiteral("Execution Failed"));
    EXPECT_TRUE(run.model->errorText().startsWith(QStringLiteral("The reply of round 1 was empty")))
        << run.model->errorText().toStdString();
    EXPECT_EQ(server.requests().size(), 1);
}

// Cancel while the server holds its reply: the request ends at once, without waiting for any
// deadline, and the run says Cancelled.
TEST_F(ExecutionAgainstServer, CancelEndsTheRequestTheServerHoldsAndTheRunSaysCancelled)
{
    // The headers promise two bytes and the second is held back for 600,000 ms, ten minutes, so
    // the reply cannot complete during the test.
    FakeHttpServer::Reply held;
    held.headers = {{"content-type", "application/json"}, {"content-length", "2"}};
    held.chunks = {"{", "}"};
    held.chunkDelayMs = 600'000;
    server.enqueue(held);
    const auto client = clientWithKey();
    AnthropicExecutionService service(*client, prefs, clock);
    const auto model = sheet(service, repo);
    model->start();
    ASSERT_TRUE(server.waitForRequests(1));
    // An exchange is a direct child of the client while its request is open. Waiting for it makes
    // sure that cancel() meets a request in flight and not one still to be sent.
    ASSERT_TRUE(waitUntil([&] { return !client->findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).isEmpty(); }));
    EXPECT_TRUE(model->canCancel());

    model->cancel();
    // No events run between cancel() and these checks, so the cancelled state is set within the
    // call.
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->titleText(), QStringLiteral("Execution Cancelled"));
    EXPECT_EQ(model->errorText(), QStringLiteral("Execution cancelled"));
    // The exchange is ended, not left to the server.
    EXPECT_TRUE(waitUntil([&] { return client->findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).isEmpty(); }));
    // Asked again after the event loop has run, so that the late end of the exchange cannot turn
    // "Cancelled" into a failure.
    EXPECT_EQ(model->titleText(), QStringLiteral("Execution Cancelled"));
    EXPECT_EQ(server.requests().size(), 1);
}

// Whatever the run wrote, or refused to write, one button of the finished sheet closes it.
TEST_F(ExecutionAgainstServer, AFinishedRunAlwaysHasAButtonThatClosesTheSheet)
{
    struct Case {
        const char *name;
        QString reply;
        QString keepTitle;
    };
    // The first reply names a path outside the repository and one inside .git. Both are refused,
    // so there is nothing to keep and the button reads "Close". "Task complete" in the same reply
    // ends either run after one round.
    const Case cases[] = {
        {"every block refused", QStringLiteral("```file:../outside.md\nx\n```\n```file:.git/config\nx\n```\nTask complete"),
         QStringLiteral("Close")},
        {"a file written", QStringLiteral("```file:docs/new.md\nnew\n```\nTask complete"), QStringLiteral("Keep Changes")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Finished run = finishedRun(FakeMessages::json(c.reply));
        EXPECT_TRUE(run.model->canKeep());
        EXPECT_EQ(run.model->keepTitle(), c.keepTitle);
    }
}

// Discard keeps a file the user changed after the run, says so, and leaves the sheet open on
// that message.
TEST_F(ExecutionAgainstServer, DiscardSaysWhatItRestoredAndWhatItKept)
{
    // `run` owns the model behind the raw pointer below and has to stay in scope to the end of the
    // test.
    const Finished run =
        finishedRun(FakeMessages::json(QStringLiteral("```file:a.md\nrun\n```\n```file:b.md\nrun\n```\nTask complete")));
    ExecutionSheetModel *model = run.model.get();
    QFile edited(repo + QStringLiteral("/b.md"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    // The text now differs from the "run" that was written, which is how b.md counts as changed,
    // while a.md is untouched.
    edited.write("mine\n");
    edited.close();

    QSignalSpy closed(model, &ExecutionSheetModel::closeRequested);
    prompter.answerAlert(QStringLiteral("Discard Changes"));
    model->discard();
    ASSERT_TRUE(waitUntil([&] { return !model->errorText().isEmpty(); }));
    EXPECT_EQ(model->errorText(), QStringLiteral("Restored 1 file; kept 1 file as it is: b.md (changed since the run)"));
    // a.md did not exist before the run, so restoring it means deleting it.
    EXPECT_EQ(readAll(repo + QStringLiteral("/a.md")), QByteArray("<missing>"));
    EXPECT_EQ(readAll(repo + QStringLiteral("/b.md")), QByteArray("mine\n"));
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_TRUE(model->canKeep());
    // After the discard no change of the run is left to keep, so the same button now only closes
    // the sheet.
    EXPECT_EQ(model->keepTitle(), QStringLiteral("Close"));
}
