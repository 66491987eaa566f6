#pragma once

#include <Platform/Expected.h>

#include <QString>

/// Why a GitHub operation failed, with the sentence the user sees. Texts that come from the
/// server are passed through redacted() before they get here, so no token or device code is
/// ever part of a description.
struct GitHubError {
    enum class Kind {
        deviceFlowFailed,      ///< no usable device code; `detail` says why
        apiError,              ///< GitHub refused: its error code or its own message in `detail`
        notAuthenticated,      ///< no OAuth token is held
        invalidURL,            ///< a GitHub endpoint setting is refused; `detail` says why
        authenticationTimeout, ///< the user did not confirm the code in time
        accessDenied,          ///< the user declined at GitHub
        expiredToken,          ///< the device code expired before it was confirmed
        signInInProgress,      ///< a second sign-in while one runs
        signInCancelled,       ///< sign-out (or the end of the service) stopped a running sign-in
        networkError,          ///< no HTTP answer at all; `detail` is the transport's reason
        invalidResponse,       ///< an answer that is not what the call expects; `detail` says what
        tokenNotSaved,         ///< signed in for this session only: the keyring refused the token
        keychainError,         ///< the keyring could not be read; `detail` is its reason
    };
    Kind kind = Kind::apiError;
    QString detail;
    int httpStatus = 0; ///< the HTTP status of a refusal, when there was one

    static GitHubError of(Kind kind, QString detail = {}, int httpStatus = 0)
    {
        return {kind, std::move(detail), httpStatus};
    }

    /// The sentence for an alert or a log line.
    QString description() const;
    bool operator==(const GitHubError &) const = default;
};

template <typename T>
using GitHubResult = Expected<T, GitHubError>;
