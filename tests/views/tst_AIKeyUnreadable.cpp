// When the keyring cannot give the API key (it did not answer, or no keyring service runs), the
// AI controls stay where they are, disabled, and their tool tip says why in the keyring's words;
// a key that is simply not stored leaves them out, as before.
#include "support/QtTestMain.h"
#include <ContentView.h>
#include <Services/APIKeyState.h>
#include <Services/AnthropicClient.h>
#include <Services/AppServices.h>
#include <Services/KeychainService.h>
#include <Services/Preferences.h>
#include <Views/Diff/DiffSummaryBar.h>
#include <Views/Diff/DiffView.h>
#include <Views/MainWindow/CommitDialog.h>
#include <WindowManagement/AppState.h>
#include <support/GitRepoFixture.h>
#include <support/LoadingDiff.h>
#include <support/ScratchFolder.h>
#include <support/TestServices.h>
#include "ViewModels/Diff/DiffDisplayOptions.h"
#include "ViewModels/Diff/DiffViewModel.h"
#include "ViewModels/MainWindow/CommitDialogViewModel.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

/// A keyring as the desktop's store words one it cannot reach (`reason`, as the store says it);
/// with no reason, one that answers and holds no key.
class Keyring final : public SecretStore {
public:
    explicit Keyring(QString reason) : m_reason(std::move(reason)) {}
    SecretResult read(const QString &, const QString &) override { return answer("read"); }
    SecretResult write(const QString &, const QString &, const QByteArray &, const QString &) override
    {
        return answer("save");
    }
    SecretResult remove(const QString &, const QString &) override { return answer("remove"); }

private:
    SecretResult answer(const char *operation) const
    {
        if (m_reason.isEmpty())
            return SecretResult::missing();
        return SecretResult::failure(QStringLiteral("Could not %1 the secret in the Secret Service keyring: %2")
                                         .arg(QLatin1String(operation), m_reason));
    }
    QString m_reason;
};

/// A test's services whose key store, key presence and AI client stand on `Keyring`.
class KeyringServices {
public:
    KeyringServices(Preferences &prefs, const QString &reason)
        : m_base(prefs)
        , m_store(reason)
        , m_keychain(UnifiedKeychainManager::application(m_store))
        , m_keyState(m_keychain)
    {
        const AppServices &s = m_base;
        m_client = std::make_unique<AnthropicClient>(AnthropicClient::Options{.keychain = &m_keychain,
                                                                              .tracker = s.tokenUsage,
                                                                              .preferences = s.preferences,
                                                                              .clock = s.clock,
                                                                              .logger = s.logger,
                                                                              .readKeyInBackground = true,
                                                                              .keyState = &m_keyState});
        m_services = std::make_unique<AppServices>(AppServices{s.logger, s.preferences, s.prompter, s.notifications,
                                                               s.activity, s.tokenUsage, m_keychain, m_keyState,
                                                               [this]() -> AnthropicClient & { return *m_client; },
                                                               s.gitHub, s.specTemplates, s.clock, s.desktopNotifier,
                                                               s.journal, s.ownWrites, s.gitRunner});
    }
    const AppServices &services() const { return *m_services; }
    APIKeyState &keyState() { return m_keyState; }

private:
    TestServices m_base;
    Keyring m_store;
    UnifiedKeychainManager m_keychain;
    APIKeyState m_keyState;
    std::unique_ptr<AnthropicClient> m_client;
    std::unique_ptr<AppServices> m_services;
};

struct Case {
    const char *name;
    QString reason; ///< the keyring's words; empty: it answers, and no key is stored
};

const Case kCases[] = {
    {"a keyring that did not answer", QStringLiteral("the keyring did not answer within 3 seconds")},
    {"no keyring service", QStringLiteral("no keyring service is running")},
    {"no key stored", QString()},
};

} // namespace

class tst_AIKeyUnreadable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theDiffsAISummaryStaysDisabledAndSaysWhy()
    {
        for (const Case &c : kCases) {
            ScratchFolder scratch;
            scratch.prefs().setValue("enableAIFeatures", true);
            KeyringServices keyring(scratch.prefs(), c.reason);
            DiffDisplayOptions options(scratch.prefs(), keyring.services().anthropic);
            const QString path = scratch.write("a.txt", "b\n");
            DiffView view(loadingDiff(path, [](const QString &) { return QStringLiteral("@@ -1 +1 @@\n-a\n+b\n"); }),
                          options);
            view.resize(800, 500);
            view.show();
            const auto account = KeychainService::account();
            QTRY_VERIFY2_WITH_TIMEOUT(keyring.keyState().presence(account) != APIKeyState::Presence::unknown, c.name, 10000);
            QTRY_VERIFY2(view.viewModel()->hasStarted() && !view.viewModel()->isLoading(), c.name);
            auto *bar = view.findChild<DiffSummaryBar *>();
            QVERIFY2(bar, c.name);
            if (c.reason.isEmpty()) {
                QVERIFY2(!bar->isVisible(), c.name);
                continue;
            }
            QTRY_VERIFY2(bar->isVisible(), c.name);
            QVERIFY2(!bar->generateButton()->isEnabled(), c.name);
            QVERIFY2(bar->generateButton()->toolTip().contains(c.reason), qPrintable(bar->generateButton()->toolTip()));
        }
    }

    void theCommitDialogsGenerateStaysDisabledAndSaysWhy()
    {
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("base");
        repo.write("a.txt", "changed\n");
        for (const Case &c : kCases) {
            ScratchFolder scratch;
            scratch.prefs().setValue("OperationMode", "Code Mode");
            KeyringServices keyring(scratch.prefs(), c.reason);
            AppState app(scratch.prefs());
            ContentView view(app, keyring.services());
            view.show();
            MainWindowViewModel &model = view.model();
            model.repositoryViewModel().loadRepository(repo.path());
            QTRY_VERIFY_WITH_TIMEOUT(model.repositoryViewModel().changedFiles().size() == 1, 20000);
            model.beginCommit();
            CommitDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = view.findChild<CommitDialog *>()) && dialog->isVisible());
            const auto account = KeychainService::account();
            QTRY_VERIFY2_WITH_TIMEOUT(keyring.keyState().presence(account) != APIKeyState::Presence::unknown, c.name, 10000);
            auto *generate = dialog->findChild<QPushButton *>("generateButton");
            QVERIFY2(generate, c.name);
            if (c.reason.isEmpty()) {
                QVERIFY2(!generate->isVisible(), c.name);
            } else {
                QTRY_VERIFY2(generate->isVisible(), c.name);
                QVERIFY2(!generate->isEnabled(), c.name);
                QVERIFY2(generate->toolTip().contains(c.reason), qPrintable(generate->toolTip()));
            }
            QVERIFY2(!dialog->viewModel().isGenerating(), c.name);
            dialog->findChild<QPushButton *>("cancelButton")->click();
        }
    }
};

ZW_QTEST_MAIN(tst_AIKeyUnreadable)
#include "tst_AIKeyUnreadable.moc"
