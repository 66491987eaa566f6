/*
 * Builds the sentence shown for a GitHubError: the kind picks the wording, and for some kinds the
 * detail and the HTTP status are added.
 */
#include "GitHubError.h"

namespace {

QString withDetail(const QString &sentence, const QString &detail)
{
    // Without a detail the sentence stands alone, with no dangling colon.
    return detail.isEmpty() ? sentence : sentence + QStringLiteral(": ") + detail;
}

} // namespace

QString GitHubError::description() const
{
    // There is no default label, so a compiler can warn when a new Kind has no sentence here. The
    // two kinds that append the detail directly need a non-empty one.
    switch (kind) {
    case Kind::deviceFlowFailed: return QStringLiteral("Device flow failed: ") + detail;
    case Kind::apiError: {
        QString text = QStringLiteral("GitHub API error: ") + detail;
        // "Not Found" with 404 gives "GitHub API error: Not Found (HTTP 404)". Errors made without
        // a status, such as those from the token poll's error codes, get no suffix.
        if (httpStatus != 0)
            text += QStringLiteral(" (HTTP %1)").arg(httpStatus);
        return text;
    }
    case Kind::notAuthenticated: return QStringLiteral("Not authenticated with GitHub");
    case Kind::invalidURL: return withDetail(QStringLiteral("Invalid URL"), detail);
    case Kind::authenticationTimeout: return QStringLiteral("Authentication timeout. Please try again.");
    case Kind::accessDenied: return QStringLiteral("Authorization denied by user");
    case Kind::expiredToken:
        return QStringLiteral("The GitHub sign-in code expired before it was entered. Please try again.");
    case Kind::signInInProgress: return QStringLiteral("A GitHub sign-in is already in progress.");
    case Kind::signInCancelled: return QStringLiteral("The GitHub sign-in was cancelled.");
    case Kind::networkError: return withDetail(QStringLiteral("Could not reach GitHub"), detail);
    case Kind::invalidResponse: return withDetail(QStringLiteral("GitHub sent a reply that could not be read"), detail);
    case Kind::tokenNotSaved:
        return withDetail(QStringLiteral("Signed in to GitHub for this session only, because the keyring did not "
                                         "save the token; you will be signed out when ZeltoWorks quits"),
                          detail);
    case Kind::keychainError: return withDetail(QStringLiteral("The keyring could not be used"), detail);
    }
    // Reached only if kind holds a value outside the enumeration.
    return {};
}
