#pragma once

#include "APIKeyState.h"
#include "TokenUsageTracker.h"

#include <Http/ApiError.h>
#include <Http/MessagesExchange.h>
#include <Http/MessagesRequest.h>
#include <Http/MessagesResponse.h>
#include <Platform/Background.h>
#include <Platform/Expected.h>
#include <Security/UnifiedKeychainManager.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <Security/SendableKey.h>

class Clock;
class Logger;
class Preferences;

/// Why a call of the client failed: the kit's one Messages error. Its kinds are the client's
/// (networkError, invalidAPIKey, noAPIKey, invalidResponse, rateLimitExceeded,
/// insufficientCredits, and the kit's others) and its description() is what users see.
using AnthropicError = ApiError;
/// The decoded reply of a call: the kit's reply (id, content blocks, model, usage).
using AnthropicResponse = MessagesResponse;
/// A value of the Messages API, or why the call failed.
template <typename T>
using AnthropicResult = Expected<T, AnthropicError>;

/// The application's client of the Anthropic Messages API, on the kit's request, exchange and
/// reply: it holds the API key (read from its key store when built), sends one non-streaming
/// request per call and counts the tokens of every successful reply, in `currentUsage` and in
/// the TokenUsageTracker.
///
/// Calling style (every asynchronous operation here):
///   client.createMessage(request, contextObject, [](const AnthropicResult<AnthropicResponse> &r) { ... });
/// - Call on the thread the client lives on (the main thread for the program's client).
/// - The callback runs exactly once, later, on that thread, from the event loop; never
///   inside the call itself, also when the call fails at once (no key).
/// - When `context` is given and destroyed before the reply arrives, the callback is not
///   run (the reply is still counted). Pass nullptr to always be called.
/// - Several calls may be in flight at once; each is independent (no retry, no queue).
///
/// The key is never written to a log line or an error text, and never put on a command line.
/// HTTP redirects are not followed, so the key goes only to the configured endpoint.
class AnthropicClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
public:
    template <typename T>
    using Callback = std::function<void(const AnthropicResult<T> &)>;

    /// What a client is built on; none of it is owned, and all of it must outlive the client.
    struct Options {
        /// Where the key is kept (the application store, whose KeychainService item it is). Null: a
        /// client with no store, which holds only the key it is handed with useKey() (the
        /// settings' connection test of a typed key).
        UnifiedKeychainManager *keychain;
        TokenUsageTracker &tracker;
        Preferences &preferences;
        Clock &clock;
        Logger &logger;
        /// The server root without "/v1" (e.g. "http://127.0.0.1:8080"); unset: ANTHROPIC_BASE_URL,
        /// else the public API. A refused root makes every call fail with invalidUrl.
        std::optional<QString> apiRoot = {};
        /// Whole-request limit; the call then fails as a network error.
        int timeoutMs = 60000;
        /// Read the stored key on a worker instead of in the constructor: the desktop's key
        /// store can block for as long as its unlock prompt is open. Until the answer is in,
        /// isAuthenticated() is false and calls wait for it (isAuthenticatedChanged follows).
        bool readKeyInBackground = false;
        /// The application's key presence (with `keychain`): what the client reads and stores of
        /// its key is recorded there, isAuthenticated() is its answer for the key, and when it
        /// learns that the key appeared or went the client reads the key again. Null: the client
        /// goes by the key it holds.
        APIKeyState *keyState = nullptr;
    };

    /// A client holding the stored key; a missing or unreadable key leaves it without one.
    explicit AnthropicClient(Options options, QObject *parent = nullptr);
    ~AnthropicClient() override;

    /// The API base, root + "/v1"; requests go to baseURL() + "/messages".
    QString baseURL() const { return m_baseURL; }
    /// The clock the client measures its requests on.
    Clock &clock() const { return m_options.clock; }
    /// True while a non-empty key is stored (as the key presence knows it; without one, while a
    /// non-empty key is held); says nothing about whether the server accepts it.
    bool isAuthenticated() const;
    /// Why the stored key could not be read (a keyring that did not answer, none running), in
    /// the key presence's words; empty when it was read or is simply missing, and for a client
    /// without a key store.
    QString keyUnreadableReason() const;
    /// Why the newest read of the stored key failed, in the store's words (a key held from an
    /// earlier read is kept then); empty when it answered.
    QString lastKeyReadProblem() const { return m_lastReadProblem; }
    /// Tokens of the successful replies of this instance since it was built or last reset.
    TokenUsage currentUsage() const { return m_currentUsage; }

    /// A key is stored in the key store and held; none (nullopt) removes the stored one and
    /// clears it. The key was judged usable once, where it was typed or read; it is not looked
    /// at again here. When the store fails its error is returned and nothing changes. A
    /// background read of the stored key still on its way no longer applies.
    KeychainResult<Done> setAPIKey(const std::optional<SendableKey> &key);
    /// As setAPIKey(), with the key store's call on a worker, since a locked keyring holds the
    /// call as long as its unlock prompt is open. The key is held once it is stored; `done` gets
    /// the store's outcome on this client's thread (never after the client is gone).
    void setAPIKeyInBackground(const std::optional<SendableKey> &key,
                               std::function<void(const KeychainResult<Done> &)> done);
    /// Reads the stored key again, off the UI thread, holds what it found and tells the key
    /// presence, then gives `done` the key on `context`'s thread ("" when none or unreadable;
    /// never after `context` is gone). The one way the application reads this key's value.
    void loadStoredKey(QObject *context, std::function<void(const QString &)> done);
    /// Holds `key` for the calls that follow without storing it anywhere (nullopt: no key).
    /// Meant for a client without a key store: the key presence is not told.
    void useKey(const std::optional<SendableKey> &key);

    /// Sends one Messages request, read whole (the request's `stream` is ignored). Fails with
    /// noApiKey (nothing sent) without a key; with the error the reply describes (by the API's
    /// error type, else by its status); with a network error for a transport failure, a
    /// redirect or the time limit; or with a decoding error for a 200 reply that is not a
    /// Messages reply. Only a decoded 200 reply is counted.
    void createMessage(MessagesRequest request, QObject *context, Callback<AnthropicResponse> done);
    /// Ends at once every call made for `context` that has not answered yet (sent, or waiting
    /// for the key): its connection is closed and its callback never runs. A Cancel calls this,
    /// so a server that never answers holds nobody up until the time limit.
    void cancel(QObject *context);

    /// A short summary of a unified diff: the first content block's text, unchanged, or
    /// "No summary available" when the reply has none. Model from "claudeModel" at call time.
    void generateDiffSummary(const QString &diff, QObject *context, Callback<QString> done);
    /// The risks the reply lists as "-" lines, in reply order (possibly none).
    void detectDiffRisks(const QString &diff, QObject *context, Callback<QStringList> done);
    /// A commit message: the first content block's text, unchanged, or "Update code".
    void generateCommitMessage(const QString &diff, QObject *context, Callback<QString> done);

    /// Sets currentUsage() to (0, 0).
    void resetUsage();

    /// The model the assistants use now: the preference "claudeModel" when it holds a string,
    /// else the one default every reader of "claudeModel" shares (PreferenceDefaults).
    static QString selectedModel(const Preferences &preferences);

