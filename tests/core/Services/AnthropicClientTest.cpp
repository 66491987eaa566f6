/*
 * Drives an Anthropic API client against a fake HTTP server on this machine and checks both ends:
 * the request that arrives, and the result, log lines, token counts and signals that come out.
 * Most tests store a key, build a client, queue the server's replies and then send, because a
 * client picks up its key and endpoint when it is built and the reply has to be ready when the
 * request lands. Time-outs run on a clock that the test advances by hand. Key reads can be held
 * back or made to fail, which shows what a client does before, without and after a key.
 */
#include "AnthropicTestFixture.h"
#include "support/HeldSecretStore.h"

#include <Platform/Background.h>


#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>

using namespace anthropic_test;
using ApiKind = ApiError::Kind;

namespace {
// Adds nothing to the shared fixture; the separate name makes these tests a suite of their own.
class AnthropicClientTest : public AnthropicFixture {};
} // namespace

// Three calls share one client, and each is matched to its request by position, so the replies are
// queued up front and the calls are made one after another: full request, no system text, no
// messages.
TEST_F(AnthropicClientTest, SendsTheRequestTheApiExpects)
{
    auto client = clientWithKey();
    EXPECT_EQ(client->baseURL(), server.url() + "/v1");
    server.enqueue(FakeHttpServer::json(200, okReply(1, 1)));
    server.enqueue(FakeHttpServer::json(200, okReply(1, 1)));
    server.enqueue(FakeHttpServer::json(200, okReply(1, 1)));

    // The assistant's text holds quotes, a line break and a non-ASCII letter, so it comes back
    // equal below only if the client escapes and encodes it correctly.
    const QList<Message> conversation{{"user", "Plan it"}, {"assistant", "Plan: \"one\"\n\u00e9"}, {"user", "Go on"}};
    ASSERT_TRUE(send(*client, conversation, 4000, QStringLiteral("You execute specs.")).ok());
    ASSERT_TRUE(send(*client, {{"user", "Hi"}}, 50).ok());
    ASSERT_TRUE(send(*client, {}, 1).ok());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    const auto &first = requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/v1/messages");
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    EXPECT_EQ(first.headers.value("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(first.headers.value("anthropic-version"), "2023-06-01");
    // Looks at the raw bytes because a parsed JSON number would no longer show how it was written:
    // 4000 has to appear as a plain integer.
    EXPECT_TRUE(first.body.contains("\"max_tokens\":4000")) << first.body.toStdString();

    // The messages keep their order and text; the reply is asked for whole.
    const QJsonObject body = QJsonDocument::fromJson(first.body).object();
    // QJsonObject::keys() is sorted, so the expected list is alphabetical. Comparing the whole
    // list also fails on an extra member, which single lookups would miss.
    EXPECT_EQ(body.keys(), (QStringList{"max_tokens", "messages", "model", "stream", "system"}));
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    EXPECT_EQ(body.value("model").toString(), "claude-test");
    EXPECT_EQ(body.value("system").toString(), "You execute specs.");
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].toObject(), (QJsonObject{{"role", "user"}, {"content", "Plan it"}}));
    EXPECT_EQ(messages[1].toObject(), (QJsonObject{{"role", "assistant"}, {"content", "Plan: \"one\"\n\u00e9"}}));
    EXPECT_EQ(messages[2].toObject(), (QJsonObject{{"role", "user"}, {"content", "Go on"}}));

    // Without a system text there is no "system" member; an empty list is sent as [].
    const QJsonObject plain = QJsonDocument::fromJson(requests[1].body).object();
    EXPECT_EQ(plain.keys(), (QStringList{"max_tokens", "messages", "model", "stream"}));
    EXPECT_EQ(plain.value("max_tokens").toInteger(), 50);
    EXPECT_TRUE(requests[2].body.contains("\"messages\":[]")) << requests[2].body.toStdString();

    EXPECT_TRUE(logLines().contains("INFO API Creating message with model: claude-test, messages: 3, maxTokens: 4000"));
    EXPECT_TRUE(logLines().contains("DEBUG Network Sending API request to Anthropic"));
    EXPECT_TRUE(logLines().contains("DEBUG Performance API request completed in 0.00s"));
}

