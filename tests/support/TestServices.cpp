/*
 * Assembles the AppServices bundle that tests give to the code they exercise. The logger,
 * notifications, activity tracker and keychain exist once per process and are shared, while
 * build() makes the remaining services afresh for each TestServices. Prompts are forwarded to
 * whichever ScriptedPrompter is current, and the AnthropicClient is made on first request. The
 * bundle's callback for that client captures this, so neither the bundle nor a copy from
 * withClock() may use it after the TestServices is gone.
 */
#include "TestServices.h"

#include <Platform/Clock.h>
#include <Git/GitRunner.h>
#include <Services/APIKeyState.h>
#include <Services/AnthropicClient.h>
#include <Services/CommitJournal.h>
#include <Services/DesktopNotifier.h>
#include <Services/Logger.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>
#include <Services/SpecTemplateManager.h>
#include <Services/TokenUsageTracker.h>
#include <WindowManagement/NotificationRouter.h>
#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include "ScriptedPrompter.h"


namespace {

// Tests script their answers on a ScriptedPrompter; this one asks whichever is alive at the
// moment of the question, and without one dismisses it, never answering with a silent "yes".
class CurrentPrompter final : public Prompter {
public:
    int alert(const QString &title, const QString &message, const QStringList &buttons, Style style) override
    {
        // Looked up on each call, so a test may create its ScriptedPrompter before or after the
        // services. -1 is no button's index and means dismissed; the other overrides return
        // nullopt for that.
        Prompter *scripted = ScriptedPrompter::current();
        return scripted ? scripted->alert(title, message, buttons, style) : -1;
    }
    std::optional<QString> textInput(const QString &title, const QString &message, const QString &initialText,
                                     const QString &okLabel, const QString &placeholder) override
    {
        Prompter *scripted = ScriptedPrompter::current();
        return scripted ? scripted->textInput(title, message, initialText, okLabel, placeholder) : std::nullopt;
    }
    std::optional<QString> chooseFolder(const QString &title, const QString &startFolder) override
    {
        Prompter *scripted = ScriptedPrompter::current();
        return scripted ? scripted->chooseFolder(title, startFolder) : std::nullopt;
    }
    std::optional<QString> chooseOpenFile(const QString &title, const QString &startFolder,
                                          const QString &filter) override
    {
        Prompter *scripted = ScriptedPrompter::current();
        return scripted ? scripted->chooseOpenFile(title, startFolder, filter) : std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString &title, const QString &suggestedPath,
                                          const QString &filter) override
    {
        Prompter *scripted = ScriptedPrompter::current();
        return scripted ? scripted->chooseSaveFile(title, suggestedPath, filter) : std::nullopt;
    }
    std::optional<std::pair<QString, int>> textInputWithChoice(const QString &title, const QString &message,
                                                               const QStringList &choices, int initialChoice,
                                                               const QString &okLabel,
                                                               const QString &placeholder) override
    {
        // ScriptedPrompter does not override this method, so the call runs the implementation it
        // inherits from Prompter.
        Prompter *scripted = ScriptedPrompter::current();
        return scripted ? scripted->textInputWithChoice(title, message, choices, initialChoice, okLabel, placeholder)
                        : std::nullopt;
    }
};

// One set serves the whole test program, so state kept in these objects carries over from one test
// to the next. A test that checks them must allow for what earlier tests left behind.
struct ProcessServices {
    // The program's own folder, which test mode (TestMain) puts in the test's data home.
    Logger logger{Logger::defaultLogFolder(), false};
    NotificationCenter notifications;
    NetworkActivityTracker activity{Clock::system()};
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(SecretStore::system())};
};

ProcessServices &processServices()
{
    // Built on the first call and never deleted, so no destructor runs at exit while something may
    // still use the services. Building late also matters for the log folder: it is asked for after
    // main() has turned test mode on, provided no static initializer calls this function.
    static ProcessServices *services = new ProcessServices;
    return *services;
}

} // namespace

