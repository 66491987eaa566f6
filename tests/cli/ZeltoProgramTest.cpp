#include "support/FakeHttpServer.h"
#include "ZeltoRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <Security/KeyHandOver.h>
#include <ZeltoKit/ProtocolLine.h>
#include <gtest/gtest.h>

namespace {

QByteArray textEvent(const QByteArray &text)
{
    return "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":"
           "{\"type\":\"text_delta\",\"text\":\"" + text + "\"}}\n\n";
}

FakeHttpServer::Reply reply(std::initializer_list<QByteArray> texts)
{
    QList<QByteArray> pieces{"event: message_start\ndata: {\"type\":\"message_start\",\"message\":{}}\n\n"};
    for (const QByteArray &t : texts)
        pieces.append(textEvent(t));
    pieces.append("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
    return FakeHttpServer::sse(pieces);
}

QJsonObject body(const FakeHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QList<QPair<QString, QString>> turns(const FakeHttpServer::Request &request)
{
    QList<QPair<QString, QString>> result;
    for (const QJsonValue &m : body(request).value(QLatin1String("messages")).toArray())
        result.append({m[QLatin1String("role")].toString(), m[QLatin1String("content")].toString()});
    return result;
}

class ZeltoProgram : public ::testing::Test {
protected:
    QTemporaryDir home;
    FakeHttpServer server;

    QProcessEnvironment env(bool withKey = true) const
    {
        QProcessEnvironment e = ZeltoRun::environment(home.path(), &server);
        if (withKey)
            e.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("test-key"));
        return e;
    }
    ZeltoRun run(const QStringList &args, const QByteArray &input = {}) const
    {
        return ZeltoRun::run(args, env(), input);
    }
};

} // namespace

TEST_F(ZeltoProgram, AskSendsOneStreamedRequestAndPrintsTheReply)
{
    server.enqueue(reply({"Hello", " w\\u00f6rld"}));
    const ZeltoRun r = run({QStringLiteral("ask"), QStringLiteral("What?")});
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    EXPECT_EQ(r.standardOutput, QByteArray("\nYou: What?\n\nClaude: Hello w\xc3\xb6rld\n"));
    EXPECT_TRUE(r.standardError.isEmpty());

    ASSERT_EQ(server.requests().size(), 1);
    const FakeHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.headers.value("x-api-key"), "test-key");
    EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    const QJsonObject json = body(request);
    EXPECT_EQ(json.value(QLatin1String("model")).toString(), QStringLiteral("claude-3-opus-20240229"));
    EXPECT_EQ(json.value(QLatin1String("max_tokens")).toInt(), 4096);
    EXPECT_EQ(json.value(QLatin1String("stream")).toBool(), true);
    EXPECT_FALSE(json.contains(QLatin1String("system")));
    EXPECT_EQ(turns(request), (QList<QPair<QString, QString>>{{QStringLiteral("user"), QStringLiteral("What?")}}));
}

