#include <Http/MessagesExchange.h>
#include <ZeltoKit/MessagesClient.h>
#include <Platform/Clock.h>
#include <ZeltoKit/Conversation.h>
#include <Security/SecretStore.h>

#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"
#include "support/WaitUntil.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString key = QStringLiteral("sk-test-key-0123456789");

QByteArray event(const QByteArray &json) { return "event: x\ndata: " + json + "\n\n"; }
QByteArray textEvent(const QByteArray &text)
{
    return event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + "\"}}");
}
const QByteArray messageStart =
    event(R"({"type":"message_start","message":{"id":"m","type":"message","role":"assistant","content":[],"model":"m","usage":{"input_tokens":25,"output_tokens":1}}})");
// A real reply's closing delta: no delta type, only the output count.
const QByteArray messageDelta =
    event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":15}})");
const QByteArray messageStop = event(R"({"type":"message_stop"})");

QByteArray okBody(const QByteArray &content)
{
    return R"({"id":"msg_1","type":"message","role":"assistant","model":"m","content":)" + content
        + R"(,"stop_reason":"end_turn","usage":{"input_tokens":10,"output_tokens":4}})";
}

struct ClientFixture {
    FakeHttpServer server;
    MessagesClient client{Clock::system()};
    Conversation conversation;

    ClientFixture() { client.configure({key, QUrl(server.url())}); }

    ApiResult<MessagesResponse> send(const QString &content, Conversation *target,
                                     const MessagesClient::Overrides &overrides = {})
    {
        std::optional<ApiResult<MessagesResponse>> result;
        bool done = false;
        client.sendMessage(content, target, overrides, [&](const ApiResult<MessagesResponse> &r) {
            result = r;
            done = true;
        });
        EXPECT_FALSE(done) << "the callback must not run inside the call";
        EXPECT_TRUE(waitFor(done)) << "the exchange did not end";
        return *result;
    }

    std::optional<ApiError> stream(const QString &content, QStringList *tokens = nullptr,
                                   std::function<void(const QString &)> onToken = {})
    {
        std::optional<ApiError> error;
        bool done = false;
        client.streamMessage(content, conversation, {}, [&](const QString &t) {
            if (tokens)
                tokens->append(t);
            if (onToken)
                onToken(t);
        }, [&](const std::optional<ApiError> &e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(waitFor(done)) << "the exchange did not end";
        return error;
    }

    QJsonObject lastBody() const { return QJsonDocument::fromJson(server.requests().last().body).object(); }
};

QStringList roles(const Conversation &c)
{
    QStringList out;
    for (const Message &m : c.messages())
        out << m.role + u':' + m.content;
    return out;
}

} // namespace

TEST(MessagesClient, PlainExchangeSendsTheHistoryAndRecordsTheReply)
{
    ClientFixture f;
    f.conversation.addMessage({QStringLiteral("user"), QStringLiteral("earlier")});
    f.conversation.addMessage({QStringLiteral("assistant"), QStringLiteral("answer")});
    f.server.enqueue(FakeHttpServer::json(200, okBody(R"([{"type":"text","text":"first"},{"type":"text","text":"second"}])")));

    const ApiResult<MessagesResponse> r = f.send(QStringLiteral("now"), &f.conversation, {std::nullopt, 99, QString()});
    ASSERT_TRUE(r.ok()) << r.error().description().toStdString();
    EXPECT_EQ(r.value().text(), QStringLiteral("first"));

    const FakeHttpServer::Request request = f.server.requests().last();
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.headers.value("x-api-key"), key.toUtf8());
    EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
    const QJsonObject body = f.lastBody();
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("claude-3-opus-20240229"));
    EXPECT_EQ(body.value("max_tokens").toInt(), 99);
    EXPECT_EQ(body.value("temperature").toDouble(), 0.7);
    EXPECT_EQ(body.value("stream").toBool(true), false);
    // An empty system text is the caller's choice and goes out as such.
    ASSERT_TRUE(body.contains("system"));
    EXPECT_EQ(body.value("system").toString(QStringLiteral("absent")), QString());
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].toObject(), (QJsonObject{{"role", "user"}, {"content", "now"}}));

    EXPECT_EQ(roles(f.conversation),
              (QStringList{"user:earlier", "assistant:answer", "user:now", "assistant:first"}));
    EXPECT_EQ(f.conversation.totalInputTokens(), 10);
    EXPECT_EQ(f.conversation.totalOutputTokens(), 4);
}