// Every status but 200 is an error with its own kind, description and log line: the API's error
// type decides when the body names one, else the status.
TEST_F(AnthropicClientTest, StatusTable)
{
    // One reply and what must come of it. The description is compared only when kind is set, so
    // the success row leaves it empty.
    struct Row {
        int status;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<ApiKind> kind; // nullopt: success
        QString description;
        QString logLine; // level, category, text
    };
    const QByteArray apiError = R"({"type":"error","error":{"type":"api_error","message":"Overloaded"}})";
    // Pairs worth keeping: 201 is an error although it is a 2xx status; of the two 500 rows, the
    // one whose body names authentication_error becomes invalidAPIKey, while the one with
    // unreadable bytes falls back to "HTTP 500". In that body the space after \xfe ends the hex
    // escape (a "b" would be read as another digit), and 9 is its length: two bytes, a space and
    // six letters.
    const Row rows[] = {
        {200, okReply(12, 34), {}, std::nullopt, {}, "INFO API API response received - tokens: 12 in, 34 out"},
        {201, apiError, {}, ApiKind::apiError, "API error (api_error): Overloaded",
         "ERROR API API error (201): API error (api_error): Overloaded"},
        {401, R"({"error":"bad key"})", {}, ApiKind::invalidAPIKey, "Invalid API key", "ERROR API Invalid API key"},
        {500, R"({"error":{"type":"authentication_error","message":"bad key"}})", {}, ApiKind::invalidAPIKey,
         "Invalid API key", "ERROR API Invalid API key"},
        {402, "{}", {}, ApiKind::insufficientCredits, "Insufficient credits", "WARNING API Insufficient credits"},
        {429, "{}", {}, ApiKind::rateLimitExceeded, "Rate limit exceeded", "WARNING API Rate limit exceeded"},
        {500, QByteArray("\xff\xfe broken", 9), {}, ApiKind::networkError, "Network error: HTTP 500",
         "ERROR API API error (500): Network error: HTTP 500"},
        // A redirect is not followed: the key goes to the configured server only.
        {302, "moved", {{"Location", "http://127.0.0.1:1/elsewhere"}}, ApiKind::networkError,
         "Network error: HTTP 302: the server redirected the request to http://127.0.0.1:1/elsewhere; redirects are "
         "not followed, so the API key is not sent there",
         "ERROR API API error (302): Network error: HTTP 302: the server redirected the request to "
         "http://127.0.0.1:1/elsewhere; redirects are not followed, so the API key is not sent there"},
        // A server that echoes the request does not get the key into the log or the alert.
        {400, R"({"error":{"type":"invalid_request_error","message":"echo: )" + kKey.toUtf8() + "\"}}", {}, ApiKind::apiError,
         "API error (invalid_request_error): echo: [redacted]",
         "ERROR API API error (400): API error (invalid_request_error): echo: [redacted]"},
    };
    auto client = clientWithKey();
    int sent = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.status);
        logger.clearEntries();
        FakeHttpServer::Reply reply = FakeHttpServer::json(row.status, row.body);
        reply.headers += row.headers;
        server.enqueue(reply);
        // Taken per row because the client lives through the whole table: after the 200 row its
        // usage is already 12 and 34, and a failed call must leave it there.
        const TokenUsage before = client->currentUsage();

        const auto result = send(*client, {{"user", "Hi"}});
        ++sent;
        // Exactly one more request per row, so a retry after a 429 or 500 that reached this server
        // would show up here.
        EXPECT_EQ(server.requests().size(), sent);
        ASSERT_EQ(result.ok(), !row.kind);
        if (row.kind) {
            EXPECT_EQ(result.error().kind(), *row.kind);
            EXPECT_EQ(result.error().description(), row.description);
            EXPECT_EQ(client->currentUsage(), before);
        }
        const QStringList lines = logLines();
        EXPECT_TRUE(lines.contains(row.logLine)) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("DEBUG Performance API request completed in 0.00s"));
        // Checked on every row, but it bites on the 400 row, whose reply carries the key inside
        // the error message.
        EXPECT_FALSE(lines.join('\n').contains(kKey));
    }
    // The total over all rows equals the single 200 row, so none of the error replies added
    // tokens.
    EXPECT_EQ(client->currentUsage(), (TokenUsage{12, 34}));
}

