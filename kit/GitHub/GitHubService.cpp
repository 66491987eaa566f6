/*
 * Holds one GitHub sign-in in memory, mirrors it in the keyring and makes REST calls with its
 * token. At start a worker reads the stored items and applyStored() takes them over; a device-flow
 * sign-in passes from the flow through flowFinished() and tokenSaved() to fetchUserInfo(), and
 * endSignIn() answers the caller. Keyring work runs on m_keyringLane and hands its results back to
 * this object. Tickets of m_signIn tell a late result that a newer sign-in or sign-out has
 * replaced it. Repository calls check for a token and for usable endpoints before they send
 * anything.
 */
#include "GitHubService.h"

#include "GitHubDeviceFlow.h"
#include "GitHubEndpoints.h"
#include "GitHubReply.h"

#include <Platform/Clock.h>
#include <Security/KeychainServiceIdentifiers.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#ifndef ZW_GITHUB_CLIENT_ID
// Has to be a string literal, because clientIDFrom() puts it inside QStringLiteral.
#define ZW_GITHUB_CLIENT_ID ""
#endif

namespace {

using Kind = GitHubError::Kind;

// More pages than this is a server that keeps naming a next page, not a user's repositories.
constexpr int kMaximumPages = 100;

UnifiedKeychainManager::ItemLabel gitHubLabel()
{
    return [](const QString &account) { return QStringLiteral("ZeltoWorks GitHub sign-in: ") + account; };
}

} // namespace

// What the start-up read carries from the worker to applyStored(). Problems travel as text instead
// of being logged on the spot, so that logProblem is called on this object's thread.
struct GitHubService::Stored {
    std::optional<QString> token;
    std::optional<QString> personalToken;
    std::optional<QString> username;
    QStringList problems;
};

QString GitHubService::configuredClientID()
{
    return clientIDFrom(qEnvironmentVariable("ZELTOWORKS_GITHUB_CLIENT_ID"));
}

// Surrounding blanks are dropped before the check: " abc-1 " gives "abc-1". A value with a blank
// inside, such as "abc 1", or one longer than 100 characters is passed over without a message and
// the configured id is used.
QString GitHubService::clientIDFrom(const QString &environmentValue)
{
    // A client id is public and names one registered application: letters, digits, '.', '_'
    // and '-', the same rule the build applies to the one it is configured with.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9._-]{1,100}$"));
    const QString given = environmentValue.trimmed();
    if (valid.match(given).hasMatch())
        return given;
    return QStringLiteral(ZW_GITHUB_CLIENT_ID);
}

// The keychains and the client id are built from m_options, which works because m_options is
// declared before them and so is initialized first; keep that order in the header.
GitHubService::GitHubService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_keychain(m_options.secrets, KeychainServiceIdentifiers::sharedAccessGroup(), std::nullopt, gitHubLabel())
    , m_applicationKeychain(m_options.secrets, KeychainServiceIdentifiers::application())
    , m_network(new QNetworkAccessManager(this))
    , m_clientID(m_options.clientID.value_or(configuredClientID()))
{
    // By default a redirect is not followed but comes back as an ordinary 3xx answer. succeeded()
    // accepts 200 to 299, so such an answer takes the failure path, and the token is not sent on
    // to wherever the redirect points.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    // One root given in the options is enough to leave the environment out for both; the other
    // root then goes through resolveRoot() with its default.
    if (m_options.webRoot || m_options.apiRoot) {
        const auto web = GitHubEndpoints::resolveRoot(m_options.webRoot.value_or(QString()),
                                                      GitHubEndpoints::defaultWebRoot(),
                                                      QStringLiteral("The GitHub address"));
        const auto api = GitHubEndpoints::resolveRoot(m_options.apiRoot.value_or(QString()),
                                                      GitHubEndpoints::defaultApiRoot(),
                                                      QStringLiteral("The GitHub API address"));
        // Both roots are taken or neither: one refused address leaves both members unset, so the
        // two can't end up on a mix of configured and refused servers. When both are refused, the
        // web address is the one reported.
        if (web && api) {
            m_webRoot = web.value();
            m_apiRoot = api.value();
        } else {
            m_endpointError = web ? api.error() : web.error();
        }
    } else if (const auto roots = GitHubEndpoints::fromEnvironment()) {
        m_webRoot = roots.value().web;
        m_apiRoot = roots.value().api;
    } else {
        m_endpointError = roots.error();
    }

    // Taken before the read starts, so that a sign-in finished or a sign-out made while the worker
    // is busy makes this ticket stale and applyStored() leaves the newer state alone.
    const Background::Task::Ticket ticket = m_signIn.ticket();
    // The worker's function captures what held() returns and not `this`, since the service may be
    // destroyed while the read is blocked on an unlock prompt. Keep members of the service out of
    // it.
    Background::run(
        this, m_keyringLane,
        [keychain = m_keychain.held(), application = m_applicationKeychain.held()]() mutable {
            Stored stored;
            // Without a device-flow sign-in, a saved personal access token signs the user in.
            if (const auto personal = application->loadAPIKey(KeychainServiceIdentifiers::gitHubTokenAccount());
                personal && personal.value() && !personal.value()->isEmpty())
                stored.personalToken = personal.value();
            const auto token = keychain->loadAPIKey(tokenKey());
            if (token)
                stored.token = token.value();
            else
                stored.problems << QStringLiteral("The stored GitHub sign-in could not be read: ")
                                       + token.error().callDescription();
            // The login is read on its own: it is shown even without a token.
            const auto username = keychain->loadAPIKey(usernameKey());
            if (username)
                stored.username = username.value();
            else
                stored.problems << QStringLiteral("The stored GitHub login could not be read: ")
                                       + username.error().callDescription();
            return stored;
        },
        [this, ticket](const Stored &stored) { applyStored(ticket, stored); });
}

