/*
 * Builds the GitHub account service with its keyring, clock, preference and log callbacks, then
 * connects its sign-in signals to desktop notifications. The two signal handlers share one
 * remembered code, which keeps a repeated signal from notifying twice.
 */
#include "GitHubServiceFactory.h"

#include "DesktopNotifier.h"
#include "Logger.h"
#include "Preferences.h"

#include <GitHub/GitHubService.h>
#include <Platform/Clock.h>
#include <Security/SecretStore.h>

#include <memory>

namespace GitHubServiceFactory {

GitHubService *create(Preferences &preferences, Logger &logger, DesktopNotifier &notifier, QObject *parent)
{
    // The callbacks hold references to the preferences and the logger, so both must outlive the
    // service.
    auto *gitHub = new GitHubService(
        GitHubService::Options{
            .secrets = SecretStore::system(),
            .clock = Clock::system(),
            .personalAccessTokenSetting = [&preferences] {
                return preferences.value(QStringLiteral("usePersonalAccessToken"));
            },
            .logProblem = [&logger](const QString &problem) {
                logger.log(problem, LogLevel::warning, LogCategory::keychain);
            },
        },
        parent);
    announceSignIns(*gitHub, notifier);
    return gitHub;
}

void announceSignIns(GitHubService &gitHub, DesktopNotifier &notifier)
{
    // The code last announced: the service republishes the same code as its state changes.
    auto announced = std::make_shared<QString>();
    // With the notifier as context object, the connection ends when either side is destroyed. The
    // shared string lives as long as a handler that holds it.
    QObject::connect(&gitHub, &GitHubService::deviceFlowChanged, &notifier, [&gitHub, &notifier, announced] {
        const QString code = gitHub.deviceFlowUserCode().value_or(QString());
        // Signals that come before the code has arrived, after the flow has ended or with the code
        // already shown stop here.
        if (!gitHub.isDeviceFlowInProgress() || code.isEmpty() || code == *announced)
            return;
        *announced = code;
        notifier.notify(QStringLiteral("GitHub Device Authorization"),
                        QStringLiteral("Code %1 copied to clipboard. Opening GitHub...").arg(code));
    });
    QObject::connect(&gitHub, &GitHubService::isAuthenticatedChanged, &notifier,
                     [&gitHub, &notifier, announced](bool authenticated) {
                         // Only a sign-in the user is running; the stored one read at start-up is no news.
                         if (!authenticated || !gitHub.isSigningIn())
                             return;
                         // Forgets the code, so that the next sign-in is announced whatever code
                         // it gets.
                         announced->clear();
                         notifier.notify(QStringLiteral("GitHub Authentication Successful"),
                                         QStringLiteral("You are now authenticated with GitHub!"));
                     });
}

} // namespace GitHubServiceFactory
