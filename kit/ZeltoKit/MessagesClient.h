#pragma once

#include <Http/ApiError.h>
#include <Http/ApiResult.h>
#include <Http/Message.h>
#include <Http/MessagesExchange.h>
#include <Http/MessagesResponse.h>
#include <Security/UnifiedKeychainManager.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class Clock;
class Conversation;
class SecretStore;

/// The kit's client of the Messages API, for conversations: a plain exchange that answers
/// whole, and a streamed one that shows the reply in the conversation as it arrives.
///
/// Calling style: call on the thread the client lives on (the main thread); `done` runs
/// exactly once, later, from the event loop, never inside the call, also when it fails at
/// once. The conversation is changed on that thread too, in the order the reply arrives.
/// No text of an error repeats the key, even when a server echoes it.
class MessagesClient : public QObject {
public:
    struct Configuration {
        QString apiKey;
        /// The server root, without "/v1" (AnthropicEndpoint); requests go to root + "/v1/messages".
        QUrl root;
        QString defaultModel = QStringLiteral("claude-3-opus-20240229");
        int maxTokens = 4096;
        double temperature = 0.7;
    };

    /// What a call may choose instead of the configuration's defaults.
    struct Overrides {
        std::optional<QString> model;
        std::optional<int> maxTokens;
        /// Sent when set, also when empty.
        std::optional<QString> systemPrompt;
    };

    using SendDone = std::function<void(const ApiResult<MessagesResponse> &)>;
    /// Nothing on success and after an interrupt; the failure otherwise.
    using StreamDone = std::function<void(const std::optional<ApiError> &)>;

    /// Silence is measured on `clock`, which must outlive the client.
    explicit MessagesClient(Clock &clock, QObject *parent = nullptr);

    /// Replaces the configuration; exchanges already running keep the one they started with.
    void configure(Configuration configuration);

    /// Reads the key of `account` from the kit's key store for `service` in `secrets` and, when
    /// there is one, replaces the configuration with it: the Messages API's root (the
    /// environment's ANTHROPIC_BASE_URL when set), `model` as the default model (else the
    /// configuration's own default), 4096 tokens, temperature 0.7. The key is taken as stored,
    /// not checked for form. Without an item it fails with loadFailed, with bytes that are not
    /// UTF-8 with dataConversionFailed, and a failing store passes its failure on; a failure
    /// leaves the earlier configuration as it was. Synchronous: a keyring may wait for the user
    /// to unlock it, so a UI thread calls it from a worker. (Defined with the key stores.)
    KeychainResult<Done> configureFromKeychain(SecretStore &secrets, const QString &service, const QString &account,
                                               const std::optional<QString> &model = std::nullopt);
    const std::optional<Configuration> &configuration() const { return m_configuration; }

    /// Sends the conversation's messages (none without one) and `content` as the user's turn,
    /// and reads the reply whole. On success the conversation gains the user's message, the
    /// reply's text (when its first block has one) and the reply's token counts; on failure
    /// it is left as it was. Fails with invalidApiKey without a configuration.
    void sendMessage(const QString &content, Conversation *conversation, const Overrides &overrides, SendDone done);

    /// The same request, streamed. isStreaming is true from this call until the stream ends,
    /// whichever way; streamingText grows and `onToken` (when given) is called with each
    /// piece as it arrives. The user's message is recorded once the API accepted the request,
    /// the reply once it is complete (not when it failed or was interrupted). Token counts
    /// follow the API's running totals as they arrive. conversation.interrupt() stops it,
    /// and then `done` reports no failure.
    void streamMessage(const QString &content, Conversation &conversation, const Overrides &overrides,
                       std::function<void(const QString &)> onToken, StreamDone done);

    /// The error an error reply describes: by the body's error type (rate limit, credits,
    /// authentication, else the type and message as an api error); when the body says nothing
    /// usable, by the status (401, 402, 429), else "HTTP <status>" as a network error.
    static ApiError parseError(QByteArrayView body, int status);

    /// The error a failed exchange stands for, with `apiKey` kept out of every text; an error
    /// reply's error carries its status.
    static ApiError errorFor(const MessagesExchange::Outcome &outcome, const QString &apiKey);

private:
    // The request's address, or why the configured root may not be used.
    static ApiResult<QUrl> messagesUrl(const Configuration &configuration);
    MessagesExchange *startExchange(const Configuration &configuration, const QUrl &url, const QList<Message> &history,
                                    const Overrides &overrides, MessagesExchange::Mode mode,
                                    MessagesExchange::Callbacks callbacks);
    void later(std::function<void()> fn);

    Clock &m_clock;
    std::optional<Configuration> m_configuration;
};
