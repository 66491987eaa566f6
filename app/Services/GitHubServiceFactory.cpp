#include "GitHubServiceFactory.h"

#include "Logger.h"
#include "Preferences.h"

#include <GitHub/GitHubService.h>
#include <Platform/Clock.h>
#include <Security/SecretStore.h>

namespace GitHubServiceFactory {

GitHubService *create(Preferences &preferences, Logger &logger, QObject *parent)
{
    return new GitHubService(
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
}

} // namespace GitHubServiceFactory
