/*
 * Lists and creates repositories through a GitHubService that talks to a fake HTTP server, and
 * checks both what the caller receives and what the server was sent. A test queues its replies,
 * starts the call, waits in await() for the callback, and then compares the result with the
 * recorded requests. The table tests call reset() and startSignedIn() for each row, which gives
 * the row its own keyring, server and service. Replies must be queued after reset(), because it
 * replaces the server that holds them.
 */
#include "GitHubTestFixture.h"

#include <GitHub/GitHubRepository.h>

using namespace GitHubTest;
using Kind = GitHubError::Kind;

namespace {

// Builds one repository object as reply text. `extra` is pasted in unescaped as the last part of
// the object, so it must be valid JSON members without a trailing comma. Passing it replaces the
// default, so the object then has no "description" unless `extra` supplies one.
QByteArray repo(int id, const char *name, const char *extra = R"("description":null)")
{
    // The id fills %1 first. The two-string arg() then fills %2 and %3 in a single pass, so a
    // percent sign inside `name` or `extra` is not taken for another placeholder.
    return QStringLiteral(R"({"id":%1,"name":"%2","full_name":"octo/%2","private":false,)"
                          R"("html_url":"https://github.com/octo/%2","clone_url":"https://github.com/octo/%2.git",)"
                          R"("ssh_url":"git@github.com:octo/%2.git","default_branch":"main",%3})")
        .arg(id)
        .arg(QLatin1String(name), QLatin1String(extra))
        .toUtf8();
}

// Wraps a body as a 200 reply. Without `link` no Link header is added, which marks the only page
// of a list.
FakeHttpServer::Reply page(const QByteArray &body, const QByteArray &link = {})
{
    FakeHttpServer::Reply reply = FakeHttpServer::json(200, body);
    if (!link.isEmpty())
        reply.headers.append({"Link", link});
    return reply;
}

class GitHubRepositoriesTest : public Fixture {};

} // namespace

TEST_F(GitHubRepositoriesTest, ListFollowsTheNextPagesAndSendsTheTokenOnlyToTheApiServer)
{
    startSignedIn();
    // Must match the apiRoot in the fixture's options(), since a next link that points to another
    // server is refused.
    const QByteArray base = server().url().toUtf8() + "/api/v3";
    // This page holds 2 repositories where 100 were asked for, so going on to page 2 has to come
    // from the rel="next" link and not from the page being full.
    server().enqueue(page("[" + repo(1, "one") + "," + repo(2, "two", R"("description":"Second")") + "]",
                          "<" + base + "/user/repos?per_page=100&page=2>; rel=\"next\", <" + base
                              + "/user/repos?per_page=100&page=2>; rel=\"last\""));
    // Only a "prev" link here, so the listing must end after this page. The `extra` text leaves
    // the description out and adds a member the reader has to tolerate.
    server().enqueue(page("[" + repo(3, "three", R"("extra":1)") + "]",
                          "<" + base + "/user/repos?per_page=100&page=1>; rel=\"prev\""));

    const auto listed = await<QList<GitHubRepository>>([&](auto done) { service->listRepositories(nullptr, done); });

    ASSERT_TRUE(listed.ok()) << listed.error().description().toStdString();
    ASSERT_EQ(listed.value().size(), 3);
    EXPECT_EQ(listed.value()[0].name, QStringLiteral("one"));
    EXPECT_EQ(listed.value()[0].description, std::nullopt);
    EXPECT_EQ(listed.value()[1].description, QStringLiteral("Second"));
    EXPECT_EQ(listed.value()[2].description, std::nullopt); // absent, like null
    EXPECT_EQ(listed.value()[2].cloneURL, QStringLiteral("https://github.com/octo/three.git"));
    const auto sent = server().requests();
    // Exactly two requests: the "last" and "prev" links were not followed. The assertion also
    // guards the indexing below.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].path, "/api/v3/user/repos?per_page=100");
    EXPECT_EQ(sent[1].path, "/api/v3/user/repos?per_page=100&page=2");
    for (const auto &request : sent) {
        EXPECT_EQ(request.headers.value("authorization"), "Bearer " + kToken.toUtf8());
        EXPECT_EQ(request.headers.value("accept"), "application/vnd.github.v3+json");
    }

    // An empty array is a successful empty list, not an error. Both earlier replies are used up by
    // now, so this one answers the new call.
    server().enqueue(page("[]"));
    const auto none = await<QList<GitHubRepository>>([&](auto done) { service->listRepositories(nullptr, done); });
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().isEmpty());
}

