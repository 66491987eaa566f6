#include "AnthropicClient.h"

#include "PreferenceDefaults.h"
#include "DiffAssistant.h"
#include "Platform/Background.h"
#include "Logger.h"
#include "Preferences.h"

#include <Http/KeyRedaction.h>
#include <Platform/AnthropicEndpoint.h>
#include <Platform/Clock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <utility>

AnthropicClient::AnthropicClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(m_options.clock ? *m_options.clock : Clock::system())
    , m_network(new QNetworkAccessManager(this))
{
    // Redirects would carry the key to wherever the server points; the API never redirects.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    const auto root = m_options.apiRoot ? AnthropicEndpoint::resolveRoot(*m_options.apiRoot)
                                        : AnthropicEndpoint::rootFromEnvironment();
    if (root) {
        m_root = root.value();
        m_baseURL = AnthropicEndpoint::apiBase(root.value());
    } else {
        m_rootError = root.error();
        m_baseURL = AnthropicEndpoint::apiBase(QUrl(AnthropicEndpoint::defaultRoot()));
    }

    if (!m_options.readKeyInBackground) {
        const auto loaded = keychain().loadAPIKey();
        if (loaded)
            setKey(loaded.value());
        return;
    }
    m_keyPending = true;
    const quint64 generation = ++m_keyGeneration;
    QtConcurrent::run([store = &keychain()]() -> std::optional<QString> {
        const auto loaded = store->loadAPIKey();
        return loaded ? std::optional<QString>(loaded.value()) : std::nullopt;
    }).then(this, [this, generation](const std::optional<QString> &key) { keyRead(generation, key); });
}

void AnthropicClient::keyRead(quint64 generation, const std::optional<QString> &key)
{
    if (generation != m_keyGeneration)
        return; // a key set meanwhile wins over the stored one
    setKey(key);
    m_keyPending = false;
    const QList<std::function<void()>> waiting = std::exchange(m_waitingForKey, {});
    for (const std::function<void()> &call : waiting)
        call();
}

AnthropicClient::AnthropicClient()
    : AnthropicClient(Options{})
{
}

AnthropicClient::~AnthropicClient() = default;

namespace {
std::function<AnthropicClient &()> &sharedFactory()
{
    static std::function<AnthropicClient &()> make;
    return make;
}
} // namespace

void AnthropicClient::setShared(std::function<AnthropicClient &()> make) { sharedFactory() = std::move(make); }

AnthropicClient &AnthropicClient::shared()
{
    if (sharedFactory())
        return sharedFactory()();
    static AnthropicClient *client = [] {
        Options options;
        options.readKeyInBackground = true;
        return new AnthropicClient(options);
    }();
    return *client;
}

KeychainService &AnthropicClient::keychain() const
{
    return m_options.keychain ? *m_options.keychain : KeychainService::shared();
}

TokenUsageTracker &AnthropicClient::tracker() const
{
    return m_options.tracker ? *m_options.tracker : TokenUsageTracker::shared();
}

Preferences &AnthropicClient::preferences() const
{
    return m_options.preferences ? *m_options.preferences : Preferences::shared();
}

Logger &AnthropicClient::logger() const
{
    return m_options.logger ? *m_options.logger : Logger::shared();
}

void AnthropicClient::setKey(std::optional<QString> key)
{
    m_apiKey = std::move(key);
    const bool authenticated = m_apiKey && !m_apiKey->isEmpty();
    if (authenticated == m_isAuthenticated)
        return;
    m_isAuthenticated = authenticated;
    Q_EMIT isAuthenticatedChanged(m_isAuthenticated);
}

KeychainResult<Done> AnthropicClient::setAPIKey(const QString &key)
{
    if (key.isEmpty()) {
        const auto removed = keychain().deleteAPIKey();
        if (!removed)
            return removed;
        ++m_keyGeneration;
        keyRead(m_keyGeneration, std::nullopt);
        return Done{};
    }
    const auto saved = keychain().saveAPIKey(key);
    if (!saved)
        return saved;
    ++m_keyGeneration;
    keyRead(m_keyGeneration, key);
    return Done{};
}