Q_SIGNALS:
    void isAuthenticatedChanged(bool isAuthenticated);
    /// The key presence told of a change of this client's key: its presence, or why it is
    /// unreadable (see keyUnreadableReason()).
    void keyStateChanged();
    void currentUsageChanged(const TokenUsage &usage);

private:
    /// Saves a key, removes the item for none.
    static KeychainResult<Done> store(UnifiedKeychainManager &keychain, const std::optional<SendableKey> &key);
    template <typename T>
    void deliver(const QPointer<QObject> &context, bool hadContext, const Callback<T> &done, AnthropicResult<T> result);
    void setKey(std::optional<SendableKey> key);
    void keyRead(const std::optional<SendableKey> &key);
    void keyStored(const std::optional<SendableKey> &key);
    void readStoredKey();
    void keyPresenceChanged(const QString &account, APIKeyState::Presence presence, APIKeyState::Presence before);
    /// Whether isAuthenticated() is the key presence's answer rather than the held key's.
    bool followsKeyPresence() const { return m_options.keyState && m_options.keychain; }
    bool holdsKey() const { return m_apiKey.has_value(); }
    void replied(const QString &key, const QPointer<QObject> &context, bool hadContext,
                 const Callback<AnthropicResponse> &done, const MessagesExchange::Outcome &outcome,
                 const QDateTime &started);
    void send(MessagesRequest request, const QPointer<QObject> &context, bool hadContext,
              Callback<AnthropicResponse> done, const std::shared_ptr<bool> &dropped);
    void askWithPrompt(const char *logLine, const QString &prompt, qint64 maxTokens, QObject *context,
                       Callback<AnthropicResponse> done);

    Options m_options;
    std::optional<QUrl> m_url;   ///< where requests go; unset when the configured root was refused
    QString m_rootError;
    QString m_baseURL;
    TokenUsage m_currentUsage;
    std::optional<SendableKey> m_apiKey;
    QString m_lastReadProblem;
    bool m_keyPending = false;                       ///< the background read has not answered yet
    Background::Task m_keyRead{this};                      ///< a key set meanwhile cancels it
    QList<std::function<void()>> m_waitingForKey;    ///< calls made while the key was being read
    /// The calls made for a context that have not answered yet, for cancel().
    struct Unanswered {
        QPointer<QObject> context;
        std::shared_ptr<bool> dropped;
        QPointer<MessagesExchange> exchange; ///< null while it waits for the key
    };
    std::vector<Unanswered> m_unanswered;
};
