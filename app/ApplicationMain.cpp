#include "ApplicationMain.h"

#include "ZeltoWorksApp.h"
#include "Services/APIKeyState.h"
#include "Services/AnthropicClient.h"
#include "Services/AppServices.h"
#include "Services/CommitJournal.h"
#include "Services/DesktopNotifier.h"
#include "Git/GitRunner.h"
#include "Services/GitHubServiceFactory.h"
#include "Services/LaunchAtStartup.h"
#include "Services/Logger.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/NotificationCenter.h"
#include "Services/OwnWrites.h"
#include "Services/Preferences.h"
#include "Services/SpecTemplateManager.h"
#include "Services/SystemLog.h"
#include "Services/TokenUsageTracker.h"
#include "Views/Common/PlainToolTips.h"
#include "WindowManagement/NotificationRouter.h"
#include "Views/Common/WidgetPrompter.h"

#include <Platform/Clock.h>
#include <Platform/Allocator.h>
#include <Platform/HelperModes.h>
#include <Platform/TerminationSignals.h>
#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include <QApplication>
#include <QIcon>
#include "Platform/Background.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Long enough for a save or a git run that is about to end, short enough that nobody waits.
constexpr int kWorkerGraceMs = 500;

/// The services the program builds once. They are never destroyed: a window closed at quit is
/// deleted after the event loop has ended, and a worker may still log, until the process ends.
struct ProgramServices {
    Preferences preferences{Preferences::defaultFilePath()};
    Logger logger{Logger::defaultLogFolder(), preferences.boolValue(QStringLiteral("enableDebugLogging")),
                  Clock::system(), &SystemLog::system()};
    WidgetPrompter prompter;
    NotificationCenter notifications;
    NetworkActivityTracker activity{Clock::system()};
    TokenUsageTracker tokenUsage{preferences, Clock::system()};
    // Building these touches no item: the key store is first asked when a key is needed.
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(SecretStore::system())};
    APIKeyState keyState{keychain};
    OwnWrites ownWrites;
    SpecTemplateManager specTemplates{preferences, &ownWrites};
    CommitJournal journal;
    DesktopNotifier desktopNotifier{{.bus = QDBusConnection(QStringLiteral("zeltoworks-no-bus")),
                                     .statusLine = activity}};
    AppServices services{logger,
                         preferences,
                         prompter,
                         notifications,
                         activity,
                         tokenUsage,
                         keychain,
                         keyState,
                         // Built on first use: it wakes the key store, which may ask to be unlocked.
                         [this]() -> AnthropicClient & { return anthropic(); },
                         [this]() -> GitHubService * { return gitHub(); },
                         specTemplates,
                         Clock::system(),
                         desktopNotifier,
                         journal,
                         ownWrites, std::make_shared<GitRunner>()};
    // The login's autostart entry follows "Launch at startup" and names this program.
    LaunchAtStartup launchAtStartup{{.preferences = preferences,
                                     .prompter = prompter,
                                     .autostartFolder = LaunchAtStartup::autostartFolderFromEnvironment(),
                                     .program = QCoreApplication::applicationFilePath(),
                                     .ownWrites = &ownWrites}};

    AnthropicClient &anthropic()
    {
        if (!m_anthropic)
            m_anthropic = new AnthropicClient({.keychain = &services.keychain,
                                               .tracker = services.tokenUsage,
                                               .preferences = preferences,
                                               .clock = services.clock,
                                               .logger = logger,
                                               .readKeyInBackground = true,
                                               .keyState = &keyState});
        return *m_anthropic;
    }

    GitHubService *gitHub()
    {
        if (!m_gitHub)
            m_gitHub = GitHubServiceFactory::create(preferences, logger, desktopNotifier, nullptr);
        return m_gitHub;
    }

    ProgramServices()
    {
        NotificationRouter::postTokenUsageUpdates(tokenUsage, notifications);
        desktopNotifier.connectToSessionBus();
    }

private:
    AnthropicClient *m_anthropic = nullptr;
    GitHubService *m_gitHub = nullptr;
};

/// Once the last window is gone: Qt's own teardown would wait for every worker of the global
/// pool without limit, and a worker can be stuck for good (a git that never ends, a keyring
/// holding its prompt open). Give them a moment, then leave without waiting.
int leaveWithoutWaitingForWorkers(const AppServices &services, int exitCode)
{
    services.preferences.sync();
    // Every git still running ends now rather than at its deadline.
    services.gitRunner->stopEveryRun();
    if (Background::finish(kWorkerGraceMs))
        return exitCode;
    services.logger.log(QStringLiteral("Quitting while background work is still running"), LogLevel::warning,
                        LogCategory::general);
    std::fflush(nullptr);
    ::_exit(exitCode);
}

} // namespace

int runZeltoWorks(int argc, char **argv, const StartHook &beforeStart)
{
    // Started by itself for a child (git's credential helper, the terminal's guard): that role
    // runs and ends before anything of the desktop (display, services, windows) is touched.
    if (const std::optional<int> exitCode = HelperModes::run(argc, argv))
        return *exitCode;
    Allocator::keepHeapPadded();
    // The resources live in a static library; nothing else pulls them in.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZeltoWorks"));
    QApplication::setApplicationVersion(QStringLiteral(ZW_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zeltoworks"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zeltoworks.svg")));
    PlainToolTips::install(app);
    const AppServices &services = (new ProgramServices)->services;
    ZeltoWorksApp zeltoWorks(services);
    // A logout, a shutdown or Ctrl+C in the terminal ends the program through its own code, so
    // typed edits are kept rather than dropped with the process.
    TerminationSignals endSignals;
    QObject::connect(&endSignals, &TerminationSignals::received, &zeltoWorks, &ZeltoWorksApp::endOnSignal);
    QStringList arguments = QApplication::arguments();
    if (beforeStart)
        beforeStart(zeltoWorks, arguments);
    zeltoWorks.start(arguments);
    // A signal that came while start() asked a question left that question's loop, not this one.
    if (zeltoWorks.isEnding())
        return leaveWithoutWaitingForWorkers(services, 0);
    return leaveWithoutWaitingForWorkers(services, app.exec());
}