TEST(MessagesClient, PlainExchangeEdgeReplies)
{
    // A first block without text records the question and the counts, no reply.
    {
        ClientFixture f;
        f.server.enqueue(FakeHttpServer::json(200, okBody(R"([{"type":"tool_use"},{"type":"text","text":"later"}])")));
        ASSERT_TRUE(f.send(QStringLiteral("q"), &f.conversation).ok());
        EXPECT_EQ(roles(f.conversation), QStringList{"user:q"});
        EXPECT_EQ(f.conversation.totalInputTokens(), 10);
    }
    // Without a conversation exactly one message goes out and nothing is recorded.
    {
        ClientFixture f;
        f.conversation.addMessage({QStringLiteral("user"), QStringLiteral("not sent")});
        f.server.enqueue(FakeHttpServer::json(200, okBody(R"([{"type":"text","text":"a"}])")));
        ASSERT_TRUE(f.send(QStringLiteral("q"), nullptr).ok());
        EXPECT_EQ(f.lastBody().value("messages").toArray().size(), 1);
        EXPECT_FALSE(f.lastBody().contains("system"));
        EXPECT_EQ(f.conversation.messages().size(), 1);
    }
    // A 200 reply without usage is no reply; the conversation stays as it was.
    {
        ClientFixture f;
        f.server.enqueue(FakeHttpServer::json(200, R"({"id":"1","model":"m","role":"assistant","content":[]})"));
        const ApiResult<MessagesResponse> r = f.send(QStringLiteral("q"), &f.conversation);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), ApiError::Kind::decodingError);
        EXPECT_TRUE(f.conversation.messages().isEmpty());
        EXPECT_EQ(f.conversation.totalInputTokens(), 0);
    }
}

TEST(MessagesClient, ErrorRepliesAreDescribedByTheirType)
{
    struct Case {
        int status;
        QByteArray body;
        QString description;
    };
    const Case cases[] = {
        {429, R"({"type":"error","error":{"type":"rate_limit_error","message":"slow down"}})", "Rate limit exceeded"},
        {402, R"({"error":{"type":"insufficient_credit_error","message":"pay"}})", "Insufficient credits"},
        // The type decides, whatever the status.
        {500, R"({"error":{"type":"authentication_error","message":"bad key"}})", "Invalid API key"},
        {529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})", "API error (overloaded_error): Overloaded"},
        {502, "<html>Bad gateway</html>", "Network error: HTTP 502"},
        {400, R"({"error":{"type":"invalid_request_error"}})", "Network error: HTTP 400"},
        {400, R"({"error":"just text"})", "Network error: HTTP 400"},
        // Without the API's words (a gateway's page), the status still says what it is about.
        {401, R"({"error":"bad key"})", "Invalid API key"},
        {402, "{}", "Insufficient credits"},
        {429, "<html>Too many requests</html>", "Rate limit exceeded"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(MessagesClient::parseError(c.body, c.status).description(), c.description);
    }

    // Through the wire: a proxy that echoes the key gets it redacted, and the conversation is
    // left as it was.
    ClientFixture f;
    f.server.enqueue(FakeHttpServer::json(
        400, R"({"error":{"type":"invalid_request_error","message":"bad header x-api-key: )" + key.toUtf8() + "\"}}"));
    const ApiResult<MessagesResponse> r = f.send(QStringLiteral("q"), &f.conversation);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().description(), QStringLiteral("API error (invalid_request_error): bad header x-api-key: [redacted]"));
    EXPECT_TRUE(f.conversation.messages().isEmpty());
}

