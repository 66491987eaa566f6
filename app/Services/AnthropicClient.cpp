/*
 * Sends Messages API requests with the key held in m_apiKey and hands the outcome back through a
 * callback. Keys from the store and keys set by a caller both pass through keyRead(), which also
 * releases the calls parked in m_waitingForKey. A request goes from createMessage() through
 * send(), the exchange's onDone and replied() to deliver(); the diff helpers enter through
 * askWithPrompt(). One shared `dropped` flag ties together a call's entry in m_unanswered, its
 * wrapped callback and its exchange, which lets cancel() find and silence it.
 */
#include "AnthropicClient.h"

#include "APIKeyState.h"
#include "PreferenceDefaults.h"
#include "DiffAssistant.h"
#include "KeychainService.h"
#include "Logger.h"
#include "Preferences.h"

#include <Http/KeyRedaction.h>
#include <Platform/AnthropicEndpoint.h>
#include <Platform/Background.h>
#include <Platform/Clock.h>
#include <ZeltoKit/MessagesClient.h>

#include <QMetaObject>
#include <utility>

namespace {

// One read of the store, passed by value from the worker to the client's thread. `presence` comes
// from the store's answer alone, while `key` is whatever SendableKey::from() makes of the stored
// text.
struct ClientKeyRead {
    std::optional<SendableKey> key;
    APIKeyState::Presence presence = APIKeyState::Presence::unknown;
    QString reason; ///< why it could not be read, in the store's words
};

// Works on its argument only and touches no client state, so the same function serves the direct
// read in the constructor and the worker in readStoredKey().
ClientKeyRead readClientKey(UnifiedKeychainManager &store)
{
    // Any failure (no item, an item that is not text, the keyring refusing) leaves no key.
    const KeychainResult<std::optional<QString>> loaded = store.loadAPIKey(KeychainService::account());
    const APIKeyState::Presence presence = APIKeyState::presenceOf(loaded);
    if (presence != APIKeyState::Presence::present)
        return {std::nullopt, presence, APIKeyState::reasonOf(loaded)};
    return {SendableKey::from(loaded.value()), presence, {}};
}

} // namespace

AnthropicClient::AnthropicClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    const auto root = m_options.apiRoot ? AnthropicEndpoint::resolveRoot(*m_options.apiRoot)
                                        : AnthropicEndpoint::rootFromEnvironment();
    // A refused root does not stop construction: m_url stays unset, which makes send() fail with
    // invalidURL and m_rootError as detail, while baseURL() still has the default base to show.
    if (root) {
        m_url = AnthropicEndpoint::messagesUrl(root.value());
        m_baseURL = AnthropicEndpoint::apiBase(root.value());
    } else {
        m_rootError = root.error();
        m_baseURL = AnthropicEndpoint::apiBase(QUrl(AnthropicEndpoint::defaultRoot()));
    }

    // Without a store nothing is pending, so calls are answered at once with noAPIKey until
    // useKey() supplies a key.
    if (!m_options.keychain)
        return;
    if (m_options.keyState)
        connect(m_options.keyState, &APIKeyState::changed, this, &AnthropicClient::keyPresenceChanged);
    if (!m_options.readKeyInBackground) {
        const ClientKeyRead stored = readClientKey(*m_options.keychain);
        if (stored.presence == APIKeyState::Presence::unreadable)
            m_lastReadProblem = stored.reason;
        // The key is held before the read is recorded. If recordRead() signals a change back,
        // keyPresenceChanged() then compares it with the new key and not with an empty one, which
        // would start a second read.
        keyRead(stored.key);
        if (m_options.keyState)
            m_options.keyState->recordRead(KeychainService::account(), stored.presence, stored.reason);
        return;
    }
    readStoredKey();
}

AnthropicClient::~AnthropicClient() = default;

// Until the result lands, m_keyPending makes send() park its calls. The worker gets only the
// store; everything that touches members happens in the second lambda.
void AnthropicClient::readStoredKey()
{
    m_keyPending = true;
    m_keyRead.run([store = m_options.keychain->held()] { return readClientKey(*store); },
        [this](const ClientKeyRead &stored) {
            const bool unreadable = stored.presence == APIKeyState::Presence::unreadable;
            m_lastReadProblem = unreadable ? stored.reason : QString();
            // A keyring that refuses now (locked again, its prompt cancelled, stopped) says
            // nothing about the key read from it before: that one stays, and is still sent.
            if (unreadable && holdsKey()) {
                // Passing the held key through keyRead() changes nothing about the key but clears
                // m_keyPending and releases the waiting calls. setKey() takes its argument by
                // value, so the member is copied before it is assigned to.
                keyRead(m_apiKey);
                return;
            }
            keyRead(stored.key);
            // What was read is what the key presence knows from now on; a change it signals
            // back is ours, and is not read again.
            if (m_options.keyState)
                m_options.keyState->recordRead(KeychainService::account(), stored.presence, stored.reason);
        });
}