// The flow is a child object, so QObject's destructor deletes it after the members here are gone.
// Its callbacks use those members, hence the cancel while they still exist.
GitHubService::~GitHubService()
{
    if (m_flow)
        m_flow->cancel();
    // Keyring work already asked for still runs (a sign-out's removal must not be lost when
    // the program quits right after it): the lane waits for it, and its results go to nobody.
}

// Queues `done` on this object, which keeps it from running inside the caller's own call even when
// the result is known at once. The queued call is dropped if the service is destroyed first.
// `hadContext` is needed because a null guard alone can't tell "no context given" from "context
// destroyed": the first still runs `done`, the second must not.
template <typename T>
void GitHubService::deliver(QObject *context, Callback<T> done, GitHubResult<T> result)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    QMetaObject::invokeMethod(
        this,
        [guard, hadContext, done = std::move(done), result = std::move(result)] {
            if (hadContext && !guard)
                return;
            if (done)
                done(result);
        },
        Qt::QueuedConnection);
}

// Problems are logged and loading is marked as finished even when the ticket is stale; just the
// stored values are then ignored. The loaded flag is set last, so that a listener of
// credentialsLoadedChanged() finds the token and the login already in place.
void GitHubService::applyStored(const Background::Task::Ticket &ticket, const Stored &stored)
{
    for (const QString &problem : stored.problems) {
        if (m_options.logProblem)
            m_options.logProblem(problem);
    }
    // A sign-in or sign-out made while the keyring was being read is newer than what it held.
    if (ticket.isCurrent()) {
        // The device-flow token wins when both are stored. The flag is set before
        // setAccessToken(), whose signal may lead a listener to ask isSignedInWithPersonalToken().
        m_viaPersonalToken = !stored.token && stored.personalToken;
        setAccessToken(stored.token ? stored.token : stored.personalToken);
        setUsername(stored.username);
    }
    m_credentialsLoaded = true;
    Q_EMIT credentialsLoadedChanged();
}

// Signals report a change between signed in and signed out, not a change of token: replacing one
// token by another emits nothing.
void GitHubService::setAccessToken(std::optional<QString> token)
{
    const bool was = isAuthenticated();
    m_accessToken = std::move(token);
    if (was != isAuthenticated()) {
        Q_EMIT isAuthenticatedChanged(isAuthenticated());
        // In progress depends on being signed in.
        Q_EMIT deviceFlowChanged();
    }
}

void GitHubService::personalAccessTokenChanged(const std::optional<QString> &token)
{
    if (m_accessToken && !m_viaPersonalToken)
        return; // the device-flow sign-in stays
    // An empty token counts as a removed one and signs the user out of the personal token. This
    // changes the state in memory alone; the keyring item is not written here.
    const bool usable = token && !token->isEmpty();
    m_viaPersonalToken = usable;
    setAccessToken(usable ? token : std::nullopt);
}

