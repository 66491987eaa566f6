#pragma once

#include <QString>

/// A failure of the tool whose description is the text the user sees: the workers show it
/// as "Error: " + description through their output handler, and the entry writes the same on
/// standard error before exiting with status 1.
class ToolError {
public:
    explicit ToolError(QString description) : m_description(std::move(description)) {}
    const QString &description() const { return m_description; }

private:
    QString m_description;
};

/// The Messages client's failures, with the descriptions users see.
namespace APIError {
inline ToolError httpError(int statusCode, const QString &message)
{
    return ToolError(QStringLiteral("HTTP Error %1: %2").arg(statusCode).arg(message));
}
inline ToolError networkError(const QString &underlying)
{
    return ToolError(QStringLiteral("Network error: ") + underlying);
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
inline ToolError invalidResponse()
{
    return ToolError(QStringLiteral("Invalid response from API"));
}
} // namespace APIError