// The answer is built when it is delivered, not now: it gives the text of whatever m_apiKey holds
// at that moment. With a store it waits in the same list as parked requests; without one it is
// queued, so `done` does not run inside this call.
void AnthropicClient::loadStoredKey(QObject *context, std::function<void(const QString &)> done)
{
    QPointer<QObject> guard(context);
    auto deliver = [this, guard, done = std::move(done)] {
        if (guard)
            done(m_apiKey ? m_apiKey->text() : QString());
    };
    if (!m_options.keychain) {
        QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
        return;
    }
    // Answered by this read, or by a key set before it lands (which wins over the store's).
    m_waitingForKey.append(std::move(deliver));
    readStoredKey();
}

// The single point where a pending key is settled. The order matters: the key is set first so that
// released calls see it, and the flag is cleared before they run, because send() would otherwise
// park them again.
void AnthropicClient::keyRead(const std::optional<SendableKey> &key)
{
    setKey(key);
    m_keyPending = false;
    // The list is emptied before the loop, so a released call that starts another read and appends
    // to m_waitingForKey does not change the list being walked.
    const QList<std::function<void()>> waiting = std::exchange(m_waitingForKey, {});
    for (const std::function<void()> &call : waiting)
        call();
}

QString AnthropicClient::keyUnreadableReason() const
{
    if (m_options.keyState && m_options.keychain)
        return m_options.keyState->unreadableReason(KeychainService::account());
    return {};
}

// With both a store and a key presence, the answer can differ for a while from holdsKey(), for
// example while a newly saved key is still being read. send() goes by holdsKey().
bool AnthropicClient::isAuthenticated() const
{
    if (followsKeyPresence())
        return m_options.keyState->has(KeychainService::account());
    return holdsKey();
}

// Signals only a change between having a key and having none; replacing one key by another emits
// nothing.
void AnthropicClient::setKey(std::optional<SendableKey> key)
{
    const bool held = holdsKey();
    m_apiKey = std::move(key);
    // Following the key presence, the change is told when the presence changes.
    if (!followsKeyPresence() && held != holdsKey())
        Q_EMIT isAuthenticatedChanged(holdsKey());
}

// Tells listeners first, then brings m_apiKey into line with the store where the two disagree.
void AnthropicClient::keyPresenceChanged(const QString &account, APIKeyState::Presence presence,
                                         APIKeyState::Presence before)
{
    if (account != KeychainService::account())
        return;
    const bool present = presence == APIKeyState::Presence::present;
    // Only crossing into or out of `present` changes isAuthenticated(). A step from unknown to
    // absent emits just keyStateChanged().
    if (present != (before == APIKeyState::Presence::present))
        Q_EMIT isAuthenticatedChanged(present);
    Q_EMIT keyStateChanged();
    // The key appeared or went behind the client's back (a read of the key presence, another
    // window's save): hold what is stored now, so what is sent is what is shown.
    const bool holds = holdsKey();
    // An unreadable or unknown presence is not stale even while a key is held, in keeping with
    // readStoredKey(), which keeps the old key when the keyring refuses.
    const bool stale = (present && !holds) || (presence == APIKeyState::Presence::absent && holds);
    // A read already on its way will settle the key, so a second one is not started.
    if (stale && !m_keyPending)
        readStoredKey();
}

void AnthropicClient::useKey(const std::optional<SendableKey> &key)
{
    // A key set here wins over the stored one still being read.
    m_keyRead.cancel();
    // The cancelled read no longer settles anything, so keyRead() has to do it here; calls parked
    // for that read go out with this key.
    keyRead(key);
}

// Runs after the store has accepted the change. The key is held before it is recorded, so a
// presence change signalled from recordStored() finds holdsKey() already matching and starts no
// read.
void AnthropicClient::keyStored(const std::optional<SendableKey> &key)
{
    useKey(key);
    if (m_options.keyState)
        m_options.keyState->recordStored(KeychainService::account(), key);
}