void GitHubService::setUsername(std::optional<QString> username)
{
    if (m_username == username)
        return;
    m_username = std::move(username);
    Q_EMIT usernameChanged();
}

void GitHubService::setAuthError(std::optional<QString> error)
{
    if (m_authError == error)
        return;
    m_authError = std::move(error);
    Q_EMIT authErrorChanged();
}

// Code and address are stored together before the one signal, so a listener never sees a new code
// beside an old address.
void GitHubService::setDeviceFlow(std::optional<QString> userCode, std::optional<QString> verificationURI)
{
    if (m_userCode == userCode && m_verificationURI == verificationURI)
        return;
    m_userCode = std::move(userCode);
    m_verificationURI = std::move(verificationURI);
    Q_EMIT deviceFlowChanged();
}

// Asked at the start of each public call that goes to the network, so a refused address is
// reported before a request is built. fetchUserInfo() needs no check of its own, since it runs
// after a sign-in that passed this one.
std::optional<GitHubError> GitHubService::endpointError() const
{
    if (m_endpointError.isEmpty())
        return std::nullopt;
    return GitHubError::of(Kind::invalidURL, m_endpointError);
}

void GitHubService::handleCallback(const QUrl &)
{
    setAuthError(QStringLiteral("OAuth web flow is not supported. Please use the standard authentication method."));
}

// ---- Sign-in ---------------------------------------------------------------------------

void GitHubService::authenticateWithDeviceFlow(QObject *context, Callback<Done> done)
{
    // Answers the second caller directly and leaves m_signInDone alone, so the first caller still
    // gets its result. Being signed in already is no obstacle: a personal token's sign-in can be
    // replaced by a device-flow one.
    if (m_signingIn)
        return deliver<Done>(context, std::move(done), GitHubError::of(Kind::signInInProgress));
    if (const auto error = endpointError())
        return deliver<Done>(context, std::move(done), *error);

    // From here on, each way out has to go through endSignIn(); otherwise the flag stays set and
    // later sign-ins are refused.
    m_signingIn = true;
    m_signInContext = context;
    m_signInHadContext = context != nullptr;
    m_signInDone = std::move(done);
    GitHubDeviceFlow::Settings settings{m_webRoot, m_clientID, scope(), m_options.timeoutMs, m_options.replyLimits,
                                       &replyClock()};
    // The finish callback reads m_flow when it runs, not when it is created. That is why m_flow is
    // assigned first and start() is a separate step after it.
    m_flow = new GitHubDeviceFlow(
        *m_network, m_options.clock, settings,
        [this](const QString &userCode, const QString &verificationURI) { setDeviceFlow(userCode, verificationURI); },
        [this](const GitHubResult<QString> &token) { flowFinished(m_flow, token); }, this);
    m_flow->start();
}

// Success needs no handling here, because tokenSaved() has already cleared the old error. A
// tokenNotSaved result arrives after that clearing and therefore stays visible.
void GitHubService::authenticate()
{
    authenticateWithDeviceFlow(this, [this](const GitHubResult<Done> &result) {
        // A sign-out that stopped the sign-in asked for it; that is no failure to show.
        if (!result && result.error().kind != Kind::signInCancelled)
            setAuthError(result.error().description());
    });
}

// Called from the flow's own callback, so the flow is deleted later and not while its code is
// still on the stack. A failed flow ends the sign-in without renewing the ticket and leaves an
// existing token untouched.
void GitHubService::flowFinished(GitHubDeviceFlow *flow, const GitHubResult<QString> &token)
{
    if (flow)
        flow->deleteLater();
    m_flow = nullptr;
    if (!token)
        return endSignIn(token.error());

    // Voids older work still under way, above all a slow start-up read that would otherwise put
    // the previously stored token over this new one.
    const Background::Task::Ticket ticket = m_signIn.renew();
    const QString value = token.value();
    // The token is applied after the save attempt, whether that worked or not. The worker returns
    // nullopt for success and the reason otherwise, and tokenSaved() carries that reason on.
    Background::run(
        this, m_keyringLane,
        [keychain = m_keychain.held(), value]() mutable -> std::optional<QString> {
            const auto saved = keychain->saveAPIKey(value, tokenKey());
            return saved ? std::nullopt : std::optional<QString>(saved.error().reason);
        },
        [this, ticket, value](const std::optional<QString> &saveError) { tokenSaved(ticket, value, saveError); });
}