TEST_F(ZeltoProgram, EachCommandAndOptionReachesTheRequest)
{
    struct Case {
        const char *name;
        QStringList args;
        QByteArray input;
        int exitCode;
        std::function<void(const ZeltoRun &, const QList<FakeHttpServer::Request> &)> check;
    };
    const QString cwd = QDir::currentPath();
    const Case cases[] = {
        {"model and context", {"ask", "--with-context", "--model", "m2", "Why?"}, {}, 0,
         [&](const ZeltoRun &, const QList<FakeHttpServer::Request> &requests) {
             ASSERT_EQ(requests.size(), 1);
             EXPECT_EQ(body(requests[0]).value(QLatin1String("model")).toString(), QStringLiteral("m2"));
             const QString text = turns(requests[0]).value(0).second;
             EXPECT_TRUE(text.startsWith(QStringLiteral("System Context:\n- Current directory: ") + cwd
                                         + QStringLiteral("\n- Platform: Linux\n- Date: ")))
                 << text.toStdString();
             EXPECT_TRUE(text.endsWith(QStringLiteral("Z\n\nUser Question: Why?")));
         }},
        {"--api-key wins over the environment", {"ask", "--api-key", "from-option", "q"}, {}, 0,
         [](const ZeltoRun &, const QList<FakeHttpServer::Request> &requests) {
             ASSERT_EQ(requests.size(), 1);
             EXPECT_EQ(requests[0].headers.value("x-api-key"), "from-option");
         }},
        {"single app exchange, file never opened", {"chat", "--output-format", "app", "-m", "hi", "-f", "/nonexistent/notes.txt", "--stream"},
         {}, 0,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &requests) {
             EXPECT_EQ(requests.size(), 1);
             EXPECT_EQ(r.standardOutput, "ZELTO-CIL:USER:hi\nZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:Hello\n"
                                         "ZELTO-CIL:ASSISTANT:CHUNK: w\xc3\xb6rld\nZELTO-CIL:ASSISTANT:END\n");
         }},
        {"chat file as the first message, json loop ends at end of input", {"--output-format", "json", "-f", "MESSAGE_FILE"},
         {}, 0,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &requests) {
             ASSERT_EQ(requests.size(), 1);
             EXPECT_EQ(turns(requests[0]).value(0).second, QStringLiteral("from a file\nsecond line\n"));
             const QList<QByteArray> lines = r.standardOutput.split('\n');
             QStringList types;
             for (const QByteArray &line : lines) {
                 if (!line.isEmpty())
                     types.append(QJsonDocument::fromJson(line).object().value(QLatin1String("type")).toString());
             }
             EXPECT_EQ(types, (QStringList{"user", "assistant_start", "assistant_chunk", "assistant_chunk", "assistant_end",
                                           "welcome", "prompt", "info"}));
         }},
        {"skip-permissions warning with each message", {"chat", "--output-format", "app", "--dangerously-skip-permissions", "-m", "x"},
         {}, 0,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &) {
             EXPECT_TRUE(r.standardOutput.startsWith("ZELTO-CIL:USER:x\nZELTO-CIL:WARNING:\xe2\x9a\xa0\xef\xb8\x8f  Running with "
                                                     "--dangerously-skip-permissions flag\nZELTO-CIL:ASSISTANT:START\n"));
         }},
        {"bad review type: usage error before any request", {"review", ".", "--type", "bogus"}, {}, 64,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &requests) {
             EXPECT_TRUE(requests.isEmpty());
             EXPECT_TRUE(r.standardOutput.isEmpty());
             EXPECT_TRUE(r.standardError.startsWith("Error: "));
         }},
        {"ask without a question", {"ask"}, {}, 64,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &requests) {
             EXPECT_TRUE(requests.isEmpty());
             EXPECT_TRUE(r.standardError.contains("Usage: zelto ask"));
         }},
        {"an unknown command names itself with the top-level usage", {"foo", "--model", "m"}, {}, 64,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &requests) {
             EXPECT_TRUE(requests.isEmpty());
             EXPECT_TRUE(r.standardOutput.isEmpty());
             EXPECT_TRUE(r.standardError.startsWith("Error: Unknown command 'foo'.")) << r.standardError.toStdString();
             EXPECT_TRUE(r.standardError.contains("Usage: zelto [OPTIONS] [SUBCOMMAND]"));
             EXPECT_FALSE(r.standardError.contains("zelto chat"));
         }},
        {"help is not a command", {"help"}, {}, 64,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &) {
             EXPECT_TRUE(r.standardError.startsWith("Error: Unknown command 'help'.")) << r.standardError.toStdString();
             EXPECT_TRUE(r.standardError.contains("See 'zelto --help'"));
         }},
        {"help", {"code", "--help"}, {}, 0,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &requests) {
             EXPECT_TRUE(requests.isEmpty());
             EXPECT_TRUE(r.standardOutput.contains("Code generation or modification request"));
             EXPECT_TRUE(r.standardError.isEmpty());
         }},
        {"version", {"--version"}, {}, 0,
         [](const ZeltoRun &r, const QList<FakeHttpServer::Request> &) { EXPECT_EQ(r.standardOutput, "1.0.0\n"); }},
    };
    QFile messageFile(home.filePath(QStringLiteral("message.txt")));
    ASSERT_TRUE(messageFile.open(QIODevice::WriteOnly));
    messageFile.write("from a file\nsecond line\n");
    messageFile.close();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer caseServer;
        caseServer.enqueue(reply({"Hello", " w\\u00f6rld"}));
        QStringList args = c.args;
        args.replaceInStrings(QStringLiteral("MESSAGE_FILE"), messageFile.fileName());
        QProcessEnvironment e = env();
        e.insert(QStringLiteral("ANTHROPIC_BASE_URL"), caseServer.url());
        const ZeltoRun r = ZeltoRun::run(args, e, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.standardError.toStdString();
        c.check(r, caseServer.requests());
    }
}