// Static, so that it can run on a worker without reaching the client: it uses nothing but its
// arguments. The service's error is reduced to the store's own error, which is what callers
// report.
KeychainResult<Done> AnthropicClient::store(UnifiedKeychainManager &keychain, const std::optional<SendableKey> &key)
{
    KeychainService keys(keychain);
    const KeychainService::Result<Done> stored = key ? keys.saveAPIKey(key->text()) : keys.deleteAPIKey();
    if (!stored)
        return stored.error().store;
    return Done{};
}

KeychainResult<Done> AnthropicClient::setAPIKey(const std::optional<SendableKey> &key)
{
    if (!m_options.keychain)
        return KeychainError{key ? KeychainError::Kind::saveFailed : KeychainError::Kind::deleteFailed,
                             QStringLiteral("this client keeps no keys")};
    const auto stored = store(*m_options.keychain, key);
    // On failure the held key and the key presence stay as they were, so the client goes on with
    // the key it had.
    if (stored)
        keyStored(key);
    return stored;
}

void AnthropicClient::setAPIKeyInBackground(const std::optional<SendableKey> &key,
                                            std::function<void(const KeychainResult<Done> &)> done)
{
    UnifiedKeychainManager *keychain = m_options.keychain;
    if (!keychain) {
        // setAPIKey() makes the error for a client without a store; queuing the call keeps `done`
        // from running inside this function.
        QMetaObject::invokeMethod(this, [this, key, done = std::move(done)] { done(setAPIKey(key)); },
                                  Qt::QueuedConnection);
        return;
    }
    Background::run(
        this, [keychain = keychain->held(), key] { return store(*keychain, key); },
        [this, key, done = std::move(done)](const KeychainResult<Done> &stored) {
            // The key is held before `done` runs, so a caller can send a request straight from its
            // callback.
            if (stored)
                keyStored(key);
            done(stored);
        });
}

void AnthropicClient::resetUsage()
{
    // Usage that is already zero emits no signal.
    if (m_currentUsage == TokenUsage{})
        return;
    m_currentUsage = {};
    Q_EMIT currentUsageChanged(m_currentUsage);
}

QString AnthropicClient::selectedModel(const Preferences &preferences)
{
    return PreferenceDefaults::text(preferences, QStringLiteral("claudeModel"));
}

// `hadContext` is needed because a QPointer is null both when no context was given and when the
// context has since been destroyed. Only the second case drops the callback.
template <typename T>
void AnthropicClient::deliver(const QPointer<QObject> &context, bool hadContext, const Callback<T> &done,
                              AnthropicResult<T> result)
{
    if (!done || (hadContext && !context))
        return;
    done(result);
}

// Calls with a context are listed in m_unanswered and get a wrapped callback, so cancel() can
// reach them. Calls without one are not listed and cannot be cancelled.
void AnthropicClient::createMessage(MessagesRequest request, QObject *context, Callback<AnthropicResponse> done)
{
    const QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    auto dropped = std::make_shared<bool>(false);
    if (hadContext) {
        // An entry whose context was destroyed is not removed by its own callback, since deliver()
        // skips that callback. Such entries are swept out here, when the next call with a context
        // is made.
        std::erase_if(m_unanswered, [](const Unanswered &call) { return !call.context; });
        m_unanswered.push_back({guard, dropped, {}});
        done = [this, dropped, done = std::move(done)](const AnthropicResult<AnthropicResponse> &result) {
            // The flag's address identifies the call, so two calls for the same context stay
            // apart. The entry goes before `done` runs, so a cancel() from inside the callback
            // does not count this call as unanswered.
            std::erase_if(m_unanswered, [&dropped](const Unanswered &call) { return call.dropped == dropped; });
            if (!*dropped && done)
                done(result);
        };
    }
    send(std::move(request), guard, hadContext, std::move(done), dropped);
}

// Matching entries are moved out of m_unanswered before any is aborted, so whatever abort() sets
// off cannot disturb the list being walked.
void AnthropicClient::cancel(QObject *context)
{
    std::vector<Unanswered> ended;
    std::erase_if(m_unanswered, [context, &ended](const Unanswered &call) {
        if (call.context != context)
            return false;
        ended.push_back(call);
        return true;
    });
    // The flag is set before the abort, so a callback that the abort triggers is already silenced.
    // For a call still waiting for the key, or whose failure is already queued, there is no
    // exchange and the flag alone stops it.
    for (const Unanswered &call : ended) {
        *call.dropped = true;
        if (call.exchange)
            call.exchange->abort();
    }
    if (!ended.empty())
        m_options.logger.log(QStringLiteral("API request cancelled"), LogLevel::info, LogCategory::api);
}