// Each failure reaches the caller with what the user needs to know, and never the token.
TEST_F(GitHubRepositoriesTest, RefusalsAndBadRepliesReachTheCallerAsTheirCause)
{
    // `replies` are queued in order, and `requests` is how many calls must reach the server
    // although the listing fails.
    struct Row {
        const char *name;
        QList<FakeHttpServer::Reply> replies;
        Kind kind;
        QString description;
        int requests;
    };
    // Where "default_branch" is null, repo() has already written "main", so the key appears twice
    // and the row relies on the later value counting. The redaction row spells out the text of
    // kToken and has to change along with it.
    const Row rows[] = {
        {"401", {FakeHttpServer::json(401, R"({"message":"Bad credentials","documentation_url":"https://docs"})")},
         Kind::apiError, QStringLiteral("GitHub API error: Bad credentials (HTTP 401)"), 1},
        {"malformed JSON", {page("[{\"id\":1,")}, Kind::invalidResponse,
         QStringLiteral("GitHub sent a reply that could not be read: the repository list is not a JSON array"), 1},
        {"a repository without its default branch fails the list", {page("[" + repo(1, "x", R"("default_branch":null)") + "]")},
         Kind::invalidResponse,
         QStringLiteral("GitHub sent a reply that could not be read: the repository member \"default_branch\" is "
                        "missing or not a string"),
         1},
        {"a next page on another server is not asked for",
         {page("[" + repo(1, "one") + "]", "<https://elsewhere.example/user/repos?page=2>; rel=\"next\"")},
         Kind::invalidResponse,
         QStringLiteral("GitHub sent a reply that could not be read: the next page of the repository list is on "
                        "another server"),
         1},
        {"an echoed token is redacted", {FakeHttpServer::json(403, R"({"message":"token gho_test_token_0123456789 is blocked"})")},
         Kind::apiError, QStringLiteral("GitHub API error: token [redacted] is blocked (HTTP 403)"), 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Gives the row a new server, so its request count starts at zero and no unused reply is
        // left from the row before.
        reset();
        startSignedIn();
        for (const auto &reply : row.replies)
            server().enqueue(reply);
        const auto listed = await<QList<GitHubRepository>>([&](auto done) { service->listRepositories(nullptr, done); });
        // Checked before the assertion below, so a wrong count is reported even when the listing
        // unexpectedly succeeds.
        EXPECT_EQ(server().requests().size(), row.requests);
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.error().kind, row.kind);
        EXPECT_EQ(listed.error().description(), row.description);
    }
}

TEST_F(GitHubRepositoriesTest, CreateSendsTheRecordAndReturnsGitHubsAnswer)
{
    startSignedIn();
    server().enqueue(FakeHttpServer::json(201, repo(7, "fresh", R"("description":"")")));

    const auto created = await<GitHubRepository>(
        [&](auto done) { service->createRepository(QStringLiteral("fresh"), std::nullopt, true, nullptr, done); });

    ASSERT_TRUE(created.ok()) << created.error().description().toStdString();
    // The id and the full name were not part of the call, so they can only have come from the
    // reply.
    EXPECT_EQ(created.value().id, 7);
    EXPECT_EQ(created.value().fullName, QStringLiteral("octo/fresh"));
    const auto sent = server().requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/v3/user/repos");
    EXPECT_EQ(sent[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(sent[0].headers.value("authorization"), "Bearer " + kToken.toUtf8());
    // No description is sent as "", not left out.
    EXPECT_EQ(bodyOf(sent[0]), (QJsonObject{{"name", "fresh"}, {"description", ""}, {"private", true}}));
}

TEST_F(GitHubRepositoriesTest, CreateFailuresCarryGitHubsOwnReason)
{
    struct Row {
        const char *name;
        FakeHttpServer::Reply reply;
        Kind kind;
        QString description;
    };
    // The expected texts show how a reason is put together: the message loses its final full stop,
    // then the entry's own message follows after a colon. An entry without a message gives its
    // field and code instead, as in "name missing_field".
    const Row rows[] = {
        {"422 name taken",
         FakeHttpServer::json(422, R"({"message":"Repository creation failed.","errors":[{"resource":"Repository",)"
                                   R"("code":"custom","field":"name","message":"name already exists on this account"}]})"),
         Kind::apiError,
         QStringLiteral("GitHub API error: Repository creation failed: name already exists on this account (HTTP 422)")},
        {"422 with a code only",
         FakeHttpServer::json(422, R"({"message":"Validation Failed","errors":[{"field":"name","code":"missing_field"}]})"),
         Kind::apiError, QStringLiteral("GitHub API error: Validation Failed: name missing_field (HTTP 422)")},
        {"401", FakeHttpServer::json(401, R"({"message":"Bad credentials"})"), Kind::apiError,
         QStringLiteral("GitHub API error: Bad credentials (HTTP 401)")},
        {"malformed JSON", FakeHttpServer::json(201, "{\"id\":"), Kind::invalidResponse,
         QStringLiteral("GitHub sent a reply that could not be read: the new repository is not a JSON object")},
    };
    // The arguments of the call are the same for each row; the queued reply alone decides the
    // outcome.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        startSignedIn();
        server().enqueue(row.reply);
        const auto created = await<GitHubRepository>([&](auto done) {
            service->createRepository(QStringLiteral("taken"), QStringLiteral("d"), false, nullptr, done);
        });
        ASSERT_FALSE(created.ok());
        EXPECT_EQ(created.error().kind, row.kind);
        EXPECT_EQ(created.error().description(), row.description);
    }
}

// Without a sign-in (no device-flow token, no saved personal token) nothing is sent.
TEST_F(GitHubRepositoriesTest, NothingIsSentWithoutTheSignIn)
{
    secrets.write(QStringLiteral("com.northmeadow.ZeltoWorks"), QStringLiteral("gitHubToken"), "");
    personalAccessTokenSetting = true;
    // start() and not startSignedIn(), so the keyring has no device-flow token. No reply is queued
    // either: both calls have to end without the server.
    start();
    const auto listed = await<QList<GitHubRepository>>([&](auto done) { service->listRepositories(nullptr, done); });
    const auto created = await<GitHubRepository>(
        [&](auto done) { service->createRepository(QStringLiteral("x"), std::nullopt, false, nullptr, done); });
    ASSERT_FALSE(listed.ok());
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(listed.error().description(), QStringLiteral("Not authenticated with GitHub"));
    EXPECT_EQ(created.error().kind, Kind::notAuthenticated);
    EXPECT_TRUE(server().requests().isEmpty());
}