void GitHubService::tokenSaved(const Background::Task::Ticket &ticket, const QString &token,
                               const std::optional<QString> &saveError)
{
    if (!ticket.isCurrent())
        return; // signed out meanwhile; that ended the sign-in already
    m_viaPersonalToken = false;
    setAccessToken(token);
    setAuthError(std::nullopt);
    // A save error is kept until the login request is through, so that the caller gets one result
    // at the end and the session is fully set up by then.
    fetchUserInfo(ticket, token, [this, saveError] {
        if (saveError)
            endSignIn(GitHubError::of(Kind::tokenNotSaved, *saveError));
        else
            endSignIn(Done{});
    });
}

// Runs `then` whether or not the login could be read, so a failing request can't leave the sign-in
// hanging. The exception is a stale ticket: the sign-out that made it stale has already answered
// the caller.
void GitHubService::fetchUserInfo(const Background::Task::Ticket &ticket, const QString &token,
                                  std::function<void()> then)
{
    QNetworkReply *reply = m_network->get(
        GitHubRequests::api(GitHubEndpoints::join(m_apiRoot, QStringLiteral("/user")), token, m_options.timeoutMs));
    GitHubReply::await(reply, replyClock(), m_options.replyLimits, this,
                       [this, ticket, token, then = std::move(then)](const GitHubReply &answer) {
        if (!ticket.isCurrent())
            return;
        const auto document = answer.json();
        // A body that is not JSON, or is JSON but no object, becomes a null value here, so the
        // single isString() test below covers these cases and a missing login alike.
        const QJsonValue login = document && document->isObject() ? document->object().value(QLatin1String("login"))
                                                                   : QJsonValue();
        if (answer.succeeded() && login.isString()) {
            const QString name = login.toString();
            // The name is shown at once and saved afterwards. `then` waits for that save, but a
            // keyring failure is merely logged and the name stays for this session.
            setUsername(name);
            Background::run(
                this, m_keyringLane,
                [keychain = m_keychain.held(), name]() mutable -> std::optional<QString> {
                    const auto saved = keychain->saveAPIKey(name, usernameKey());
                    return saved ? std::nullopt : std::optional<QString>(saved.error().callDescription());
                },
                [this, then](const std::optional<QString> &problem) {
                    if (problem && m_options.logProblem)
                        m_options.logProblem(QStringLiteral("The GitHub login could not be stored: ") + *problem);
                    then();
                });
            return;
        }
        // Signed in all the same: the token works for clones and repositories, only the name
        // to show is unknown.
        setUsername(std::nullopt);
        // Two different failures end up here: a 200 without a login has no server message, so a
        // reason is made up for it, while a 401, say, brings GitHub's own text, which is redacted
        // before it is logged.
        const GitHubError error = answer.succeeded()
            ? GitHubError::of(Kind::invalidResponse, QStringLiteral("the user reply has no login"))
            : GitHubRequests::redacted(answer.failure(), {token});
        if (m_options.logProblem)
            m_options.logProblem(QStringLiteral("Signed in to GitHub, but the login could not be read: ")
                                 + error.description());
        then();
    });
}

// Hands the result to the waiting caller at most once: the flag is cleared and the callback moved
// out before delivery. Without a running sign-in it does nothing, which lets signOut() call it
// unconditionally.
void GitHubService::endSignIn(const GitHubResult<Done> &result)
{
    if (!m_signingIn)
        return;
    m_signingIn = false;
    Callback<Done> done = std::exchange(m_signInDone, {});
    QObject *context = m_signInHadContext ? m_signInContext.data() : nullptr;
    // A destroyed context has to stop here. Passed on, it would be a null pointer, which deliver()
    // takes for "no context given", and the callback would run after its owner is gone.
    if (m_signInHadContext && !context)
        return;
    deliver<Done>(context, std::move(done), result);
}