// A busy or overloaded API says when to come back (Retry-After, in seconds or as a date); the
// error says it too, from the header, and says nothing of the kind when the header is absent.
TEST(MessagesClient, ABusyApiSaysWhenToTryAgain)
{
    struct Case {
        int status;
        QByteArray body;
        QByteArray retryAfter;
        QString description;
    };
    const Case cases[] = {
        {429, R"({"error":{"type":"rate_limit_error","message":"slow down"}})", "30",
         "Rate limit exceeded. Try again in 30 seconds."},
        {529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})", "1",
         "API error (overloaded_error): Overloaded. Try again in 1 second."},
        {429, R"({"error":{"type":"rate_limit_error","message":"slow down"}})", "", "Rate limit exceeded"},
        {429, R"({"error":{"type":"rate_limit_error","message":"slow down"}})", "soon", "Rate limit exceeded"},
        // Only a busy server's answer is about waiting.
        {400, R"({"error":{"type":"invalid_request_error","message":"bad"}})", "30", "API error (invalid_request_error): bad"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        ClientFixture f;
        FakeHttpServer::Reply reply = FakeHttpServer::json(c.status, c.body);
        if (!c.retryAfter.isEmpty())
            reply.headers.append({"Retry-After", c.retryAfter});
        f.server.enqueue(reply);
        const ApiResult<MessagesResponse> r = f.send(QStringLiteral("q"), &f.conversation);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().description(), c.description);
    }

    const QDateTime now(QDate(2015, 10, 21), QTime(7, 27, 0), Qt::UTC);
    EXPECT_EQ(ApiError::retryAfterFrom("Wed, 21 Oct 2015 07:28:00 GMT", now), 60);
    EXPECT_EQ(ApiError::retryAfterFrom("Wed, 21 Oct 2015 07:00:00 GMT", now), 0);
    EXPECT_EQ(ApiError::retryAfterFrom(" 120 ", now), 120);
    EXPECT_EQ(ApiError::retryAfterFrom("-5", now), std::nullopt);
}

TEST(MessagesClient, NothingIsSentWithoutAUsableConfiguration)
{
    FakeHttpServer server;
    Conversation conversation;
    {
        MessagesClient client(Clock::system());
        bool done = false;
        client.sendMessage(QStringLiteral("q"), &conversation, {}, [&](const ApiResult<MessagesResponse> &r) {
            EXPECT_EQ(r.error().description(), QStringLiteral("Invalid API key"));
            done = true;
        });
        ASSERT_TRUE(waitFor(done)) << "the exchange did not end";
        done = false;
        client.streamMessage(QStringLiteral("q"), conversation, {}, {}, [&](const std::optional<ApiError> &e) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->kind(), ApiError::Kind::invalidAPIKey);
            done = true;
        });
        EXPECT_FALSE(conversation.isStreaming()) << "untouched without a configuration";
        ASSERT_TRUE(waitFor(done)) << "the exchange did not end";
    }
    {
        // The key may travel in the clear only to this machine.
        MessagesClient client(Clock::system());
        client.configure({key, QUrl(QStringLiteral("http://example.com"))});
        bool done = false;
        client.streamMessage(QStringLiteral("q"), conversation, {}, {}, [&](const std::optional<ApiError> &e) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->kind(), ApiError::Kind::invalidURL);
            EXPECT_TRUE(e->description().startsWith(QStringLiteral("Invalid URL: ")));
            done = true;
        });
        ASSERT_TRUE(waitFor(done)) << "the exchange did not end";
        EXPECT_FALSE(conversation.isStreaming());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(conversation.messages().isEmpty());
}