// A Cancel ends its caller's request at once, whatever the server does: the exchange is closed
// and the callback never runs; another caller's request goes on.
TEST_F(AnthropicClientTest, CancelEndsTheCallsOfItsContextAtOnce)
{
    // The reply promises two bytes and hands them out in two chunks with a delay of 600,000 ms,
    // ten minutes, so neither exchange can complete by itself while the test runs.
    FakeHttpServer::Reply held;
    held.headers = {{"content-type", "application/json"}, {"content-length", "2"}};
    held.chunks = {"{", "}"};
    held.chunkDelayMs = 600'000;
    server.enqueue(held);
    server.enqueue(held);
    auto client = clientWithKey();
    // Plain objects that serve only as identities: cancel() picks the calls to end by the context
    // they were made with.
    QObject cancelled;
    QObject other;
    int answers = 0;
    const MessagesRequest request{"m", {{"user", "hi"}}, 10};
    client->createMessage(request, &cancelled, [&](const AnthropicResult<AnthropicResponse> &) { ++answers; });
    client->createMessage(request, &other, [&](const AnthropicResult<AnthropicResponse> &) { ++answers; });
    // Both requests must have reached the server before the cancel; otherwise the test might only
    // cover calls that were not yet on the wire.
    ASSERT_TRUE(server.waitForRequests(2));
    // Each running call is a MessagesExchange that is a direct child of the client, so counting
    // these children counts the calls still open.
    ASSERT_EQ(client->findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).size(), 2);

    client->cancel(&cancelled);
    // Polled, since the exchange object may go only once the event loop has run. A count of one,
    // not zero, shows that the other caller's exchange survived.
    EXPECT_TRUE(waitUntil([&] { return client->findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    client->cancel(&other);
    EXPECT_TRUE(waitUntil([&] { return client->findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).isEmpty(); }));
    EXPECT_EQ(answers, 0);
}

// Having no stored key and having an empty one must look the same to a caller: an error result,
// and nothing sent.
TEST_F(AnthropicClientTest, NoKeyOrAnEmptyKeySendsNothing)
{
    // The order matters: the empty key stays in the store once saved, so the pass without any item
    // has to come first.
    for (const bool storeEmpty : {false, true}) {
        SCOPED_TRACE(storeEmpty ? "empty key stored" : "no key stored");
        logger.clearEntries();
        if (storeEmpty)
            keychain.saveAPIKey(QString(), anthropicAccount());
        auto client = makeClient();
        EXPECT_FALSE(client->isAuthenticated());

        const auto result = send(*client, {{"user", "Hi"}});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind(), ApiKind::noAPIKey);
        EXPECT_EQ(result.error().description(), "No API key configured");
        // Compares the whole log, so a "Creating message" line before the key check would fail
        // too. It stands before the summary call, which may log lines of its own.
        EXPECT_EQ(logLines(), QStringList{"ERROR API API key is missing"});

        const auto summary = await<QString>([&](auto done) { client->generateDiffSummary("diff", nullptr, done); });
        ASSERT_FALSE(summary.ok());
        EXPECT_EQ(summary.error().kind(), ApiKind::noAPIKey);
    }
    // Gives a request that was started by mistake the chance to go out before the server is asked
    // what it received.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}

// Only a decoded 200 counts, and it counts twice: in the client and in the tracker.
TEST_F(AnthropicClientTest, OnlyDecodedRepliesAreCounted)
{
    struct Row {
        const char *name;
        QByteArray body;
        bool decodes;
    };
    // Decoding forgives a block without text but not one without a type, nor token counts given as
    // strings. The bad block reports 500 tokens each way, so counting it by mistake would clearly
    // upset the totals.
    const Row rows[] = {
        {"reply", okReply(12, 34), true},
        {"empty content", okReply(12, 34, "[]"), true},
        {"block without text", okReply(12, 34, R"([{"type":"tool_use"}])"), true},
        {"block without type", okReply(500, 500, R"([{"text":"hi"}])"), false},
        {"tokens as text", R"({"id":"a","role":"assistant","content":[],"model":"m","usage":{"input_tokens":"5","output_tokens":5}})",
         false},
        {"not JSON", "<html>oops</html>", false},
    };
    auto client = clientWithKey();
    QSignalSpy usageSpy(client.get(), &AnthropicClient::currentUsageChanged);
    // Number of replies decoded so far. Each carries 12 and 34 tokens, so after the second good
    // row the totals must be 24 and 68, and the failing rows must leave them unchanged.
    qint64 counted = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        logger.clearEntries();
        server.enqueue(FakeHttpServer::json(200, row.body));
        const auto result = send(*client, {{"user", "Hi"}});
        ASSERT_EQ(result.ok(), row.decodes);
        if (row.decodes) {
            counted += 1;
            EXPECT_TRUE(logLines().contains("INFO API API response received - tokens: 12 in, 34 out"));
        } else {
            EXPECT_EQ(result.error().kind(), ApiKind::decodingError);
            EXPECT_FALSE(result.error().description().isEmpty());
            EXPECT_FALSE(logLines().join('\n').contains("API response received"));
            // A reply that cannot be decoded is reported through the result alone; the log gets no
            // ERROR line, unlike the 500 rows of the status table.
            EXPECT_FALSE(logLines().join('\n').contains("ERROR"));
        }
        EXPECT_EQ(client->currentUsage(), (TokenUsage{12 * counted, 34 * counted}));
        EXPECT_EQ(tracker.monthlyUsage(), (TokenUsage{12 * counted, 34 * counted}));
        EXPECT_EQ(tracker.dailyUsage(), (TokenUsage{12 * counted, 34 * counted}));
    }
    // One signal for each of the three decoded rows and none for the rejected ones.
    EXPECT_EQ(usageSpy.count(), 3);

    client->resetUsage();
    EXPECT_EQ(client->currentUsage(), TokenUsage{});
    // Resetting clears the client's own count only; the tracker keeps 3 × 12 = 36 and 3 × 34 =
    // 102.
    EXPECT_EQ(tracker.monthlyUsage(), (TokenUsage{36, 102}));
}

