/*
 * Maps an error's kind to the sentence shown to the user; network, transport and decoding errors
 * carry their own text in `message`, while the other kinds use fixed wording and ignore it.
 */
#include "AnthropicError.h"

QString AnthropicError::description() const
{
    switch (kind) {
    case Kind::networkError: return QStringLiteral("Network error: ") + message;
    case Kind::invalidAPIKey: return QStringLiteral("Invalid API key");
    case Kind::noAPIKey: return QStringLiteral("No API key configured");
    case Kind::invalidResponse: return QStringLiteral("Invalid response from server");
    case Kind::rateLimitExceeded: return QStringLiteral("Rate limit exceeded");
    case Kind::insufficientCredits: return QStringLiteral("Insufficient credits");
    case Kind::transport:
    case Kind::decoding: return message;
    }
    return {};
}