// Checks in order: key still being read, no key, refused root. A client lacking both key and
// usable root therefore reports noAPIKey.
void AnthropicClient::send(MessagesRequest request, const QPointer<QObject> &guard, bool hadContext,
                           Callback<AnthropicResponse> done, const std::shared_ptr<bool> &dropped)
{
    // Failures found before sending still reach the caller from the event loop, like a reply.
    auto failLater = [this, guard, hadContext, done](AnthropicError error) {
        QMetaObject::invokeMethod(
            this, [this, guard, hadContext, done, error] { deliver<AnthropicResponse>(guard, hadContext, done, error); },
            Qt::QueuedConnection);
    };

    if (m_keyPending) {
        // Once the key is settled the call starts send() again from the top, so a read that found
        // no key ends in the ordinary noAPIKey failure. Calls cancelled or orphaned in the
        // meantime are left out and nothing is sent for them.
        m_waitingForKey.append([this, request, guard, hadContext, done, dropped] {
            if ((!hadContext || guard) && !*dropped)
                send(request, guard, hadContext, done, dropped);
        });
        return;
    }
    Logger &logger = m_options.logger;
    if (!holdsKey()) {
        logger.log(QStringLiteral("API key is missing"), LogLevel::error, LogCategory::api);
        failLater(AnthropicError::of(AnthropicError::Kind::noAPIKey));
        return;
    }
    logger.log(QStringLiteral("Creating message with model: %1, messages: %2, maxTokens: %3")
                   .arg(request.model)
                   .arg(request.messages.size())
                   .arg(request.maxTokens),
               LogLevel::info, LogCategory::api);
    if (!m_url) {
        failLater(AnthropicError::of(AnthropicError::Kind::invalidURL).withDetail(m_rootError));
        return;
    }

    // The exchange runs in whole mode and replied() decodes the body as one JSON reply, so a
    // streaming request from the caller is overridden.
    request.stream = false;
    // The key sent is the one kept out of its reply's error text.
    const QString key = m_apiKey->text();
    MessagesExchange::Settings settings;
    settings.url = *m_url;
    settings.apiKey = key.toUtf8();
    // Both limits take the one configured timeout, 60000 ms by default.
    settings.inactivityMs = m_options.timeoutMs;
    settings.replyLimitMs = m_options.timeoutMs;

    const QDateTime started = m_options.clock.now();
    logger.log(QStringLiteral("Sending API request to Anthropic"), LogLevel::debug, LogCategory::network);
    auto *exchange = new MessagesExchange(m_options.clock, this);
    // Recorded before start(), so cancel() can abort the exchange from then on. A call without a
    // context has no entry, and the loop then matches nothing.
    for (Unanswered &call : m_unanswered) {
        if (call.dropped == dropped)
            call.exchange = exchange;
    }
    MessagesExchange::Callbacks callbacks;
    callbacks.onDone = [this, exchange, key, guard, hadContext, done,
                        started](const MessagesExchange::Outcome &outcome) {
        // Deletion is deferred because this lambda is called by the exchange itself, which must
        // outlive the call.
        exchange->deleteLater();
        replied(key, guard, hadContext, done, outcome, started);
    };
    exchange->start(settings, request.body(), MessagesExchange::Mode::whole, std::move(callbacks));
}