// When no HTTP reply arrives at all, the caller gets a networkError with a detail text, and the
// log has neither an ERROR nor a "completed in" line.
TEST_F(AnthropicClientTest, TransportFailuresReachTheCallerUnlogged)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe; // a port that was free a moment ago: nothing listens there now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Stored before the client is built, so that the call gets past the key check and really tries
    // to connect.
    keychain.saveAPIKey(kKey, anthropicAccount());
    auto client = makeClient(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    const auto result = send(*client, {{"user", "Hi"}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiKind::networkError);
    EXPECT_FALSE(result.error().detail().isEmpty());
    EXPECT_FALSE(result.error().description().contains(kKey));
    EXPECT_FALSE(logLines().join('\n').contains("completed in"));
    EXPECT_FALSE(logLines().join('\n').contains("ERROR"));
}

// The whole request is bounded by the timeout, measured on the injected clock.
TEST_F(AnthropicClientTest, SilentServerTimesOut)
{
    QTcpServer silent; // accepts connections and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    keychain.saveAPIKey(kKey, anthropicAccount());
    auto client = makeClient(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));

    std::optional<AnthropicResult<MessagesResponse>> result;
    client->createMessage({"m", {{"user", "Hi"}}, 10}, nullptr, [&](const auto &r) { result = r; });
    // Lets the request get under way before the clock moves, so that the time-out is already
    // running when the clock is advanced.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // Pins the limit from both sides: at 59999 there must be no result, and one more step, 60000
    // in total, must end the call.
    clock.advance(59999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);

    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error().kind(), ApiKind::networkError);
    EXPECT_FALSE(result->error().detail().isEmpty());
}

// Destroying the context silences the callback but, unlike cancel(), does not stop the exchange:
// the reply is still read and its tokens are counted.
TEST_F(AnthropicClientTest, CallbackOfADestroyedContextIsSkippedButTheReplyCounts)
{
    auto client = clientWithKey();
    server.enqueue(FakeHttpServer::json(200, okReply(3, 4)));
    bool called = false;
    {
        // Ends with this block, before the event loop has had a chance to deliver the reply.
        QObject context;
        client->createMessage({"m", {{"user", "Hi"}}, 10}, &context, [&](const auto &) { called = true; });
    }
    // A second call behind it: once it is answered, the first reply has been handled too.
    server.enqueue(FakeHttpServer::json(200, okReply(1, 1)));
    ASSERT_TRUE(send(*client, {{"user", "Again"}}).ok());
    EXPECT_TRUE(waitUntil([&] { return client->currentUsage().input == 4; }));
    EXPECT_FALSE(called);
    // 3 + 1 input and 4 + 1 output tokens; the sum is the same whichever request gets which reply.
    EXPECT_EQ(client->currentUsage(), (TokenUsage{4, 5}));
}