// The order matters: the flow is stopped and the tickets are voided first, so that nothing still
// on its way can bring the token back, then the caller is answered and the state cleared. Since
// deliver() queues the answer, the caller's callback runs when the fields below are already empty.
void GitHubService::signOut()
{
    if (m_flow) {
        m_flow->cancel();
        m_flow->deleteLater();
        m_flow = nullptr;
    }
    m_signIn.cancel();
    endSignIn(GitHubError::of(Kind::signInCancelled));

    m_viaPersonalToken = false;
    setAccessToken(std::nullopt);
    setUsername(std::nullopt);
    setAuthError(std::nullopt);
    setDeviceFlow(std::nullopt, std::nullopt);
    // The lane runs one call at a time, so a token save asked for earlier finishes first and its
    // item is then deleted here. Both keys are tried even if the first removal fails. The
    // application's personal access token item is not touched.
    Background::run(
        this, m_keyringLane,
        [keychain = m_keychain.held()]() mutable {
            QStringList problems;
            for (const QString &key : {tokenKey(), usernameKey()}) {
                const auto removed = keychain->deleteItem(key);
                if (!removed)
                    problems << removed.error().callDescription();
            }
            return problems;
        },
        [this](const QStringList &problems) {
            for (const QString &problem : problems) {
                if (m_options.logProblem)
                    m_options.logProblem(QStringLiteral("The GitHub sign-in could not be removed from the keyring: ")
                                         + problem);
            }
        });
}

// ---- Tokens for Git --------------------------------------------------------------------

bool GitHubService::shouldUseOAuth() const
{
    // A real boolean is required: a stored true selects the personal access token, while an absent
    // value, or the text "true", leaves the OAuth token in use.
    const QVariant value = m_options.personalAccessTokenSetting ? m_options.personalAccessTokenSetting() : QVariant();
    if (value.typeId() == QMetaType::Bool)
        return !value.toBool();
    return true;
}

void GitHubService::currentToken(QObject *context, Callback<std::optional<QString>> done)
{
    // m_accessToken may itself be the personal access token when that is the sign-in. Until
    // credentialsLoaded() is true, a stored sign-in is not seen here, so the answer can be nullopt
    // although the keyring holds a token.
    if (shouldUseOAuth())
        return deliver<std::optional<QString>>(context, std::move(done), m_accessToken);
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    // Reads the item anew on each call, so a token just saved in the settings is picked up. The
    // result already comes back later on this object's thread, so `done` is called directly after
    // the context check instead of through deliver().
    Background::run(
        this, m_keyringLane,
        [application = m_applicationKeychain.held()]() -> GitHubResult<std::optional<QString>> {
            const auto loaded = application->loadAPIKey(KeychainServiceIdentifiers::gitHubTokenAccount());
            if (loaded)
                return loaded.value();
            if (loaded.error().kind == UnifiedKeychainManager::KeychainError::Kind::dataConversionFailed)
                return GitHubError::of(Kind::keychainError, QStringLiteral("the stored GitHub token is not text"));
            return GitHubError::of(Kind::keychainError, loaded.error().reason);
        },
        [guard, hadContext, done = std::move(done)](const GitHubResult<std::optional<QString>> &result) {
            if ((!hadContext || guard) && done)
                done(result);
        });
}

// ---- Repositories ----------------------------------------------------------------------

void GitHubService::listRepositories(QObject *context, Callback<QList<GitHubRepository>> done)
{
    using Result = GitHubResult<QList<GitHubRepository>>;
    if (!m_accessToken)
        return deliver<QList<GitHubRepository>>(context, std::move(done), GitHubError::of(Kind::notAuthenticated));
    if (const auto error = endpointError())
        return deliver<QList<GitHubRepository>>(context, std::move(done), *error);
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    // Passes the token on by value of the moment: each page is asked for with the token the
    // listing began with. Page counting starts at 1.
    fetchPage(GitHubEndpoints::join(m_apiRoot, QStringLiteral("/user/repos?per_page=100")), *m_accessToken, {}, 1,
              [guard, hadContext, done = std::move(done)](const Result &result) {
                  if ((!hadContext || guard) && done)
                      done(result);
              });
}