void AnthropicClient::setAPIKeyInBackground(const QString &key, std::function<void(const KeychainResult<Done> &)> done)
{
    Background::run(
        this,
        [store = &keychain(), key] { return key.isEmpty() ? store->deleteAPIKey() : store->saveAPIKey(key); },
        [this, key, done = std::move(done)](const KeychainResult<Done> &stored) {
            if (stored) {
                ++m_keyGeneration;
                keyRead(m_keyGeneration, key.isEmpty() ? std::nullopt : std::optional<QString>(key));
            }
            done(stored);
        });
}

void AnthropicClient::resetUsage()
{
    if (m_currentUsage == TokenUsage{})
        return;
    m_currentUsage = {};
    Q_EMIT currentUsageChanged(m_currentUsage);
}

QString AnthropicClient::selectedModel(const Preferences &preferences)
{
    return PreferenceDefaults::text(preferences, QStringLiteral("claudeModel"));
}

QString AnthropicClient::redacted(QString text) const
{
    // A proxy named by ANTHROPIC_BASE_URL might echo the request; the key must not reach a
    // log line or an alert through its answer.
    return KeyRedaction::redact(std::move(text), m_apiKey ? QStringView(*m_apiKey) : QStringView());
}

template <typename T>
void AnthropicClient::deliver(const QPointer<QObject> &context, bool hadContext, const Callback<T> &done,
                              AnthropicResult<T> result)
{
    if (!done || (hadContext && !context))
        return;
    done(result);
}

void AnthropicClient::createMessage(const QString &model, const QList<AnthropicMessage> &messages, qint64 maxTokens,
                                    QObject *context, Callback<AnthropicResponse> done)
{
    const QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    // Failures found before sending still reach the caller from the event loop, like a reply.
    auto failLater = [this, guard, hadContext, done](AnthropicError error) {
        QMetaObject::invokeMethod(
            this, [this, guard, hadContext, done, error] { deliver<AnthropicResponse>(guard, hadContext, done, error); },
            Qt::QueuedConnection);
    };

    if (m_keyPending) {
        m_waitingForKey.append([this, model, messages, maxTokens, guard, hadContext, done] {
            if (!hadContext || guard)
                createMessage(model, messages, maxTokens, guard.data(), done);
        });
        return;
    }
    if (!m_apiKey || m_apiKey->isEmpty()) {
        logger().log(QStringLiteral("API key is missing"), LogLevel::error, LogCategory::api);
        failLater(AnthropicError::of(AnthropicError::Kind::noAPIKey));
        return;
    }
    logger().log(QStringLiteral("Creating message with model: %1, messages: %2, maxTokens: %3")
                             .arg(model)
                             .arg(messages.size())
                             .arg(maxTokens),
                         LogLevel::info, LogCategory::api);
    if (!m_root) {
        failLater(AnthropicError::of(AnthropicError::Kind::transport, m_rootError));
        return;
    }

    QNetworkRequest request(QUrl(m_baseURL + QStringLiteral("/messages")));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("x-api-key", m_apiKey->toUtf8());
    request.setRawHeader("anthropic-version", "2023-06-01");

    QJsonObject body;
    QJsonArray conversation;
    std::optional<QString> system;
    for (const AnthropicMessage &m : messages) {
        if (m.role == QLatin1String("system")) {
            if (!system)
                system = m.content;
            continue;
        }
        conversation.append(QJsonObject{{QStringLiteral("role"), m.role}, {QStringLiteral("content"), m.content}});
    }
    body.insert(QStringLiteral("model"), model);
    body.insert(QStringLiteral("messages"), conversation);
    body.insert(QStringLiteral("max_tokens"), maxTokens);
    if (system)
        body.insert(QStringLiteral("system"), *system);

    const QDateTime started = m_clock.now();
    logger().log(QStringLiteral("Sending API request to Anthropic"), LogLevel::debug, LogCategory::network);
    QNetworkReply *reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));

    auto timedOut = std::make_shared<bool>(false);
    const quint64 timer = m_clock.schedule(m_options.timeoutMs, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });

    connect(reply, &QNetworkReply::finished, this, [=, this] {
        reply->deleteLater();
        m_clock.cancel(timer);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Errors below 200 are the network layer's own (connection, timeout, cancellation, proxy),
        // also when they cut off a reply whose status line had already arrived; from 200 on
        // they only restate the HTTP status, which is handled below.
        const int networkError = int(reply->error());
        if (*timedOut || (networkError > 0 && networkError < 200)) {
            const QString message = *timedOut ? QStringLiteral("The request timed out.") : reply->errorString();
            deliver<AnthropicResponse>(guard, hadContext, done,
                                       AnthropicError::of(AnthropicError::Kind::transport, redacted(message)));
            return;
        }
        const double seconds = double(started.msecsTo(m_clock.now())) / 1000.0;
        logger().log(QStringLiteral("API request completed in ") + QString::asprintf("%.2f", seconds)
                                 + QStringLiteral("s"),
                             LogLevel::debug, LogCategory::performance);
        if (!status.isValid()) {
            deliver<AnthropicResponse>(guard, hadContext, done, AnthropicError::of(AnthropicError::Kind::invalidResponse));
            return;
        }

        const QByteArray payload = reply->readAll();
        switch (const int code = status.toInt()) {
        case 200: break;
        case 401:
            logger().log(QStringLiteral("Invalid API key"), LogLevel::error, LogCategory::api);
            deliver<AnthropicResponse>(guard, hadContext, done, AnthropicError::of(AnthropicError::Kind::invalidAPIKey));
            return;
        case 402:
            logger().log(QStringLiteral("Insufficient credits"), LogLevel::warning, LogCategory::api);
            deliver<AnthropicResponse>(guard, hadContext, done,
                                       AnthropicError::of(AnthropicError::Kind::insufficientCredits));
            return;
        case 429:
            logger().log(QStringLiteral("Rate limit exceeded"), LogLevel::warning, LogCategory::api);
            deliver<AnthropicResponse>(guard, hadContext, done,
                                       AnthropicError::of(AnthropicError::Kind::rateLimitExceeded));
            return;
        default: {
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString text = decoder(payload);
            text = decoder.hasError() ? QStringLiteral("Unknown error") : redacted(text);
            logger().log(QStringLiteral("API error (%1): %2").arg(code).arg(text), LogLevel::error,
                                 LogCategory::api);
            AnthropicError error = AnthropicError::of(AnthropicError::Kind::networkError, text);
            error.status = code;
            deliver<AnthropicResponse>(guard, hadContext, done, error);
            return;
        }
        }

        QString decodeError;
        const std::optional<AnthropicResponse> response = AnthropicResponse::decode(payload, &decodeError);
        if (!response) {
            deliver<AnthropicResponse>(guard, hadContext, done,
                                       AnthropicError::of(AnthropicError::Kind::decoding, decodeError));
            return;
        }
        const qint64 in = response->usage.inputTokens;
        const qint64 out = response->usage.outputTokens;
        m_currentUsage = m_currentUsage.plus(in, out);
        Q_EMIT currentUsageChanged(m_currentUsage);
        tracker().trackUsage(in, out);
        logger().log(QStringLiteral("API response received - tokens: %1 in, %2 out").arg(in).arg(out),
                             LogLevel::info, LogCategory::api);
        deliver<AnthropicResponse>(guard, hadContext, done, *response);
    });
}

