#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <optional>

/// A failed exchange of the kit's Messages client, with the sentence users see.
class ApiError {
public:
    enum class Kind {
        networkError,        ///< transport failure, silence, a cut reply, or an error reply without the API's words
        apiError,            ///< the API's error type and message
        decodingError,       ///< a 200 reply that is not a Messages reply
        invalidURL,          ///< the endpoint rule refused the configured address
        invalidResponse,     ///< the server's bytes are not an HTTP reply
        rateLimitExceeded,
        insufficientCredits,
        invalidAPIKey,       ///< no configuration, or the API refused the key
        noAPIKey,            ///< no key is held, so nothing was sent
        cancelled,
    };

    static ApiError networkError(QString text) { return {Kind::networkError, {}, std::move(text)}; }
    static ApiError apiError(QString code, QString message)
    {
        return {Kind::apiError, std::move(code), std::move(message)};
    }
    static ApiError decodingError(QString text) { return {Kind::decodingError, {}, std::move(text)}; }
    static ApiError of(Kind kind) { return {kind, {}, {}}; }

    Kind kind() const { return m_kind; }
    /// The API's error type, for Kind::apiError.
    const QString &code() const { return m_code; }
    /// The text after the fixed prefix: the transport's or the API's own words.
    const QString &detail() const { return m_detail; }
    /// The HTTP status of the error reply this error describes; 0 when there was none.
    int status() const { return m_status; }
    /// How long the server asked to wait before trying again, in seconds; -1 when it did not say.
    int retryAfterSeconds() const { return m_retryAfter; }

    /// "Network error: …", "API error (type): message", "Invalid API key", …
    QString description() const
    {
        const QString said = fixedDescription();
        if (m_retryAfter < 0)
            return said;
        return said + QStringLiteral(". Try again in %1.")
                          .arg(m_retryAfter == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(m_retryAfter));
    }

    /// The same error with `detail` set, for the kinds whose sentence takes one.
    ApiError withDetail(QString detail) const { return {m_kind, m_code, std::move(detail), m_status, m_retryAfter}; }
    /// The same error, as the description of an error reply with `status`.
    ApiError withStatus(int status) const { return {m_kind, m_code, m_detail, status, m_retryAfter}; }
    /// The same error, saying when the server asked to be tried again.
    ApiError withRetryAfter(int seconds) const { return {m_kind, m_code, m_detail, m_status, seconds}; }

    /// The seconds a Retry-After value names: a whole number of seconds, or an HTTP date
    /// (counted from `now`, not below 0); nullopt for anything else.
    static std::optional<int> retryAfterFrom(const QByteArray &value, const QDateTime &now)
    {
        // A week at most: a longer wait is not one a person is told to sit out.
        constexpr qint64 longest = 7 * 24 * 3600;
        bool ok = false;
        const qint64 seconds = value.trimmed().toLongLong(&ok);
        if (ok && seconds >= 0)
            return int(std::min(seconds, longest));
        // HTTP dates name their zone "GMT", which Qt's RFC 2822 reading wants as an offset.
        QString date = QString::fromLatin1(value.trimmed());
        if (date.endsWith(QLatin1String(" GMT")))
            date = date.chopped(3) + QLatin1String("+0000");
        const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
        if (!when.isValid())
            return std::nullopt;
        return int(std::clamp(now.secsTo(when), qint64(0), longest));
    }

    friend bool operator==(const ApiError &, const ApiError &) = default;

private:
    QString fixedDescription() const
    {
        switch (m_kind) {
        case Kind::networkError: return QStringLiteral("Network error: ") + m_detail;
        case Kind::apiError: return QStringLiteral("API error (%1): %2").arg(m_code, m_detail);
        case Kind::decodingError: return QStringLiteral("Decoding error: ") + m_detail;
        case Kind::invalidURL: return sentence(QStringLiteral("Invalid URL"));
        case Kind::invalidResponse: return sentence(QStringLiteral("Invalid response from API"));
        case Kind::rateLimitExceeded: return QStringLiteral("Rate limit exceeded");
        case Kind::insufficientCredits: return QStringLiteral("Insufficient credits");
        case Kind::invalidAPIKey: return QStringLiteral("Invalid API key");
        case Kind::noAPIKey: return QStringLiteral("No API key configured");
        case Kind::cancelled: return QStringLiteral("Request cancelled");
        }
        return {};
    }

    ApiError(Kind kind, QString code, QString detail, int status = 0, int retryAfter = -1)
        : m_kind(kind), m_code(std::move(code)), m_detail(std::move(detail)), m_status(status), m_retryAfter(retryAfter)
    {
    }
    QString sentence(const QString &fixed) const
    {
        return m_detail.isEmpty() ? fixed : fixed + QStringLiteral(": ") + m_detail;
    }

    Kind m_kind;
    QString m_code;
    QString m_detail;
    int m_status = 0;
    int m_retryAfter = -1;
};
