/*
 * Tests ZeltoService in two ways: its text functions are called directly, and its tasks run
 * against a fake HTTP server. For a task, the replies are queued first, the call is started, and
 * waitFor holds the test until the callback sets a flag. After that the recorded requests are read
 * back by index to check the prompts that were sent. ServiceFixture holds the server, client,
 * service and temporary directory of one scenario, so a fresh fixture starts with an empty queue
 * and an empty request list.
 */
#include <Platform/Clock.h>
#include <ZeltoKit/Conversation.h>
#include <ZeltoKit/ZeltoService.h>

#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"
#include "support/WaitUntil.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Severity = ZeltoService::ReviewIssue::Severity;
using ExecutionLogType = ZeltoService::ExecutionLog::Type;

// Wraps text as an assistant message with a single text block. The ids and token counts are fixed,
// since the tests here look at nothing but the text.
QByteArray reply(const QString &text)
{
    const QJsonObject body{{"id", "m"}, {"model", "m"}, {"role", "assistant"},
                           {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                           {"usage", QJsonObject{{"input_tokens", 1}, {"output_tokens", 1}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Declaration order matters: members are built from top to bottom and destroyed in reverse, so the
// client and the clock exist before the service that is given them and are still there while it is
// destroyed.
struct ServiceFixture {
    FakeHttpServer server;
    // The service runs on this clock, which lets a log timestamp be compared for equality with
    // clock.now(). The client is given the system clock instead.
    FakeClock clock;
    MessagesClient client{Clock::system()};
    ZeltoService service{client, clock};
    QTemporaryDir dir;

    // The client is configured here because the address comes from the server, which is already
    // constructed when the body runs.
    ServiceFixture() { client.configure({QStringLiteral("sk-test-0123456789"), QUrl(server.url())}); }

    // The file is flushed and closed when the QFile goes out of scope, so the text is on disk
    // before the path is used. The name is fixed: a second call in the same fixture replaces the
    // first specification.
    QString writeSpec(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("spec.md"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Turns the callback-based executeSpec into an ordinary call that returns the final result.
    // The working directory is fixed, and tests compare it with the end of the system prompt.
    ZeltoService::ExecutionResult run(const QString &path, int maxRounds, QStringList *progress = nullptr)
    {
        ZeltoService::ExecutionResult result;
        bool done = false;
        service.executeSpec(path, QStringLiteral("/work/repo"), maxRounds,
                            [&](const QString &text) {
                                // Progress texts are dropped when the caller passes no list.
                                if (progress)
                                    progress->append(text);
                            },
                            [&](const ZeltoService::ExecutionResult &r) {
                                result = r;
                                done = true;
                            });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(waitFor(done)) << "the task did not end";
        return result;
    }

    // The index counts requests from zero in the order they were received. Call it after waiting
    // for the task, when the request is known to have arrived.
    QJsonObject body(int index) const { return QJsonDocument::fromJson(server.requests().at(index).body).object(); }
};

// Flattens a log to one string per entry, the type number followed by the message, so a whole log
// can be compared at once. Timestamps are left out and need a check of their own.
QStringList logLines(const QList<ZeltoService::ExecutionLog> &logs)
{
    QStringList lines;
    for (const auto &entry : logs)
        lines << QString::number(int(entry.type)) + u' ' + entry.message;
    return lines;
}

// Builds an expected entry in the format of logLines; the two have to change together.
QString line(ExecutionLogType type, const QString &text) { return QString::number(int(type)) + u' ' + text; }

} // namespace

TEST(ZeltoService, SplitsCodeFromItsExplanation)
{
    struct Case {
        const char *name;
        QString reply;
        QString code;
        QString explanation;
    };
    // Without a block the entire reply is the code, untrimmed, while the explanation is trimmed.
    // With two blocks, cutting both out leaves the newlines around them, hence the blank lines in
    // "Here:\n\nand\n\ndone". A + is not a word character, so ```c++ opens nothing and the reply
    // counts as having no block.
    const Case cases[] = {
        {"no fenced block", "  just words\n", "  just words\n", "just words"},
        {"two blocks: the first is the code, both leave the explanation",
         "Here:\n```python\nprint(1)\n```\nand\n```\nsecond\n```\ndone", "print(1)", "Here:\n\nand\n\ndone"},
        {"a tag of word characters is not part of the code", "```c_99\nint x;\n```", "int x;", ""},
        {"a tag with other characters opens no block", "```c++\nint x;\n```", "```c++\nint x;\n```",
         "```c++\nint x;\n```"},
        {"a closing fence must start a line", "```\ncode ```\nmore\n```", "code ```\nmore", ""},
        {"a closing fence inside a line closes nothing", "```\ncode ```", "```\ncode ```", "```\ncode ```"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoService::CodeResult r = ZeltoService::splitCode(c.reply);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.explanation, c.explanation);
        EXPECT_EQ(r.fullResponse, c.reply);
    }
}

TEST(ZeltoService, ParsesIssuesAndSuggestionsOfAReview)
{
    // Each line tests one rule: surrounding blanks and letter case do not matter, and the colon
    // must directly follow the keyword, so "Suggestions:" and "Recommendation:" are not collected.
    // A line that matches both as an issue and as a suggestion is listed as an issue alone.
    const QString text = QStringLiteral(
        "Overview line\n"
        "\t Critical issue: buffer overflow  \n"
        "Minor Issue: naming\n"
        "Problem: no tests\n"
        "Issue: this is not a major concern\n"
        "Issue: see suggestion: below\n"
        "Suggestion: add docs\n"
        "We recommend: caching\n"
        "Suggestions: not collected\n"
        "Recommendation: not collected either\n");
    const ZeltoService::ReviewResult r = ZeltoService::parseReviewResult(text);
    // Severity comes from words found in the line, not from its meaning: "not a major concern" is
    // still major. With no such word, as in "Problem: no tests", it falls back to suggestion.
    const QList<ZeltoService::ReviewIssue> issues{
        {Severity::critical, "General", "Critical issue: buffer overflow", std::nullopt},
        {Severity::minor, "General", "Minor Issue: naming", std::nullopt},
        {Severity::suggestion, "General", "Problem: no tests", std::nullopt},
        {Severity::major, "General", "Issue: this is not a major concern", std::nullopt},
        {Severity::suggestion, "General", "Issue: see suggestion: below", std::nullopt},
    };
    EXPECT_EQ(r.issues, issues);
    EXPECT_EQ(r.suggestions, (QStringList{"Suggestion: add docs", "We recommend: caching"}));
    // The text is longer than 200 characters, so this checks the cut. The dots are added
    // regardless of length, which the two short inputs below confirm: "ok" gives "ok..." and an
    // empty text gives "...".
    EXPECT_EQ(r.summary, text.left(200) + QStringLiteral("..."));
    EXPECT_FALSE(r.overallScore);

    EXPECT_EQ(ZeltoService::parseReviewResult(QStringLiteral("ok")).summary, QStringLiteral("ok..."));
    EXPECT_EQ(ZeltoService::parseReviewResult(QString()).summary, QStringLiteral("..."));
}

TEST(ZeltoService, RecognisesACompletedImplementation)
{
    // The phrase may stand anywhere in the reply and in any case. The two false rows guard against
    // matching loose words: one contains both "implementation" and "complete" but with "not"
    // between them, the other merely announces more work.
    const std::pair<const char *, bool> cases[] = {
        {"The IMPLEMENTATION IS COMPLETE.", true},
        {"I have now finished implementing the parser", true},
        {"We completed the implementation today", true},
        {"all tasks are done", true},
        {"The specification has been implemented in full", true},
        {"The implementation is not complete yet", false},
        {"Next, implement the writer.", false},
    };
    for (const auto &[reply, complete] : cases) {
        SCOPED_TRACE(reply);
        EXPECT_EQ(ZeltoService::isImplementationComplete(QString::fromUtf8(reply)), complete);
    }
}

TEST(ZeltoService, TasksSendTheirPrompts)
{
    ServiceFixture f;
    // Replies are handed out in the order they are queued, so they must match the order of the
    // three tasks below.
    f.server.enqueue(FakeHttpServer::json(200, reply(QStringLiteral("answer"))));
    f.server.enqueue(FakeHttpServer::json(200, reply(QStringLiteral("Done:\n```swift\nlet x = 1\n```"))));
    f.server.enqueue(FakeHttpServer::json(200, reply(QStringLiteral("Major issue: leak"))));

    bool done = false;
    // The empty string is the context and 50 the token limit. Reading the system field with the
    // fallback "absent" tells an empty prompt from a missing one.
    f.service.ask(QStringLiteral("why?"), QString(), std::nullopt, 50, [&](const ApiResult<QString> &r) {
        EXPECT_EQ(r.value(), QStringLiteral("answer"));
        done = true;
    });
    // Stops the test on a timeout, since the lines after it read a request that might not have
    // arrived.
    ASSERT_TRUE(waitFor(done)) << "the task did not end";
    // An empty context is a system prompt of its own, not the default one.
    EXPECT_EQ(f.body(0).value("system").toString(QStringLiteral("absent")), QString());
    EXPECT_EQ(f.body(0).value("max_tokens").toInt(), 50);

    // Without this reset the next wait would end at once on the flag left by the previous task.
    done = false;
    f.service.generateCode(QStringLiteral("make x"), QStringLiteral("Swift"),
                           ZeltoService::CodeContext{QStringLiteral("old"), QStringLiteral("fast")}, std::nullopt,
                           [&](const ApiResult<ZeltoService::CodeResult> &r) {
                               // The reply goes through the same split as in the first test: the
                               // swift tag is dropped and the text before the block becomes the
                               // explanation.
                               EXPECT_EQ(r.value().code, QStringLiteral("let x = 1"));
                               EXPECT_EQ(r.value().explanation, QStringLiteral("Done:"));
                               done = true;
                           });
    ASSERT_TRUE(waitFor(done)) << "the task did not end";
    // Language, existing code and requirements all travel in the system prompt, so this exact
    // string also fixes their order and line breaks.
    EXPECT_EQ(f.body(1).value("system").toString(),
              QStringLiteral("You are an expert software developer. Generate clean, well-documented code. Use Swift "
                             "programming language.\n\nContext:\nExisting code:\n```\nold\n```\nRequirements:\nfast\n"));

    done = false;
    f.service.reviewCode(QStringLiteral("int main;"), std::nullopt, {}, QStringLiteral("small-model"),
                         [&](const ApiResult<ZeltoService::ReviewResult> &r) {
                             // A failed ASSERT leaves just this callback. It protects the indexing
                             // below, and because done then stays false, the wait fails too.
                             ASSERT_EQ(r.value().issues.size(), 1);
                             EXPECT_EQ(r.value().issues[0].severity, Severity::major);
                             done = true;
                         });
    ASSERT_TRUE(waitFor(done)) << "the task did not end";
    // With an empty third argument the prompt still ends in the "Focus on: " heading, with nothing
    // after it.
    EXPECT_TRUE(f.body(2).value("system").toString().endsWith(QStringLiteral("\n\nFocus on: ")));
    EXPECT_EQ(f.body(2).value("model").toString(), QStringLiteral("small-model"));
    EXPECT_EQ(f.body(2).value("messages").toArray()[0].toObject().value("content").toString(),
              QStringLiteral("Please review the following code:\n\n```\nint main;\n```"));
}

TEST(ZeltoService, ReachingTheRoundLimitIsNotFinished)
{
    ServiceFixture f;
    // One reply for each allowed round, none of which says the work is complete, so the limit is
    // what ends the run.
    for (int i = 0; i < 3; ++i)
        f.server.enqueue(FakeHttpServer::json(200, reply(QStringLiteral("step %1 done").arg(i + 1))));
    const QString path = f.writeSpec("Build a parser.");
    QStringList progress;
    const ZeltoService::ExecutionResult r = f.run(path, 3, &progress);

    // Running out of rounds is neither success nor an error: both fields stay unset and the log
    // ends with a warning.
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.rounds, 3);
    EXPECT_TRUE(r.modifiedFiles.isEmpty());
    EXPECT_EQ(progress, (QStringList{"Executing round 1/3", "Executing round 2/3", "Executing round 3/3"}));
    EXPECT_EQ(logLines(r.logs),
              (QStringList{line(ExecutionLogType::info, "Loading spec from " + path), line(ExecutionLogType::info, "Round 1/3"),
                           line(ExecutionLogType::info, "Round 2/3"), line(ExecutionLogType::info, "Round 3/3"),
                           line(ExecutionLogType::warning, "Stopped after 3 rounds without a reply saying the implementation is "
                                                  "complete")}));
    EXPECT_EQ(r.logs.first().timestamp, f.clock.now());
    // Progress measures rounds used, here 3 of 3, so 1.0 does not mean the specification was
    // finished.
    EXPECT_EQ(f.service.progress(), 1.0);
    EXPECT_FALSE(f.service.isExecuting());

    // Later rounds carry the whole conversation and ask for the next step.
    const QJsonObject first = f.body(0);
    EXPECT_TRUE(first.value("system").toString().endsWith(QStringLiteral("\nWorking directory: /work/repo")));
    // The second request holds the specification, the first reply and the new question, which
    // makes three messages.
    const QJsonArray second = f.body(1).value("messages").toArray();
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0].toObject().value("content").toString(),
              QStringLiteral("Please implement the following specification:\n\nBuild a parser."));
    EXPECT_EQ(second[1].toObject().value("content").toString(), QStringLiteral("step 1 done"));
    EXPECT_EQ(second[2].toObject().value("content").toString(),
              QStringLiteral("Continue with the implementation. What's the next step?"));
}

TEST(ZeltoService, SpecRunsEndEarlyWhenCompleteOrFailing)
{
    {
        ServiceFixture f;
        f.server.enqueue(FakeHttpServer::json(200, reply(QStringLiteral("The implementation is complete."))));
        const QString path = f.writeSpec("spec");
        const ZeltoService::ExecutionResult r = f.run(path, 5);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.rounds, 1);
        EXPECT_EQ(logLines(r.logs), (QStringList{line(ExecutionLogType::info, "Loading spec from " + path),
                                                 line(ExecutionLogType::info, "Round 1/5"),
                                                 line(ExecutionLogType::success, "Implementation completed successfully")}));
        // Progress stays at the round that finished, 1 of 5, and does not jump to 1.
        EXPECT_DOUBLE_EQ(f.service.progress(), 0.2);
    }
    {
        ServiceFixture f;
        f.server.enqueue(FakeHttpServer::json(200, reply(QStringLiteral("first step"))));
        // The first round succeeds and the second fails, so the error text has to name round 2
        // along with the type and message from this body.
        f.server.enqueue(FakeHttpServer::json(529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})"));
        const ZeltoService::ExecutionResult r = f.run(f.writeSpec("spec"), 4);
        EXPECT_FALSE(r.finished);
        EXPECT_EQ(r.error, QStringLiteral("Error in round 2: API error (overloaded_error): Overloaded"));
        EXPECT_EQ(r.logs.last().type, ExecutionLogType::error);
        EXPECT_EQ(r.logs.last().message, *r.error);
        // The failing round counts as used: 2 of 4.
        EXPECT_DOUBLE_EQ(f.service.progress(), 0.5);
        EXPECT_FALSE(f.service.isExecuting());
    }
    {
        // A missing file: no log entry, no request.
        ServiceFixture f;
        const ZeltoService::ExecutionResult r = f.run(f.dir.filePath(QStringLiteral("missing.md")), 3);
        // The error must be present before it is dereferenced on the next line.
        ASSERT_TRUE(r.error);
        EXPECT_TRUE(r.error->startsWith(QStringLiteral("Could not read the specification ")));
        EXPECT_TRUE(r.logs.isEmpty());
        EXPECT_FALSE(f.service.isExecuting());
        EXPECT_TRUE(f.server.requests().isEmpty());
    }
    {
        // No rounds allowed: nothing is sent and nothing is finished.
        ServiceFixture f;
        // The finish callback is still called with zero rounds; otherwise run would report that
        // the task did not end.
        const ZeltoService::ExecutionResult r = f.run(f.writeSpec("spec"), 0);
        EXPECT_FALSE(r.finished);
        EXPECT_EQ(r.rounds, 0);
        EXPECT_TRUE(f.server.requests().isEmpty());
    }
}

TEST(ZeltoService, ChatSessionStreamsIntoItsConversation)
{
    ServiceFixture f;
    // The stream carries one text delta and then the stop event, each closed by a blank line as
    // server-sent events require.
    f.server.enqueue(FakeHttpServer::sse(
        {"data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Hi there\"}}\n\n"
         "data: {\"type\":\"message_stop\"}\n\n"}));
    Conversation conversation;
    ZeltoService::ChatSession session = f.service.startChat(conversation, QStringLiteral("Be brief."));
    bool done = false;
    // The callback delivers just an optional error; the reply text is read from the session's
    // history afterwards.
    session.send(QStringLiteral("hello"), [&](const std::optional<ApiError> &error) {
        EXPECT_FALSE(error);
        done = true;
    });
    ASSERT_TRUE(waitFor(done)) << "the task did not end";
    EXPECT_EQ(f.body(0).value("system").toString(), QStringLiteral("Be brief."));
    // The streamed text has become an assistant turn after the user's, with a blank line between
    // the two.
    EXPECT_EQ(session.history(), QStringLiteral("User: hello\n\nAssistant: Hi there"));
    session.clear();
    EXPECT_EQ(session.history(), QString());
}
