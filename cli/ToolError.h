#pragma once

#include <QString>

/// A failure of the tool whose description is the text the user sees. It reaches standard
/// error exactly once, as "Error: " + description: either where a worker reports it (the
/// terminal format's error line) or, failing that, from the entry before it exits with
/// status 1.
class ToolError {
public:
    explicit ToolError(QString description) : m_description(std::move(description)) {}
    const QString &description() const { return m_description; }

    /// Whether the error line is already on standard error.
    bool isReported() const { return m_reported; }
    void markReported() { m_reported = true; }

private:
    QString m_description;
    bool m_reported = false;
};

/// The Messages client's failures, with the descriptions users see.
namespace APIError {
inline ToolError httpError(int statusCode, const QString &message)
{
    return ToolError(QStringLiteral("HTTP Error %1: %2").arg(statusCode).arg(message));
}
/// `reason` is the transport's own explanation; `url` the address that was tried.
inline ToolError networkError(const QString &reason, const QString &url)
{
    return ToolError(QStringLiteral("Network error: %1 (POST %2)").arg(reason, url));
}
inline ToolError streamingError(const QString &text)
{
    return ToolError(QStringLiteral("Streaming error: ") + text);
}
inline ToolError missingAPIKey()
{
    return ToolError(QStringLiteral(
        "API key not found. Set ANTHROPIC_API_KEY environment variable or use --api-key option"));
}
/// The --api-key option holds no key: sent, it would only fail. `why` is the key rule's reason
/// ("it is blank"), never the value.
inline ToolError unusableAPIKeyOption(const QString &why)
{
    return ToolError(QStringLiteral("The --api-key option holds no usable key: %1. Give the key itself, or leave the "
                                    "option out")
                         .arg(why));
}
/// ANTHROPIC_API_KEY is set but holds no key, and no other source gave one: saying the key was
/// not found would send the user to set a variable that is set. `why` as for the option.
inline ToolError unusableEnvironmentKey(const QString &why)
{
    return ToolError(QStringLiteral("ANTHROPIC_API_KEY is set, but its value is no usable key: %1. Set it to the key "
                                    "alone, unset it, or use --api-key option")
                         .arg(why));
}
/// No key was given and the keyring that may hold one could not be read: `reason` is the
/// store's (a keyring that did not answer, none running).
inline ToolError keyringUnreadable(const QString &reason)
{
    return ToolError(QStringLiteral("API key not found, because the keyring could not be read: %1. Set "
                                    "ANTHROPIC_API_KEY environment variable or use --api-key option")
                         .arg(reason.endsWith(u'.') ? reason.chopped(1) : reason));
}
/// `detail` says what was wrong with the reply.
inline ToolError invalidResponse(const QString &detail)
{
    return ToolError(QStringLiteral("Invalid response from API: ") + detail);
}
} // namespace APIError