// These three need no TestServices object; they return the same objects build() puts in each
// bundle, creating the set if it does not exist yet.
Logger &TestServices::processLog() { return processServices().logger; }
NotificationCenter &TestServices::processNotifications() { return processServices().notifications; }
NetworkActivityTracker &TestServices::processActivity() { return processServices().activity; }

TestServices::TestServices() : m_prefs(std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))))
{
    build(*m_prefs);
}

// m_prefs is not set on this path, so shared code must use the reference passed to build(), never
// *m_prefs. The caller keeps ownership of the preferences.
TestServices::TestServices(Preferences &prefs) { build(prefs); }

void TestServices::build(Preferences &prefs)
{
    // The members come first because the AppServices at the end dereferences them; moving one
    // below it would dereference an empty pointer.
    m_prompter = std::make_unique<CurrentPrompter>();
    m_specTemplates = std::make_unique<SpecTemplateManager>(prefs, &m_ownWrites);
    // No bus: a test never reaches the desktop's notification service, and sees what would have
    // been shown through DesktopNotifier::notified and the status line.
    ProcessServices &process = processServices();
    // Constructing a QDBusConnection from a name only looks up a connection already opened under
    // that name; it opens none itself.
    m_notifier = std::make_unique<DesktopNotifier>(DesktopNotifier::Options{
        .bus = QDBusConnection(QStringLiteral("zw-test-no-bus")), .statusLine = process.activity});
    m_tokenUsage = std::make_unique<TokenUsageTracker>(prefs, Clock::system());
    m_keyState = std::make_unique<APIKeyState>(process.keychain);
    NotificationRouter::postTokenUsageUpdates(*m_tokenUsage, process.notifications);
    // The values are matched by position, so their order must follow the fields of AppServices.
    // The client is passed as a callback to keep its creation lazy, and the GitHub callback
    // returns nullptr, so code under test must cope with having no such service. Each TestServices
    // gets its own GitRunner.
    m_services.reset(new AppServices{process.logger,
                                     prefs,
                                     *m_prompter,
                                     process.notifications,
                                     process.activity,
                                     *m_tokenUsage,
                                     process.keychain,
                                     *m_keyState,
                                     [this]() -> AnthropicClient & { return anthropic(); },
                                     []() -> GitHubService * { return nullptr; },
                                     *m_specTemplates,
                                     Clock::system(),
                                     *m_notifier,
                                     m_journal,
                                     m_ownWrites, std::make_shared<GitRunner>()});
}

// Creates the client on the first call and returns the same one afterwards. It takes its
// dependencies from m_services, so build() must have finished. Its clock is the one stored there:
// a bundle from withClock() shares this callback and therefore gets a client on the system clock,
// not on the replacement.
AnthropicClient &TestServices::anthropic()
{
    if (!m_anthropic) {
        const AppServices &s = *m_services;
        m_anthropic = std::make_unique<AnthropicClient>(AnthropicClient::Options{.keychain = &s.keychain,
                                                                                 .tracker = s.tokenUsage,
                                                                                 .preferences = s.preferences,
                                                                                 .clock = s.clock,
                                                                                 .logger = s.logger,
                                                                                 .readKeyInBackground = true,
                                                                                 .keyState = &s.keyState});
    }
    return *m_anthropic;
}

// Copies the bundle with just the clock field replaced. Services already built, such as the token
// usage tracker, keep the system clock they were constructed with. The list is positional like the
// one in build(), so a field added to AppServices has to be placed in both.
AppServices TestServices::withClock(Clock &clock) const
{
    const AppServices &s = *m_services;
    return AppServices{s.logger,     s.preferences, s.prompter,  s.notifications, s.activity,
                       s.tokenUsage, s.keychain,    s.keyState,  s.anthropic,     s.gitHub,
                       s.specTemplates, clock,      s.desktopNotifier, s.journal, s.ownWrites, s.gitRunner};
}

// Deleting through the unique_ptr members needs complete types, which the includes above provide.
TestServices::~TestServices() = default;