// Fetches one page, adds its entries and calls itself for the next. The calls don't nest on the
// stack, because each returns once its request is sent and the next starts from the event loop.
// The listing is all or nothing: a failure on a later page drops what was collected before it.
void GitHubService::fetchPage(const QUrl &url, const QString &token, QList<GitHubRepository> collected, int pages,
                              const std::function<void(const GitHubResult<QList<GitHubRepository>> &)> &done)
{
    QNetworkReply *reply = m_network->get(GitHubRequests::api(url, token, m_options.timeoutMs));
    GitHubReply::await(reply, replyClock(), m_options.replyLimits, this,
            [this, token, collected = std::move(collected), pages, done](const GitHubReply &answer) mutable {
                if (!answer.succeeded())
                    return done(GitHubRequests::redacted(answer.failure(), {token}));
                const auto document = answer.json();
                if (!document || !document->isArray())
                    return done(GitHubError::of(Kind::invalidResponse,
                                                QStringLiteral("the repository list is not a JSON array")));
                for (const QJsonValue &entry : document->array()) {
                    // An entry that is no object turns into an empty one, which fromJson() refuses
                    // for its missing "id"; no separate type check is needed.
                    const auto repository = GitHubRepository::fromJson(entry.toObject());
                    if (!repository)
                        return done(GitHubError::of(Kind::invalidResponse, repository.error()));
                    collected << repository.value();
                }
                const std::optional<QUrl> next = answer.nextPage();
                if (!next)
                    return done(collected);
                // The token goes with every page: only ever to the server it belongs to.
                if (!GitHubEndpoints::sameServer(*next, m_apiRoot))
                    return done(GitHubError::of(Kind::invalidResponse,
                                                QStringLiteral("the next page of the repository list is on "
                                                               "another server")));
                // Reached when a further page is named. Page 100 without a next link still
                // succeeds; page 100 with one fails, as would a server whose next link keeps
                // leading back to the same page.
                if (pages >= kMaximumPages)
                    return done(GitHubError::of(Kind::invalidResponse,
                                                QStringLiteral("the repository list has more than %1 pages")
                                                    .arg(kMaximumPages)));
                fetchPage(*next, token, std::move(collected), pages + 1, done);
            });
}

namespace {

// Aborts its reply once the stop says so; a child of the reply, so it goes with it. The abort
// is queued: a stop is asked for in the middle of its owner's own bookkeeping.
class AbortOnStop : public QObject {
public:
    // A stop callback runs inside the call that requests the stop, or right here if the stop came
    // earlier; queueing covers both. The queued abort belongs to the reply and is dropped if the
    // reply is deleted first.
    AbortOnStop(QNetworkReply *reply, Background::StopToken stop)
        : QObject(reply), m_onStop(std::move(stop), [reply] {
              QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
          })
    {
    }

private:
    // Its destructor unregisters the callback, so a stop requested after the reply is gone no
    // longer reaches the dangling pointer.
    std::stop_callback<std::function<void()>> m_onStop;
};

} // namespace

// Once sent, the request goes on even if `context` is destroyed: the repository may still be
// created, and merely nobody is told. To end the request itself, use `stop`.
void GitHubService::createRepository(const QString &name, const std::optional<QString> &description, bool isPrivate,
                                     QObject *context, Callback<GitHubRepository> done, Background::StopToken stop)
{
    if (!m_accessToken)
        return deliver<GitHubRepository>(context, std::move(done), GitHubError::of(Kind::notAuthenticated));
    if (const auto error = endpointError())
        return deliver<GitHubRepository>(context, std::move(done), *error);
    const QString token = *m_accessToken;
    QNetworkRequest request =
        GitHubRequests::api(GitHubEndpoints::join(m_apiRoot, QStringLiteral("/user/repos")), token, m_options.timeoutMs);
    request.setRawHeader("Content-Type", "application/json");
    // A missing description is sent as an empty text, not as null or by leaving the member out.
    const QJsonObject body{{QStringLiteral("name"), name},
                           {QStringLiteral("description"), description.value_or(QString())},
                           {QStringLiteral("private"), isPrivate}};
    QNetworkReply *reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // A default-made token can never ask for a stop, so no watcher is built for it. The reply is
    // the watcher's parent and deletes it.
    if (stop.stop_possible())
        new AbortOnStop(reply, std::move(stop));
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    GitHubReply::await(reply, replyClock(), m_options.replyLimits, this,
                       [token, guard, hadContext, done = std::move(done)](const GitHubReply &answer) {
        if ((hadContext && !guard) || !done)
            return;
        if (!answer.succeeded())
            return done(GitHubRequests::redacted(answer.failure(), {token}));
        const auto document = answer.json();
        if (!document || !document->isObject())
            return done(GitHubError::of(Kind::invalidResponse, QStringLiteral("the new repository is not a JSON object")));
        const auto repository = GitHubRepository::fromJson(document->object());
        if (!repository)
            return done(GitHubError::of(Kind::invalidResponse, repository.error()));
        done(repository.value());
    });
}

#include "moc_GitHubService.cpp"