TEST(MessagesClient, StreamShowsTheReplyAsItArrivesAndRecordsIt)
{
    ClientFixture f;
    // Events split across pieces, an unknown event, a payload that is not JSON, and the
    // closing delta with only the output count.
    const QByteArray hello = textEvent("Hel");
    f.server.enqueue(FakeHttpServer::sse({messageStart + hello.left(20), hello.mid(20) + event(R"({"type":"ping"})"),
                                          "data: {not json\n\n" + event(R"({"type":"future_event","x":1})")
                                              + textEvent("lo \\u00e9") + textEvent("!"),
                                          messageDelta + messageStop},
                                         5));
    QStringList seen; // streamingText as each token arrives
    bool streamingDuring = false;
    QStringList tokens;
    testing::internal::CaptureStdout();
    const std::optional<ApiError> error = f.stream(QStringLiteral("hi"), &tokens, [&](const QString &) {
        seen << f.conversation.streamingText();
        streamingDuring = f.conversation.isStreaming();
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string()) << "the library prints nothing";

    ASSERT_FALSE(error) << error->description().toStdString();
    EXPECT_EQ(tokens, (QStringList{"Hel", QStringLiteral("lo \u00e9"), "!"}));
    EXPECT_EQ(seen, (QStringList{"Hel", QStringLiteral("Hello \u00e9"), QStringLiteral("Hello \u00e9!")}));
    EXPECT_TRUE(streamingDuring);
    EXPECT_EQ(roles(f.conversation), (QStringList{"user:hi", QStringLiteral("assistant:Hello \u00e9!")}));
    EXPECT_EQ(tokens.join(QString()), f.conversation.messages().last().content);
    // Running totals: 25 in, and the closing delta's 15 out replaces the start's 1.
    EXPECT_EQ(f.conversation.totalInputTokens(), 25);
    EXPECT_EQ(f.conversation.totalOutputTokens(), 15);
    EXPECT_FALSE(f.conversation.isStreaming());
    EXPECT_EQ(f.conversation.streamingText(), QString());
    EXPECT_EQ(f.lastBody().value("stream").toBool(), true);
}

// The hook a writer sends its output on from: after the events of each arrival, never between
// an arrival's events, never for bytes that complete no event, and once more before the end
// for the last events. Arrivals are the network's to cut, so the order is checked, not a count.
TEST(MessagesExchange, EachArrivalIsHandledAfterItsEvents)
{
    FakeHttpServer server;
    const QByteArray hello = textEvent("Hel");
    // A piece that completes no event (half an event), then pieces of several events each.
    server.enqueue(FakeHttpServer::sse({messageStart.left(30), messageStart.mid(30) + hello,
                                        textEvent("lo") + textEvent("!") + messageDelta, messageStop},
                                       5));
    MessagesExchange exchange(Clock::system());
    QString order; // E for an event, A for an arrival handled, D for the end
    bool done = false;
    MessagesExchange::Settings settings;
    settings.url = QUrl(server.url() + QStringLiteral("/v1/messages"));
    settings.apiKey = key.toUtf8();
    exchange.start(settings, "{}", MessagesExchange::Mode::stream,
                   {{},
                    [&](const StreamEvent &) { order += u'E'; },
                    [&](const MessagesExchange::Outcome &outcome) {
                        EXPECT_EQ(outcome.kind, MessagesExchange::Outcome::Kind::complete);
                        order += u'D';
                        done = true;
                    },
                    [&] { order += u'A'; }});
    ASSERT_TRUE(waitFor(done)) << "the exchange did not end";
    EXPECT_EQ(order.count(u'E'), 6) << order.toStdString();
    EXPECT_TRUE(order.startsWith(u'E')) << order.toStdString();
    EXPECT_TRUE(order.endsWith(QStringLiteral("EAD"))) << order.toStdString();
    EXPECT_FALSE(order.contains(QStringLiteral("AA"))) << order.toStdString();
}

TEST(MessagesExchange, AnErrorBodyThatNeverEndsIsReportedWithWhatArrived)
{
    const QByteArray message = R"({"error":{"type":"api_error","message":"boom"}})";
    struct Case {
        const char *name;
        QByteArray first; ///< sent with the head; the rest would follow ten minutes later
        bool byClock;     ///< ends when the wait for the body runs out, not at the body's cap
    };
    const Case cases[] = {
        {"a short body that stops", message, true},
        {"a body past the cap", message + QByteArray(MessagesExchange::errorBodyCap, ' '), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        FakeHttpServer::Reply reply;
        reply.status = 500;
        reply.headers = {{"Content-Type", "application/json"}};
        reply.chunks = {c.first, "never sent"};
        reply.chunkDelayMs = 600'000;
        server.enqueue(reply);
        FakeClock clock;
        MessagesExchange exchange(clock);
        MessagesExchange::Settings settings;
        settings.url = QUrl(server.url() + QStringLiteral("/v1/messages"));
        settings.apiKey = key.toUtf8();
        settings.replyLimitMs = 600'000;
        std::optional<MessagesExchange::Outcome> outcome;
        bool done = false;
        exchange.start(settings, "{}", MessagesExchange::Mode::stream,
                       {{}, {}, [&](const MessagesExchange::Outcome &o) {
                            outcome = o;
                            done = true;
                        }});
        if (c.byClock) {
            // The head has come once its wait is scheduled beside the silence and reply limits.
            ASSERT_TRUE(waitUntil([&] { return clock.pendingCount() == 3; }));
            clock.advance(MessagesExchange::errorBodyWaitMs);
        }
        ASSERT_TRUE(waitFor(done)) << "the exchange did not end";
        EXPECT_EQ(outcome->kind, MessagesExchange::Outcome::Kind::status);
        EXPECT_EQ(outcome->status, 500);
        EXPECT_TRUE(c.first.startsWith(outcome->body)) << outcome->body.left(80).toStdString();
        EXPECT_LE(outcome->body.size(), MessagesExchange::errorBodyCap);
        if (!c.byClock) {
            EXPECT_EQ(outcome->body.size(), MessagesExchange::errorBodyCap);
        }
    }
}

TEST(MessagesClient, EveryFailedStreamStopsStreaming)
{
    using K = ApiError::Kind;
    struct Case {
        const char *name;
        FakeHttpServer::Reply reply;
        K kind;
        QString description;
        QStringList recorded;
    };
    FakeHttpServer::Reply dropped;
    dropped.dropConnection = true;
    FakeHttpServer::Reply html = FakeHttpServer::json(200, "<html></html>");
    html.headers = {{"Content-Type", "text/html"}};
    const Case cases[] = {
        {"an error event mid-stream",
         FakeHttpServer::sse({messageStart + textEvent("part"),
                              event(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})")
                                  + textEvent("more") + messageStop}),
         K::apiError, QStringLiteral("API error (overloaded_error): Overloaded"), {"user:q"}},
        {"a stream cut before message_stop", FakeHttpServer::sse({messageStart + textEvent("part")}), K::networkError,
         QStringLiteral("Network error: the reply ended before it was complete"), {"user:q"}},
        {"[DONE] before message_stop", FakeHttpServer::sse({textEvent("part") + "data: [DONE]\n\n" + messageStop}),
         K::networkError, QStringLiteral("Network error: the reply ended before it was complete"), {"user:q"}},
        {"an error status records no question",
         FakeHttpServer::json(401, R"({"error":{"type":"authentication_error","message":"no"}})"), K::invalidAPIKey,
         QStringLiteral("Invalid API key"), {}},
        {"a reply that is no event stream", html, K::invalidResponse,
         QStringLiteral("Invalid response from API: expected an event stream, got text/html"), {}},
        {"a dropped connection", dropped, K::networkError, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClientFixture f;
        f.server.enqueue(c.reply);
        const std::optional<ApiError> error = f.stream(QStringLiteral("q"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(error->description(), c.description);
        }
        EXPECT_EQ(roles(f.conversation), c.recorded) << "a failed reply is never recorded as an answer";
        EXPECT_FALSE(f.conversation.isStreaming());
        EXPECT_EQ(f.conversation.streamingText(), QString());
    }
}

TEST(MessagesClient, InterruptStopsTheStreamWithoutARecordedReply)
{
    ClientFixture f;
    f.server.enqueue(FakeHttpServer::sse({messageStart + textEvent("first"), textEvent("second"), messageStop}, 300));
    bool streamingAfterInterrupt = true;
    const std::optional<ApiError> error = f.stream(QStringLiteral("q"), nullptr, [&](const QString &) {
        f.conversation.interrupt();
        streamingAfterInterrupt = f.conversation.isStreaming();
    });
    EXPECT_FALSE(error) << "an interrupted stream is no failure";
    EXPECT_FALSE(streamingAfterInterrupt);
    EXPECT_EQ(roles(f.conversation), QStringList{"user:q"});
    EXPECT_EQ(f.conversation.streamingText(), QString());
}

TEST(MessagesClient, ClearDuringAStreamKeepsTheWholeReply)
{
    ClientFixture f;
    f.server.enqueue(FakeHttpServer::sse({messageStart + textEvent("one "), textEvent("two") + messageDelta + messageStop}, 50));
    bool cleared = false;
    const std::optional<ApiError> error = f.stream(QStringLiteral("q"), nullptr, [&](const QString &) {
        if (!std::exchange(cleared, true)) {
            f.conversation.clear();
            EXPECT_TRUE(f.conversation.isStreaming()) << "clear leaves the streaming state alone";
        }
    });
    ASSERT_FALSE(error);
    EXPECT_EQ(roles(f.conversation), QStringList{"assistant:one two"});
    // The input count was reported before the clear; only the later output count remains.
    EXPECT_EQ(f.conversation.totalInputTokens(), 0);
    EXPECT_EQ(f.conversation.totalOutputTokens(), 14);
}

TEST(Conversation, StartsEmptyAndKeepsItsOrder)
{
    Conversation c;
    EXPECT_TRUE(c.messages().isEmpty());
    EXPECT_FALSE(c.isStreaming());
    EXPECT_EQ(c.streamingText(), QString());
    EXPECT_EQ(c.totalInputTokens(), 0);
    EXPECT_EQ(c.totalOutputTokens(), 0);

    QList<int> added;
    QObject::connect(&c, &Conversation::messageAdded, [&](int index) { added << index; });
    c.addMessage({QStringLiteral("user"), QStringLiteral("a")});
    c.addMessage({QStringLiteral("assistant"), QStringLiteral("b")});
    EXPECT_EQ(roles(c), (QStringList{"user:a", "assistant:b"}));
    EXPECT_EQ(added, (QList<int>{0, 1}));

    c.setStreaming(true);
    c.appendStreamingText(QStringLiteral("x"));
    c.addTokens(3, 4);
    c.clear();
    EXPECT_TRUE(c.messages().isEmpty());
    EXPECT_EQ(c.streamingText(), QString());
    EXPECT_EQ(c.totalInputTokens() + c.totalOutputTokens(), 0);
    EXPECT_TRUE(c.isStreaming());
    c.interrupt(); // no stream: only the flag changes
    EXPECT_FALSE(c.isStreaming());
}

TEST(MessagesClient, ConfiguresFromAStoredKeyOrSaysWhyNot)
{
    using Kind = KeychainError::Kind;
    const QString service = QStringLiteral("com.example.kit");
    struct Row {
        const char *name;
        std::optional<QByteArray> stored; ///< nullopt: no item
        bool failing;
        std::optional<QString> model;
        std::optional<Kind> error;
        QString expectedModel;
    };
    const Row rows[] = {
        {"a key and no model", QByteArray("sk-stored"), false, std::nullopt, std::nullopt, "claude-3-opus-20240229"},
        {"a key and a model", QByteArray("sk-stored"), false, QString("claude-x"), std::nullopt, "claude-x"},
        {"an empty key is taken as stored", QByteArray(""), false, std::nullopt, std::nullopt, "claude-3-opus-20240229"},
        {"no item", std::nullopt, false, std::nullopt, Kind::loadFailed, "earlier"},
        {"bytes that are not text", QByteArray("\xff\xfe"), false, std::nullopt, Kind::dataConversionFailed, "earlier"},
        {"a failing keyring", QByteArray("sk-stored"), true, std::nullopt, Kind::loadFailed, "earlier"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        InMemorySecretStore secrets;
        if (row.stored) {
            ASSERT_TRUE(secrets.write(service, "key", *row.stored).ok());
        }
        secrets.setFailing(row.failing);
        FakeClock clock;
        MessagesClient client(clock);
        MessagesClient::Configuration earlier;
        earlier.apiKey = QStringLiteral("sk-earlier");
        earlier.defaultModel = QStringLiteral("earlier");
        client.configure(earlier);
        const KeychainResult<Done> result = client.configureFromKeychain(secrets, service, "key", row.model);
        ASSERT_TRUE(client.configuration());
        EXPECT_EQ(client.configuration()->defaultModel, row.expectedModel);
        if (row.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, *row.error);
            EXPECT_EQ(client.configuration()->apiKey, "sk-earlier");
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(client.configuration()->apiKey, QString::fromUtf8(*row.stored));
        EXPECT_EQ(client.configuration()->maxTokens, 4096);
        EXPECT_DOUBLE_EQ(client.configuration()->temperature, 0.7);
    }
}