// Ends a request: logs, turns the outcome into an error or a decoded reply, counts the tokens and
// delivers. `key` is the one this request was sent with, even if m_apiKey has changed since.
void AnthropicClient::replied(const QString &key, const QPointer<QObject> &context, bool hadContext,
                              const Callback<AnthropicResponse> &done, const MessagesExchange::Outcome &outcome,
                              const QDateTime &started)
{
    using Kind = MessagesExchange::Outcome::Kind;
    Logger &logger = m_options.logger;
    // Only an answer of the server took time worth measuring; a refused connection did not.
    if (outcome.status != 0 && outcome.kind != Kind::transport) {
        // 1530 ms on the client's clock is logged as "1.53s".
        const double seconds = double(started.msecsTo(m_options.clock.now())) / 1000.0;
        logger.log(QStringLiteral("API request completed in ") + QString::asprintf("%.2f", seconds) + QStringLiteral("s"),
                   LogLevel::debug, LogCategory::performance);
    }
    if (!outcome.ok()) {
        const AnthropicError error = MessagesClient::errorFor(outcome, key);
        // Only failures answered by the server are logged here by kind; others, such as a
        // transport failure, go to the caller without a log line from this function.
        if (outcome.kind == Kind::status || outcome.kind == Kind::redirect) {
            switch (error.kind()) {
            case AnthropicError::Kind::invalidAPIKey:
                logger.log(QStringLiteral("Invalid API key"), LogLevel::error, LogCategory::api);
                break;
            case AnthropicError::Kind::insufficientCredits:
                logger.log(QStringLiteral("Insufficient credits"), LogLevel::warning, LogCategory::api);
                break;
            case AnthropicError::Kind::rateLimitExceeded:
                logger.log(QStringLiteral("Rate limit exceeded"), LogLevel::warning, LogCategory::api);
                break;
            default:
                logger.log(QStringLiteral("API error (%1): %2").arg(outcome.status).arg(error.description()),
                           LogLevel::error, LogCategory::api);
                break;
            }
        }
        deliver<AnthropicResponse>(context, hadContext, done, error);
        return;
    }

    QString why;
    const std::optional<AnthropicResponse> response = AnthropicResponse::fromJson(outcome.body, &why);
    if (!response) {
        // The decoder's explanation passes through redaction before it becomes part of an error
        // that may be shown.
        deliver<AnthropicResponse>(context, hadContext, done, AnthropicError::decodingError(KeyRedaction::redact(why, key)));
        return;
    }
    const qint64 in = response->usage.inputTokens;
    const qint64 out = response->usage.outputTokens;
    // Counted before delivery and regardless of the context, so a callback reading currentUsage()
    // finds its own reply included, and a reply nobody waits for still counts.
    m_currentUsage = m_currentUsage.plus(in, out);
    Q_EMIT currentUsageChanged(m_currentUsage);
    m_options.tracker.trackUsage(in, out);
    logger.log(QStringLiteral("API response received - tokens: %1 in, %2 out").arg(in).arg(out), LogLevel::info,
               LogCategory::api);
    deliver<AnthropicResponse>(context, hadContext, done, *response);
}

// Builds a request with a single user message. The model preference is read on each call, so a
// changed setting applies from the next request; a null `logLine` logs nothing.
void AnthropicClient::askWithPrompt(const char *logLine, const QString &prompt, qint64 maxTokens, QObject *context,
                                    Callback<AnthropicResponse> done)
{
    if (logLine)
        m_options.logger.log(QString::fromUtf8(logLine), LogLevel::debug, LogCategory::api);
    MessagesRequest request;
    request.model = selectedModel(m_options.preferences);
    request.messages = {{QStringLiteral("user"), prompt}};
    request.maxTokens = int(maxTokens);
    createMessage(std::move(request), context, std::move(done));
}

void AnthropicClient::generateDiffSummary(const QString &diff, QObject *context, Callback<QString> done)
{
    askWithPrompt("Generating diff summary", DiffAssistant::summaryPrompt(diff), DiffAssistant::summaryMaxTokens,
                  context, [done](const AnthropicResult<AnthropicResponse> &r) {
                      // The empty check sits inside because the lambda itself is not empty, so
                      // deliver() cannot notice a missing `done`. The request is still sent and
                      // its tokens counted.
                      if (!done)
                          return;
                      if (!r)
                          return done(r.error());
                      done(r.value().firstText().value_or(DiffAssistant::summaryFallback()));
                  });
}

// Hands text() to the parser, where the other two helpers take firstText() and have a fallback;
// this one has none.
void AnthropicClient::detectDiffRisks(const QString &diff, QObject *context, Callback<QStringList> done)
{
    askWithPrompt(nullptr, DiffAssistant::risksPrompt(diff), DiffAssistant::risksMaxTokens, context,
                  [done](const AnthropicResult<AnthropicResponse> &r) {
                      if (!done)
                          return;
                      if (!r)
                          return done(r.error());
                      done(DiffAssistant::parseRisks(r.value().text()));
                  });
}

void AnthropicClient::generateCommitMessage(const QString &diff, QObject *context, Callback<QString> done)
{
    askWithPrompt("Generating commit message", DiffAssistant::commitMessagePrompt(diff),
                  DiffAssistant::commitMessageMaxTokens, context, [done](const AnthropicResult<AnthropicResponse> &r) {
                      if (!done)
                          return;
                      if (!r)
                          return done(r.error());
                      // The fallback stands in only when firstText() yields nothing; a failed call
                      // gives its error instead.
                      done(r.value().firstText().value_or(DiffAssistant::commitMessageFallback()));
                  });
}

#include "moc_AnthropicClient.cpp"