TEST_F(ZeltoProgram, AppFormatAnswersEveryInputLineUntilEndOfInput)
{
    server.enqueue(reply({"one"}));
    server.enqueue(FakeHttpServer::json(529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"));
    server.enqueue(reply({"three\\nlines \\\\n"}));
    const ZeltoRun r = run({QStringLiteral("chat"), QStringLiteral("--output-format"), QStringLiteral("app")},
                           "first\n\nsecond\nthird");
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    EXPECT_EQ(r.standardOutput,
              "ZELTO-CIL:USER:first\nZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:one\nZELTO-CIL:ASSISTANT:END\n"
              "ZELTO-CIL:USER:second\nZELTO-CIL:ERROR:Error: HTTP Error 529: Overloaded\n"
              "ZELTO-CIL:USER:third\nZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:three\\nlines \\\\n\n"
              "ZELTO-CIL:ASSISTANT:END\n");
    // Each request carries the conversation so far.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    using T = QList<QPair<QString, QString>>;
    EXPECT_EQ(turns(requests[1]), (T{{"user", "first"}, {"assistant", "one"}, {"user", "second"}}));
    EXPECT_EQ(turns(requests[2]), (T{{"user", "first"}, {"assistant", "one"}, {"user", "second"}, {"user", "third"}}));
}

// --no-stream asks for a whole reply and shows it as a streamed one would be shown; a body that
// is no Messages reply is said as such.
TEST_F(ZeltoProgram, NoStreamAsksForAWholeReplyAndReadsIt)
{
    server.enqueue(FakeHttpServer::json(
        200, R"({"id":"m1","type":"message","role":"assistant","model":"m","content":[{"type":"text","text":"Whole reply"}],)"
             R"("stop_reason":"end_turn","usage":{"input_tokens":3,"output_tokens":2}})"));
    server.enqueue(FakeHttpServer::json(200, R"({"unexpected":true})"));
    const ZeltoRun r = run({QStringLiteral("chat"), QStringLiteral("--no-stream"), QStringLiteral("--output-format"),
                            QStringLiteral("app")},
                           "first\nsecond");
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    EXPECT_TRUE(r.standardOutput.startsWith("ZELTO-CIL:USER:first\nZELTO-CIL:ASSISTANT:START\n"
                                            "ZELTO-CIL:ASSISTANT:CHUNK:Whole reply\nZELTO-CIL:ASSISTANT:END\n"))
        << r.standardOutput.toStdString();
    EXPECT_TRUE(r.standardOutput.contains("ZELTO-CIL:USER:second\nZELTO-CIL:ERROR:")) << r.standardOutput.toStdString();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(body(requests[0]).value(QLatin1String("stream")), QJsonValue(false));
    // The whole reply is part of the conversation, as a streamed one is.
    using T = QList<QPair<QString, QString>>;
    EXPECT_EQ(turns(requests[1]), (T{{"user", "first"}, {"assistant", "Whole reply"}, {"user", "second"}}));
}

TEST_F(ZeltoProgram, InteractiveChatCommandsAndHistory)
{
    server.enqueue(reply({"Hi there"}));
    server.enqueue(reply({"Again"}));
    const ZeltoRun r = run({}, "hello\n\nHISTORY\nclear\nhistory\n again\nQuit\nnever sent\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.standardOutput,
              "Zelto CLI v1.0.0\nA CLI interface for Claude through Anthropic's API\n"
              "Type 'exit' to quit, 'clear' to clear history, 'history' to view conversation\n\n"
              "\n> \nYou: hello\n\nClaude: Hi there\n"
              "\n> \n> === Conversation History ===\n1. User: hello...\n2. Assistant: Hi there...\n========================\n"
              "\n> Conversation history cleared.\n"
              "\n> === Conversation History ===\n========================\n"
              "\n> \nYou:  again\n\nClaude: Again\n"
              "\n> Goodbye!\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(turns(requests[1]), (QList<QPair<QString, QString>>{{"user", " again"}})); // cleared before
}

TEST_F(ZeltoProgram, InteractiveChatReportsAFailureOnceAndGoesOn)
{
    struct Case {
        const char *format;
        QByteArray standardOutput;
        QByteArray standardError;
    };
    const Case cases[] = {
        {"terminal",
         "Zelto CLI v1.0.0\nA CLI interface for Claude through Anthropic's API\n"
         "Type 'exit' to quit, 'clear' to clear history, 'history' to view conversation\n\n"
         "\n> \nYou: first\n\n> \nYou: second\n\nClaude: fine\n\n> Goodbye!\n",
         "Error: HTTP Error 529: Overloaded\n"},
        {"json",
         R"({"type":"welcome","version":"1.0.0"})" "\n" R"({"type":"prompt"})" "\n" R"({"type":"user","content":"first"})" "\n"
         R"({"type":"error","message":"Error: HTTP Error 529: Overloaded"})" "\n" R"({"type":"prompt"})" "\n"
         R"({"type":"user","content":"second"})" "\n" R"({"type":"assistant_start"})" "\n"
         R"({"type":"assistant_chunk","content":"fine"})" "\n" R"({"type":"assistant_end"})" "\n" R"({"type":"prompt"})" "\n"
         R"({"type":"info","message":"Goodbye!"})" "\n",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        server.enqueue(FakeHttpServer::json(529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"));
        server.enqueue(reply({"fine"}));
        const ZeltoRun r = run({QStringLiteral("--output-format"), QString::fromUtf8(c.format)}, "first\nsecond\n");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.standardOutput, c.standardOutput);
        EXPECT_EQ(r.standardError, c.standardError);
    }
}

// The runs have no session bus, so no keyring: that is what a run without a key is told.
const char *const kNoKeyringNoKey =
    "Error: API key not found, because the keyring could not be read: Could not read the secret in the Secret Service "
    "keyring: no keyring service is running (there is no session bus). Set ANTHROPIC_API_KEY environment variable or "
    "use --api-key option\n";

TEST_F(ZeltoProgram, FailuresAreSaidOnceOnStandardErrorWithStatusOne)
{
    struct Case {
        const char *name;
        QStringList args;
        std::optional<FakeHttpServer::Reply> reply;
        const char *key; ///< ANTHROPIC_API_KEY; nullptr: unset
        QByteArray standardOutput;
        QByteArray standardError;
    };
    const Case cases[] = {
        {"HTTP error with the API's message, app format", {"ask", "q", "--output-format", "app"},
         FakeHttpServer::json(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
         "test-key", "ZELTO-CIL:USER:q\nZELTO-CIL:ERROR:Error: HTTP Error 401: invalid x-api-key\n",
         "Error: HTTP Error 401: invalid x-api-key\n"},
        {"HTTP error without a body, terminal format: no reply label, no error on standard output", {"ask", "q"},
         FakeHttpServer::json(500, ""), "test-key", "\nYou: q\n", "Error: HTTP Error 500: HTTP Error\n"},
        {"error event inside the stream: the partial reply keeps its line", {"ask", "q"},
         FakeHttpServer::sse({textEvent("partial"), "event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\","
                                                    "\"message\":\"Overloaded\"}}\n\n", textEvent("never")}),
         "test-key", "\nYou: q\n\nClaude: partial\n", "Error: Streaming error: Overloaded\n"},
        {"json format: one error object on standard output", {"ask", "q", "--output-format", "json"},
         FakeHttpServer::json(500, ""), "test-key",
         R"({"type":"user","content":"q"})" "\n" R"({"type":"error","message":"Error: HTTP Error 500: HTTP Error"})" "\n",
         "Error: HTTP Error 500: HTTP Error\n"},
        {"no key in json format", {"ask", "q", "--output-format", "json"}, std::nullopt, nullptr, "",
         kNoKeyringNoKey},
        {"an empty ANTHROPIC_API_KEY counts as missing", {"ask", "q", "--output-format", "app"}, std::nullopt, "", "",
         kNoKeyringNoKey},
        {"no key, terminal format, standard input not a terminal: no prompt", {"ask", "q"}, std::nullopt, nullptr, "",
         kNoKeyringNoKey},
        {"unreadable chat file", {"chat", "-f", "/nonexistent/x.txt"}, std::nullopt, "test-key", "",
         "Error: Cannot read file /nonexistent/x.txt: No such file or directory\n"},
        {"missing review path", {"review", "no/such/path"}, std::nullopt, "test-key", "", "Error: Path not found: no/such/path\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer caseServer;
        if (c.reply)
            caseServer.enqueue(*c.reply);
        QProcessEnvironment e = env(false);
        if (c.key)
            e.insert(QStringLiteral("ANTHROPIC_API_KEY"), QString::fromUtf8(c.key));
        e.insert(QStringLiteral("ANTHROPIC_BASE_URL"), caseServer.url());
        // Something on standard input that must not be taken for a key.
        const ZeltoRun r = ZeltoRun::run(c.args, e, "sk-from-a-pipe\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.standardOutput, c.standardOutput);
        EXPECT_EQ(r.standardError, c.standardError);
        EXPECT_EQ(caseServer.requests().size(), c.reply ? 1 : 0);
    }
}

TEST_F(ZeltoProgram, BaseUrlFollowsTheSharedRule)
{
    const QString local = server.url();
    struct Case {
        QString value;
        QByteArray reason;
    };
    const Case refused[] = {
        {QStringLiteral("http://api.example.com"), "plain http is allowed only for this machine"},
        {local + QStringLiteral("/?key=1"), "it must not have a query"},
        {local + QStringLiteral("#x"), "it must not have a query (?...) or a fragment"},
        {QStringLiteral("api.example.com"), "it must be an absolute https URL"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.value.toStdString());
        QProcessEnvironment e = env();
        e.insert(QStringLiteral("ANTHROPIC_BASE_URL"), c.value);
        const ZeltoRun r = ZeltoRun::run({QStringLiteral("ask"), QStringLiteral("q")}, e);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.standardOutput.isEmpty());
        EXPECT_TRUE(r.standardError.startsWith("Error: ANTHROPIC_BASE_URL is not usable: " + c.reason))
            << r.standardError.toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // A closed loopback port: one network error on standard error that names the URL tried.
    quint16 closedPort;
    {
        FakeHttpServer gone;
        closedPort = gone.port();
    }
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("ANTHROPIC_BASE_URL"), QStringLiteral("http://localhost:%1/").arg(closedPort));
    const ZeltoRun refusedConnection = ZeltoRun::run({QStringLiteral("ask"), QStringLiteral("q")}, e);
    EXPECT_EQ(refusedConnection.exitCode, 1);
    EXPECT_EQ(refusedConnection.standardOutput, "\nYou: q\n");
    EXPECT_EQ(refusedConnection.standardError,
              QStringLiteral("Error: Network error: Connection refused (POST http://localhost:%1/v1/messages)\n")
                  .arg(closedPort)
                  .toUtf8());
}

TEST_F(ZeltoProgram, RedirectsAreNotFollowed)
{
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        FakeHttpServer elsewhere;
        FakeHttpServer::Reply redirect;
        redirect.status = status;
        redirect.headers = {{"Location", elsewhere.url().toUtf8() + "/v1/messages"}};
        server.enqueue(redirect);
        elsewhere.enqueue(reply({"from elsewhere"}));
        const ZeltoRun r = run({QStringLiteral("ask"), QStringLiteral("q")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.standardError, "Error: HTTP Error " + QByteArray::number(status) + ": the server redirected the request to "
                                       + elsewhere.url().toUtf8()
                                       + "/v1/messages; redirects are not followed, so the API key is not sent there\n");
        EXPECT_TRUE(elsewhere.requests().isEmpty());
    }
}

TEST_F(ZeltoProgram, OnlyACompleteStreamCountsAsAReply)
{
    const QByteArray cut = "Error: Streaming error: the reply ended before it was complete\n";
    FakeHttpServer::Reply shortBody = FakeHttpServer::sse({textEvent("x = ")});
    shortBody.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("5000")));
    FakeHttpServer::Reply html;
    html.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    html.chunks = {"<html><body>Welcome to the proxy</body></html>"};
    FakeHttpServer::Reply untyped;
    untyped.chunks = {textEvent("x") + "data: {\"type\":\"message_stop\"}\n\n"};
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        QByteArray standardError;
    };
    const Case cases[] = {
        {"an HTML page", html,
         "Error: Invalid response from API: expected an event stream (text/event-stream), got text/html; is "
         "ANTHROPIC_BASE_URL the API's address?\n"},
        {"plain JSON", FakeHttpServer::json(200, R"({"content":[{"type":"text","text":"x = 1"}]})"),
         "Error: Invalid response from API: expected an event stream (text/event-stream), got application/json; is "
         "ANTHROPIC_BASE_URL the API's address?\n"},
        {"a stream without a content type", untyped,
         "Error: Invalid response from API: expected an event stream (text/event-stream), got a reply without a content "
         "type; is ANTHROPIC_BASE_URL the API's address?\n"},
        {"an empty stream", FakeHttpServer::sse({}), cut},
        {"a stream cut before message_stop", FakeHttpServer::sse({textEvent("x = "), textEvent("1")}), cut},
        {"a stream that says [DONE] first", FakeHttpServer::sse({textEvent("x = 1"), "data: [DONE]\n\n"}), cut},
        {"a body shorter than its Content-Length", shortBody, ""},
        // Streams that would grow without end: a line that is never ended, and data lines that
        // are never followed by the blank line that dispatches them.
        {"a line that never ends", FakeHttpServer::sse({"data: " + QByteArray(5 * 1024 * 1024, 'x')}),
         "Error: Invalid response from API: a line of the reply's event stream is longer than 4 MB\n"},
        {"an event that never ends",
         FakeHttpServer::sse(QList<QByteArray>(9, "data: " + QByteArray(1024 * 1024, 'y') + "\n")),
         "Error: Invalid response from API: an event of the reply's event stream is larger than 8 MB\n"},
    };
    const QString out = home.filePath(QStringLiteral("out.py"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile existing(out);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old content");
        existing.close();

        server.enqueue(c.reply);
        const ZeltoRun r = run({QStringLiteral("code"), QStringLiteral("x"), QStringLiteral("-o"), out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.standardOutput.contains("Code written to")) << r.standardOutput.toStdString();
        if (c.standardError.isEmpty()) {
            EXPECT_TRUE(r.standardError.startsWith("Error: Network error: the connection closed after "))
                << r.standardError.toStdString();
            EXPECT_TRUE(r.standardError.contains(" of the 5000 bytes the reply announced")) << r.standardError.toStdString();
        } else {
            EXPECT_EQ(r.standardError, c.standardError);
        }
        QFile kept(out);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "old content");
    }
}

TEST_F(ZeltoProgram, AnEchoedKeyIsNeverShown)
{
    const QByteArray key = "sk-ant-echo-123";
    const FakeHttpServer::Reply echoes[] = {
        FakeHttpServer::json(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key: )" + key
                                      + R"("}})"),
        FakeHttpServer::sse({"data: {\"type\":\"error\",\"error\":{\"type\":\"proxy\",\"message\":\"bad key " + key
                             + "\"}}\n\n"}),
    };
    for (const FakeHttpServer::Reply &echo : echoes) {
        for (const char *format : {"terminal", "json", "app"}) {
            SCOPED_TRACE(format);
            server.enqueue(echo);
            QProcessEnvironment e = env();
            e.insert(QStringLiteral("ANTHROPIC_API_KEY"), QString::fromUtf8(key));
            const ZeltoRun r = ZeltoRun::run({QStringLiteral("ask"), QStringLiteral("q"), QStringLiteral("--output-format"),
                                              QString::fromUtf8(format)},
                                             e);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_FALSE(r.standardOutput.contains(key)) << r.standardOutput.toStdString();
            EXPECT_FALSE(r.standardError.contains(key)) << r.standardError.toStdString();
            EXPECT_TRUE(r.standardError.contains("[redacted]")) << r.standardError.toStdString();
        }
    }
}

TEST_F(ZeltoProgram, EachChunkIsWrittenAsItArrives)
{
    server.enqueue(FakeHttpServer::sse({textEvent("first"), textEvent("second") + "data: {\"type\":\"message_stop\"}\n\n"}, 700));
    QProcess process;
    process.setProcessEnvironment(env());
    process.start(ZeltoRun::program(), {QStringLiteral("ask"), QStringLiteral("q"), QStringLiteral("--output-format"),
                                        QStringLiteral("app")});
    process.closeWriteChannel();
    QByteArray seen;
    while (!seen.contains("CHUNK:first\n") && process.waitForReadyRead(5000))
        seen += process.readAllStandardOutput();
    ASSERT_TRUE(seen.contains("CHUNK:first\n")) << seen.toStdString();
    // The first piece was on the pipe while the second one was still on its way.
    EXPECT_FALSE(seen.contains("second"));
    ASSERT_TRUE(process.waitForFinished(10000));
    seen += process.readAllStandardOutput();
    EXPECT_TRUE(seen.endsWith("CHUNK:second\nZELTO-CIL:ASSISTANT:END\n"));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(ZeltoProgram, TerminalGetsColoursOnlyOnATerminal)
{
    server.enqueue(reply({"Hi"}));
    const ZeltoRun r = ZeltoRun::runOnTerminal({QStringLiteral("ask"), QStringLiteral("q")}, env());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.standardOutput, "\n\x1b[1;34mYou:\x1b[0m q\n\n\x1b[1;35mClaude:\x1b[0m Hi\n");
}

TEST_F(ZeltoProgram, ControlSequencesFromTheModelAreInertOnATerminal)
{
    // Retitle the window, clear the screen, return to the start of the line.
    const QByteArray hostile = "\\u001b]0;pwned\\u0007\\u001b[2Jok\\rhidden";
    server.enqueue(reply({hostile}));
    const ZeltoRun onTerminal = ZeltoRun::runOnTerminal({QStringLiteral("ask"), QStringLiteral("q")}, env());
    EXPECT_EQ(onTerminal.exitCode, 0);
    EXPECT_TRUE(onTerminal.standardOutput.endsWith(
        "\x1b[1;35mClaude:\x1b[0m \\x1b]0;pwned\\x07\\x1b[2Jok\\rhidden\n"))
        << onTerminal.standardOutput.toStdString();

    // Piped, the text is the program's data and stays as the model sent it.
    server.enqueue(reply({hostile}));
    const ZeltoRun piped = run({QStringLiteral("ask"), QStringLiteral("q")});
    EXPECT_TRUE(piped.standardOutput.endsWith("Claude: \x1b]0;pwned\x07\x1b[2Jok\rhidden\n"));
}

TEST_F(ZeltoProgram, JsonFormatWritesOnlyJsonObjects)
{
    const QString out = home.filePath(QStringLiteral("json-out.py"));
    struct Case {
        const char *name;
        QStringList args;
        QByteArray input;
        QStringList types;
    };
    const Case cases[] = {
        {"code to standard output", {"code", "x"}, {}, {"info", "code"}},
        {"code to a file", {"code", "x", "-o", out}, {}, {"info", "info"}},
        {"code under review", {"code", "x", "--review"}, "y\n", {"info", "info", "code", "info", "prompt", "question", "code"}},
        {"rejected code", {"code", "x", "--review"}, "n\n", {"info", "info", "code", "info", "prompt", "question", "error"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(reply({"```py\\nprint(1)\\n```"}));
        const ZeltoRun r = run(c.args + QStringList{QStringLiteral("--output-format"), QStringLiteral("json")}, c.input);
        QStringList types;
        for (const QByteArray &line : r.standardOutput.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            ASSERT_TRUE(error.error == QJsonParseError::NoError && doc.isObject()) << line.toStdString();
            types.append(doc.object().value(QLatin1String("type")).toString());
        }
        EXPECT_TRUE(r.standardOutput.endsWith('\n'));
        EXPECT_EQ(types, c.types) << r.standardOutput.toStdString();
    }
}

TEST_F(ZeltoProgram, AppFormatKeepsEveryCharacterOfTheReply)
{
    server.enqueue(FakeHttpServer::sse({
        textEvent("ends in CR\\r"),
        // The form the event-stream format also allows: no blank after "data:".
        "data:{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"tight\"}}\n\n",
        textEvent("bad \xff byte"),
        "data: {\"type\":\"message_stop\"}\n\n",
    }));
    const ZeltoRun r = run({QStringLiteral("ask"), QStringLiteral("q"), QStringLiteral("--output-format"), QStringLiteral("app")});
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    EXPECT_EQ(r.standardOutput, "ZELTO-CIL:USER:q\nZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:ends in CR\\r\n"
                                "ZELTO-CIL:ASSISTANT:CHUNK:tight\nZELTO-CIL:ASSISTANT:CHUNK:bad \xef\xbf\xbd byte\n"
                                "ZELTO-CIL:ASSISTANT:END\n");
}

TEST_F(ZeltoProgram, AppFormatCarriesControlsEscapedAndTheReaderGetsTheExactReply)
{
    // Retitle, bell, clear screen, a right-to-left override and a C1 CSI, among ordinary text,
    // a line feed, a tab and an emoji that must arrive as they were sent.
    server.enqueue(reply({"e\\u001b]0;PWNED\\u0007\\u001b[2Jx\\u202egnp.exe", " \\u009b1m\\n\\tcaf\\u00e9 \\ud83d\\ude00 C:\\\\x1b"}));
    const ZeltoRun r = run({QStringLiteral("ask"), QStringLiteral("q"), QStringLiteral("--output-format"), QStringLiteral("app")});
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    EXPECT_FALSE(r.standardOutput.contains('\x1b') || r.standardOutput.contains('\x07')
                 || r.standardOutput.contains("\xe2\x80\xae") || r.standardOutput.contains("\xc2\x9b"))
        << r.standardOutput.toStdString();
    QString replyText;
    for (const QByteArray &line : r.standardOutput.split('\n')) {
        const ProtocolLine read = ProtocolLine::parse(QString::fromUtf8(line));
        if (read.type == ProtocolLine::Type::AssistantChunk)
            replyText += read.payload;
    }
    EXPECT_EQ(replyText, QStringLiteral("e\x1b]0;PWNED\x07\x1b[2Jx\u202egnp.exe \u009b1m\n\tcaf\u00e9 \U0001F600 C:\\x1b"));
}

TEST_F(ZeltoProgram, ReplyLimitMustBeAWholeNumberOfSeconds)
{
    QProcessEnvironment e = env();
    e.insert(QStringLiteral("ZELTO_REPLY_TIMEOUT"), QStringLiteral("10m"));
    const ZeltoRun r = ZeltoRun::run({QStringLiteral("ask"), QStringLiteral("q")}, e);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.standardError, "Error: ZELTO_REPLY_TIMEOUT must be a whole number of seconds from 1 to 86400, not \"10m\"\n");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ZeltoProgram, TypedKeyIsNotEchoedAndIsUsedWhenItCannotBeSaved)
{
    server.enqueue(reply({"ok"}));
    const ZeltoRun r = ZeltoRun::runOnTerminal({QStringLiteral("ask"), QStringLiteral("q")}, env(false),
                                               {{"(It will be saved securely in your Secret Service keyring)\n", "  sk-typed-secret \n"}});
    EXPECT_EQ(r.exitCode, 0) << r.standardOutput.toStdString();
    EXPECT_FALSE(r.standardOutput.contains("sk-typed-secret")) << r.standardOutput.toStdString();
    EXPECT_TRUE(r.standardOutput.contains("\nWarning: Failed to save API key to keychain: ")) << r.standardOutput.toStdString();
    EXPECT_TRUE(r.standardOutput.endsWith("\x1b[1;35mClaude:\x1b[0m ok\n"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().headers.value("x-api-key"), "sk-typed-secret");
}

TEST_F(ZeltoProgram, AKeyHandedOverOnItsChannelIsUsedOnceAndOverTheInheritedOne)
{
    // As the application's terminal panel starts the tool: the key on a channel named in the
    // tool's environment, the shell's own key (if any) inherited beside it.
    const std::optional<SendableKey> handed = SendableKey::from(QStringLiteral("sk-handed-SECRET"));
    ASSERT_TRUE(handed);
    const std::unique_ptr<CredentialChannel> channel = KeyHandOver::offer(*handed);
    ASSERT_TRUE(channel->isOpen()) << channel->error().toStdString();
    QProcessEnvironment e = env();
    e.insert(QLatin1String(KeyHandOver::kVariable), channel->socketPath());
    const struct {
        const char *why;
        const char *sent;
    } runs[] = {
        {"the handed key wins over ANTHROPIC_API_KEY", "sk-handed-SECRET"},
        // The same line again (from the shell's history) finds no channel.
        {"the channel answers once", "test-key"},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.why);
        server.enqueue(reply({"ok"}));
        const ZeltoRun r = ZeltoRun::run({QStringLiteral("ask"), QStringLiteral("q")}, e);
        EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().last().headers.value("x-api-key"), run.sent);
        EXPECT_FALSE(r.standardOutput.contains("sk-handed-SECRET"));
        EXPECT_TRUE(channel->answered());
    }
}

TEST_F(ZeltoProgram, CodeWritesTheUnwrappedCodeAtomically)
{
    const QString out = home.filePath(QStringLiteral("out.py"));
    QFile existing(out);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old content");
    existing.close();

    server.enqueue(reply({"```python\\n", "print(1)\\n```\\n"}));
    const ZeltoRun written = run({QStringLiteral("code"), QStringLiteral("print one"), QStringLiteral("-o"), out,
                                  QStringLiteral("--output-format"), QStringLiteral("app")});
    EXPECT_EQ(written.exitCode, 0) << written.standardError.toStdString();
    EXPECT_EQ(written.standardOutput, "ZELTO-CIL:INFO:Processing code request...\nCode written to: " + out.toUtf8() + "\n");
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), "print(1)");
    const QString prompt = turns(server.requests().value(0)).value(0).second;
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("You are a code generation and modification assistant.")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("\n\nprint one\n\nPlease provide the code without any explanations or markdown "
                                               "formatting unless specifically requested.")));

    // A folder that does not exist: the command fails and claims nothing.
    server.enqueue(reply({"x = 1"}));
    const QString unwritable = home.filePath(QStringLiteral("missing/dir/out.py"));
    const ZeltoRun failed = run({QStringLiteral("code"), QStringLiteral("x"), QStringLiteral("-o"), unwritable});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(failed.standardOutput.contains("Code written to:"));
    EXPECT_TRUE(failed.standardError.startsWith("Error: Cannot write " + unwritable.toUtf8() + ": "));
}

