#pragma once

#include "AnthropicError.h"
#include "AnthropicResponse.h"
#include "KeychainService.h"
#include "TokenUsageTracker.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class Clock;
class Logger;
class Preferences;
class QNetworkAccessManager;
class QNetworkReply;

/// The application's client of the Anthropic Messages API: it holds the API key (read from
/// KeychainService when built), sends one non-streaming request per call and counts the
/// tokens of every successful reply, in `currentUsage` and in the TokenUsageTracker.
///
/// Calling style (every asynchronous operation here):
///   client.createMessage(model, messages, maxTokens, contextObject,
///                        [](const AnthropicResult<AnthropicResponse> &r) { ... });
/// - Call on the thread the client lives on (the main thread for the shared client).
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

    /// What a client is built on. Null members mean the process-wide instance
    /// (the shared tracker and preferences are looked up when they are used).
    struct Options {
        KeychainService *keychain = nullptr;
        TokenUsageTracker *tracker = nullptr;
        Preferences *preferences = nullptr;
        Clock *clock = nullptr;
        /// The server root without "/v1" (e.g. "http://127.0.0.1:8080"); unset: ANTHROPIC_BASE_URL,
        /// else the public API. A refused root makes every call fail with a transport error.
        std::optional<QString> apiRoot;
        /// Whole-request timeout; the call then fails with "The request timed out."
        int timeoutMs = 60000;
        /// Read the stored key on a worker instead of in the constructor: the desktop's key
        /// store can block for as long as its unlock prompt is open. Until the answer is in,
        /// isAuthenticated() is false and calls wait for it (isAuthenticatedChanged follows).
        bool readKeyInBackground = false;
        Logger *logger = nullptr;
    };

    /// A client holding the stored key; a missing or unreadable key leaves it without one.
    explicit AnthropicClient(Options options, QObject *parent = nullptr);
    /// A client on the process-wide key store, tracker, preferences and clock.
    AnthropicClient();
    ~AnthropicClient() override;

    /// The process-wide client (built on first use, on the main thread); it reads the stored
    /// key in the background, so building it never waits for the key store.
    static AnthropicClient &shared();
    /// Makes shared() answer with what `make` returns (the program hands in the lazily built
    /// client of its own services, so code not yet given its services reaches the same one).
    static void setShared(std::function<AnthropicClient &()> make);

    /// The API base, root + "/v1"; requests go to baseURL() + "/messages".
    QString baseURL() const { return m_baseURL; }
    /// True while a non-empty key is held; says nothing about whether the server accepts it.
    bool isAuthenticated() const { return m_isAuthenticated; }
    /// Tokens of the successful replies of this instance since it was built or last reset.
    TokenUsage currentUsage() const { return m_currentUsage; }

    /// A non-empty key is stored in the key store and held; an empty key removes the stored
    /// one and clears it. When the store fails its error is returned and nothing changes.
    /// A background read of the stored key still on its way no longer applies.
    KeychainResult<Done> setAPIKey(const QString &key);
    /// As setAPIKey(), with the key store's call on a worker, since a locked keyring holds the
    /// call as long as its unlock prompt is open. The key is held once it is stored; `done` gets
    /// the store's outcome on this client's thread (never after the client is gone).
    void setAPIKeyInBackground(const QString &key, std::function<void(const KeychainResult<Done> &)> done);

    /// Sends one Messages request. A "system" entry becomes the request's "system" member;
    /// the other entries form "messages", in order. Fails with noAPIKey (nothing sent) without
    /// a key; with the AnthropicError of the status (401, 402, 429, other non-200); with a
    /// transport error; or with a decoding error for a 200 reply that is not a valid reply.
    /// Only a decoded 200 reply is counted.
    void createMessage(const QString &model, const QList<AnthropicMessage> &messages, qint64 maxTokens,
                       QObject *context, Callback<AnthropicResponse> done);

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
    void currentUsageChanged(const TokenUsage &usage);

private:
    struct Pending;
    void finish(QNetworkReply *reply);
    template <typename T>
    void deliver(const QPointer<QObject> &context, bool hadContext, const Callback<T> &done, AnthropicResult<T> result);
    void setKey(std::optional<QString> key);
    void keyRead(quint64 generation, const std::optional<QString> &key);
    void askWithPrompt(const char *logLine, const QString &prompt, qint64 maxTokens, QObject *context,
                       Callback<AnthropicResponse> done);
    QString redacted(QString text) const;
    KeychainService &keychain() const;
    TokenUsageTracker &tracker() const;
    Preferences &preferences() const;
    Logger &logger() const;

    Options m_options;
    Clock &m_clock;
    QNetworkAccessManager *m_network;
    std::optional<QUrl> m_root;
    QString m_rootError;
    QString m_baseURL;
    bool m_isAuthenticated = false;
    TokenUsage m_currentUsage;
    std::optional<QString> m_apiKey;
    bool m_keyPending = false;                       ///< the background read has not answered yet
    quint64 m_keyGeneration = 0;
    QList<std::function<void()>> m_waitingForKey;    ///< calls made while the key was being read
};
