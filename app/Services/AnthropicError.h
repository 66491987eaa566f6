#pragma once

#include "Expected.h"

#include <QString>

/// Why a Messages API call failed: one of the client's own cases, or an error of the
/// network layer or of the reply decoder, passed on with its own text.
struct AnthropicError {
    enum class Kind {
        networkError,        ///< a non-200 HTTP status other than 401/402/429; `message` is the body text
        invalidAPIKey,       ///< 401
        noAPIKey,            ///< no key or an empty key: nothing was sent
        invalidResponse,     ///< the reply was not an HTTP reply
        rateLimitExceeded,   ///< 429
        insufficientCredits, ///< 402
        transport,           ///< no connection, timeout, cancellation, refused endpoint; `message` says which
        decoding,            ///< a 200 reply whose body is not a valid reply; `message` says what is wrong
    };
    Kind kind = Kind::invalidResponse;
    QString message;
    int status = 0; ///< the HTTP status of a `networkError` reply (0: none)

    static AnthropicError of(Kind kind, QString message = {}) { return {kind, std::move(message)}; }

    /// The text shown to the user ("Invalid API key", "Network error: " + body, ...).
    QString description() const;
    bool operator==(const AnthropicError &) const = default;
};

template <typename T>
using AnthropicResult = Expected<T, AnthropicError>;