void AnthropicClient::askWithPrompt(const char *logLine, const QString &prompt, qint64 maxTokens, QObject *context,
                                    Callback<AnthropicResponse> done)
{
    if (logLine)
        logger().log(QString::fromUtf8(logLine), LogLevel::debug, LogCategory::api);
    createMessage(selectedModel(preferences()), {AnthropicMessage{QStringLiteral("user"), prompt}}, maxTokens, context,
                  std::move(done));
}

void AnthropicClient::generateDiffSummary(const QString &diff, QObject *context, Callback<QString> done)
{
    askWithPrompt("Generating diff summary", DiffAssistant::summaryPrompt(diff), DiffAssistant::summaryMaxTokens,
                  context, [done](const AnthropicResult<AnthropicResponse> &r) {
                      if (!done)
                          return;
                      if (!r)
                          return done(r.error());
                      done(r.value().firstText().value_or(DiffAssistant::summaryFallback()));
                  });
}

void AnthropicClient::detectDiffRisks(const QString &diff, QObject *context, Callback<QStringList> done)
{
    askWithPrompt(nullptr, DiffAssistant::risksPrompt(diff), DiffAssistant::risksMaxTokens, context,
                  [done](const AnthropicResult<AnthropicResponse> &r) {
                      if (!done)
                          return;
                      if (!r)
                          return done(r.error());
                      done(DiffAssistant::parseRisks(r.value().firstText().value_or(QString())));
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
                      done(r.value().firstText().value_or(DiffAssistant::commitMessageFallback()));
                  });
}
