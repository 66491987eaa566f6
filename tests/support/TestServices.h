#pragma once

#include <Services/AppServices.h>
#include <Services/CommitJournal.h>
#include <Services/OwnWrites.h>

#include <QTemporaryDir>
#include <memory>

/// The application's services for one test: a preferences file of its own in a temporary
/// folder (or the test's), with the token usage and the Messages client on it, a prompter that
/// hands each question to the ScriptedPrompter the test has made (a question without one is
/// dismissed), and the services the whole test process shares.
class TestServices {
public:
    /// What every TestServices of the process hands out, built once and never destroyed: work
    /// a test started (a worker's log line, a window deleted later) may still reach them after
    /// the test ended. The log writes to the program's folder, in test mode's data home; the
    /// key stores are the desktop's, as in the program.
    static Logger &processLog();
    static NotificationCenter &processNotifications();
    static NetworkActivityTracker &processActivity();

    TestServices();
    /// Services on the test's own preferences (not owned, not installed as the shared ones).
    explicit TestServices(Preferences &prefs);
    ~TestServices();
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    const AppServices &services() const { return *m_services; }
    operator const AppServices &() const { return *m_services; }
    /// The same services on another clock (for code that schedules on a FakeClock).
    AppServices withClock(Clock &clock) const;

    Preferences &prefs() const { return m_services->preferences; }
    Logger &logger() const { return m_services->logger; }
    /// `name` inside the test's temporary folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    void build(Preferences &prefs);
    AnthropicClient &anthropic();

    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<Prompter> m_prompter;
    OwnWrites m_ownWrites; ///< this test's program's own: another TestServices has its own
    std::unique_ptr<SpecTemplateManager> m_specTemplates;
    std::unique_ptr<DesktopNotifier> m_notifier;
    CommitJournal m_journal; ///< no place named: a test writes no notes unless it names one
    std::unique_ptr<TokenUsageTracker> m_tokenUsage;
    std::unique_ptr<APIKeyState> m_keyState;
    std::unique_ptr<AnthropicClient> m_anthropic; ///< made on first use, as the program does
    std::unique_ptr<AppServices> m_services;
};