TEST_F(ZeltoProgram, CodeReviewAnswers)
{
    struct Case {
        QByteArray answer;
        bool accepted;
    };
    const Case cases[] = {{"y\n", true}, {"Y", true}, {"yes\n", false}, {"n\n", false}, {"\n", false}, {"", false}, {" y\n", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        server.enqueue(reply({"```c\\nint x;\\n```"}));
        const ZeltoRun r = run({QStringLiteral("code"), QStringLiteral("x"), QStringLiteral("--review")}, c.answer);
        const QByteArray shown = "Processing code request...\n\n=== Generated Code ===\nint x;\n=== End of Code ===\n\n"
                                 "\n> Apply this code? (y/n): ";
        if (c.accepted) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.standardOutput, shown + "int x;\n");
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.standardOutput, shown);
            EXPECT_EQ(r.standardError, "Error: Code review was rejected by user\n");
        }
    }
}

TEST_F(ZeltoProgram, ReviewSendsOneRequestPerCodeFile)
{
    QTemporaryDir tree;
    const auto touch = [&](const QString &relative, const QByteArray &content) {
        QDir(tree.path()).mkpath(QFileInfo(tree.filePath(relative)).path());
        QFile f(tree.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    touch(QStringLiteral("a.py"), "print(1)\n");
    touch(QStringLiteral("src/B.RS"), "fn main() {}\n");
    touch(QStringLiteral("docs/readme.md"), "# no\n");
    touch(QStringLiteral(".git/hook.py"), "no\n");
    touch(QStringLiteral("big.c"), QByteArray(1024 * 1024 + 1, 'x'));

    server.enqueue(reply({"Looks fine."}));
    server.enqueue(reply({"Also fine."}));
    const ZeltoRun r = run({QStringLiteral("review"), tree.path(), QStringLiteral("--type"), QStringLiteral("security"),
                            QStringLiteral("--output-format"), QStringLiteral("app")});
    EXPECT_EQ(r.exitCode, 0) << r.standardError.toStdString();
    const QByteArray root = tree.path().toUtf8();
    EXPECT_EQ(r.standardOutput,
              "ZELTO-CIL:INFO:Reviewing directory: " + root + "\nZELTO-CIL:INFO:Found 3 code files to review\n"
              "ZELTO-CIL:INFO:\\n--- Reviewing: " + root + "/a.py ---\nZELTO-CIL:INFO:Reviewing file: " + root + "/a.py\n"
              "ZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:Looks fine.\nZELTO-CIL:ASSISTANT:END\n"
              "ZELTO-CIL:INFO:\\n--- Reviewing: " + root + "/big.c ---\nZELTO-CIL:INFO:Reviewing file: " + root + "/big.c\n"
              "ZELTO-CIL:WARNING:Skipped " + root + "/big.c: the file is larger than 1 MiB\n"
              "ZELTO-CIL:INFO:\\n--- Reviewing: " + root + "/src/B.RS ---\nZELTO-CIL:INFO:Reviewing file: " + root + "/src/B.RS\n"
              "ZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:Also fine.\nZELTO-CIL:ASSISTANT:END\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const QString first = turns(requests[0]).value(0).second;
    EXPECT_TRUE(first.contains(QStringLiteral("Focus on security issues")));
    EXPECT_TRUE(first.contains(QStringLiteral("\n\nFile: a.py\nPath: ") + tree.path() + QStringLiteral("/a.py\n\nContent:\n```\nprint(1)\n")));
    EXPECT_EQ(turns(requests[1]).size(), 1); // each file alone, no earlier review
}
