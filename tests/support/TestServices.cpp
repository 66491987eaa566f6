#include "TestServices.h"

#include <Platform/Clock.h>
#include <Services/AnthropicClient.h>
#include <Services/DesktopNotifier.h>
#include <Services/KeychainService.h>
#include <Services/Logger.h>
#include <Services/MultiKeyKeychainService.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>
#include <Services/SpecTemplateManager.h>
#include <Services/TokenUsageTracker.h>

namespace {

// Tests script their answers on a ScriptedPrompter, which installs itself as the shared
// prompter for its lifetime; this one asks whichever is installed at the moment of the question.
class CurrentPrompter final : public Prompter {
public:
    int alert(const QString &title, const QString &message, const QStringList &buttons, Style style) override
    {
        return Prompter::shared().alert(title, message, buttons, style);
    }
    std::optional<QString> textInput(const QString &title, const QString &message, const QString &initialText,
                                     const QString &okLabel) override
    {
        return Prompter::shared().textInput(title, message, initialText, okLabel);
    }
    std::optional<QString> chooseFolder(const QString &title, const QString &startFolder) override
    {
        return Prompter::shared().chooseFolder(title, startFolder);
    }
    std::optional<QString> chooseOpenFile(const QString &title, const QString &startFolder,
                                          const QString &filter) override
    {
        return Prompter::shared().chooseOpenFile(title, startFolder, filter);
    }
    std::optional<QString> chooseSaveFile(const QString &title, const QString &suggestedPath,
                                          const QString &filter) override
    {
        return Prompter::shared().chooseSaveFile(title, suggestedPath, filter);
    }
    std::optional<std::pair<QString, int>> textInputWithChoice(const QString &title, const QString &message,
                                                               const QStringList &choices, int initialChoice,
                                                               const QString &okLabel) override
    {
        return Prompter::shared().textInputWithChoice(title, message, choices, initialChoice, okLabel);
    }
};

} // namespace

TestServices::TestServices() : m_prefs(std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))))
{
    build(*m_prefs);
    Preferences::setShared(m_prefs.get());
}

TestServices::TestServices(Preferences &prefs) { build(prefs); }

void TestServices::build(Preferences &prefs)
{
    m_prompter = std::make_unique<CurrentPrompter>();
    m_specTemplates = std::make_unique<SpecTemplateManager>(prefs);
    // No bus: a test never reaches the desktop's notification service, and sees what would have
    // been shown through DesktopNotifier::notified and the status line.
    m_notifier = std::make_unique<DesktopNotifier>(DesktopNotifier::Options{
        .bus = QDBusConnection(QStringLiteral("zw-test-no-bus")), .statusLine = NetworkActivityTracker::shared()});
    // The process's log: work a test started may still log from a worker after the test ended.
    m_services.reset(new AppServices{Logger::shared(),
                                     prefs,
                                     *m_prompter,
                                     NotificationCenter::shared(),
                                     NetworkActivityTracker::shared(),
                                     TokenUsageTracker::shared(),
                                     KeychainService::shared(),
                                     MultiKeyKeychainService::shared(),
                                     [this]() -> AnthropicClient & { return anthropic(); },
                                     []() -> GitHubService * { return nullptr; },
                                     *m_specTemplates,
                                     Clock::system(),
                                     *m_notifier});
}

AnthropicClient &TestServices::anthropic()
{
    if (!m_anthropic) {
        const AppServices &s = *m_services;
        m_anthropic = std::make_unique<AnthropicClient>(AnthropicClient::Options{.keychain = &s.anthropicKey,
                                                                                 .tracker = s.tokenUsage,
                                                                                 .preferences = s.preferences,
                                                                                 .clock = s.clock,
                                                                                 .logger = s.logger,
                                                                                 .readKeyInBackground = true});
    }
    return *m_anthropic;
}

AppServices TestServices::withClock(Clock &clock) const
{
    const AppServices &s = *m_services;
    return AppServices{s.logger,     s.preferences,  s.prompter,     s.notifications, s.activity, s.tokenUsage,
                       s.anthropicKey, s.providerKeys, s.anthropic, s.gitHub,        s.specTemplates, clock,
                       s.desktopNotifier};
}

TestServices::~TestServices()
{
    if (m_prefs)
        Preferences::setShared(nullptr);
}