// The key the client starts with, and how setAPIKey() changes it.
TEST_F(AnthropicClientTest, KeyLifecycle)
{
    EXPECT_FALSE(makeClient()->isAuthenticated());

    // The application store's anthropic key is the item a new client loads.
    UnifiedKeychainManager::application(secrets).saveAPIKey(kKey, QStringLiteral("anthropicAPIKey"));
    auto client = makeClient();
    EXPECT_TRUE(client->isAuthenticated());
    QSignalSpy spy(client.get(), &AnthropicClient::isAuthenticatedChanged);

    // Passing nullopt removes the item from the store as well as the key from the client, as the
    // read below confirms.
    ASSERT_TRUE(client->setAPIKey(std::nullopt).ok());
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_TRUE(secrets.read(QStringLiteral("com.northmeadow.ZeltoWorks"), QStringLiteral("anthropicAPIKey")).notFound());
    ASSERT_TRUE(client->setAPIKey(std::nullopt).ok()); // removing an absent item is no error

    ASSERT_TRUE(client->setAPIKey(SendableKey::from(QStringLiteral("sk-new"))).ok());
    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_EQ(keychain.loadAPIKey(anthropicAccount()).value(), "sk-new");
    // One signal for the removal and one for the new key. The repeated removal in between changed
    // nothing and so gave none.
    EXPECT_EQ(spy.count(), 2);

    // A failing store changes nothing.
    secrets.setFailing(true);
    // The delete fails in the store, so the client must keep its key too; the request sent further
    // down still carries sk-new.
    const auto refused = client->setAPIKey(std::nullopt);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, KeychainError::Kind::deleteFailed);
    EXPECT_TRUE(client->isAuthenticated());
    secrets.setFailing(false);

    server.enqueue(FakeHttpServer::json(200, okReply(1, 1)));
    ASSERT_TRUE(send(*client, {{"user", "Hi"}}).ok());
    EXPECT_EQ(server.requests().value(0).headers.value("x-api-key"), "sk-new");

    // An unreadable stored key leaves a new client without a key.
    secrets.setFailing(true);
    EXPECT_FALSE(makeClient()->isAuthenticated());
}

// While the store is silent the client counts as unauthenticated, yet its calls are parked and not
// refused with noAPIKey. Once the key arrives, the waiting call goes out with it.
TEST_F(AnthropicClientTest, AKeyReadInTheBackgroundNeverHoldsTheCallerAndCallsWaitForIt)
{
    keychain.saveAPIKey(kKey, anthropicAccount());
    HeldSecretStore held(secrets);
    UnifiedKeychainManager slowKeychain = UnifiedKeychainManager::application(held);
    AnthropicClient::Options slow = options(server.url());
    // Both the keychain and the key state are replaced, so that no part of this client gets the
    // key from the fixture's store, which answers at once. They are declared before the client and
    // therefore outlive it.
    slow.keychain = &slowKeychain;
    APIKeyState slowKeyState(slowKeychain);
    slow.keyState = &slowKeyState;
    slow.readKeyInBackground = true;
    AnthropicClient client(slow); // returns while the store has not answered
    EXPECT_FALSE(client.isAuthenticated());
    QSignalSpy authenticated(&client, &AnthropicClient::isAuthenticatedChanged);

    server.enqueue(FakeHttpServer::json(200, okReply(1, 1)));
    std::optional<AnthropicResult<MessagesResponse>> result;
    client.createMessage({"claude-test", {{"user", "Hi"}}, 10}, nullptr,
                         [&](const AnthropicResult<MessagesResponse> &r) { result = r; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value()) << "a call made before the key is known waits instead of failing";

    held.release();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->ok());
    EXPECT_TRUE(client.isAuthenticated());
    // The move from unknown to present is told once, although the client and the key state both
    // read the store.
    EXPECT_EQ(authenticated.count(), 1);
    EXPECT_EQ(server.requests().value(0).headers.value("x-api-key"), kKey.toUtf8());
    // The key presence's own read of the held store may not even have started yet on a busy
    // core: it uses the stores above, so it ends before they go.
    ASSERT_TRUE(Background::finish(60000));
}

// Each client keeps the endpoint that was in the environment when it was built: three are made
// under different values and used only after the variable is gone.
TEST_F(AnthropicClientTest, EndpointComesFromTheEnvironment)
{
    // With a key in the store, the refused client can only fail because of its address and not
    // with noAPIKey.
    keychain.saveAPIKey(kKey, anthropicAccount());
    // The added slash must not end up in the path: the request has to arrive at /v1/messages, not
    // //v1/messages.
    qputenv("ANTHROPIC_BASE_URL", server.url().toUtf8() + "/");
    AnthropicClient local(options());
    qputenv("ANTHROPIC_BASE_URL", "http://example.com");
    // Building a client over an address it will not use does not fail; the invalidURL error comes
    // with the first call and names the variable to correct.
    AnthropicClient refused(options());
    qunsetenv("ANTHROPIC_BASE_URL");
    AnthropicClient standard(options());

    EXPECT_EQ(standard.baseURL(), "https://api.anthropic.com/v1");
    server.enqueue(FakeHttpServer::json(200, okReply(1, 1)));
    ASSERT_TRUE(send(local, {{"user", "Hi"}}).ok());
    EXPECT_EQ(server.requests().value(0).path, "/v1/messages");

    const auto result = send(refused, {{"user", "Hi"}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), ApiKind::invalidURL);
    EXPECT_TRUE(result.error().description().contains("ANTHROPIC_BASE_URL"));
    // Still the one request from the local client; the refused call added none.
    EXPECT_EQ(server.requests().size(), 1);
}
