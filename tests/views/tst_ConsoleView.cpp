/*
 * Drives a ConsoleView with simulated keys and checks its document text, palette, font and
 * read-only state. Each test stores its preferences first, then builds a ConsoleModel on them,
 * then the view on that model, so the view is destroyed before the model it refers to. Hooks
 * supply the tool path, the clipboard and the key state, which lets a test capture copied lines or
 * hold back a key lookup.
 */
#include "support/QtTestMain.h"
#include <support/HeldSecretStore.h>
#include <support/ScratchFolder.h>
#include <support/WaitUntil.h>

#include "Services/APIKeyState.h"
#include "Services/Preferences.h"

#include <Security/UnifiedKeychainManager.h>
#include "Views/Console/ConsoleView.h"

#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QThread>

#include <atomic>
#include <memory>

class TestConsoleView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scratch = std::make_unique<ScratchFolder>(); }
    // Runs after the test's locals are gone, even when a check failed, so no model or view
    // outlives the preferences it was given.
    void cleanup() { m_scratch.reset(); }

    void returnAndTheArrowsGoToTheConsole()
    {
        QStringList copied;
        ConsoleModel::Hooks hooks;
        hooks.toolPath = [] { return std::optional<QString>(QStringLiteral("/opt/zw/zelto")); };
        hooks.copyToClipboard = [&copied](const QString &line) { copied << line; };
        m_scratch->prefs().setValue("selectedGPTProvider", "zelto-cli");
        ConsoleModel viewModel(m_scratch->prefs(), QStringLiteral("/work/repo"), hooks);
        ConsoleView view(viewModel);
        view.show();
        QCOMPARE(view.document()->lastBlock().text(), QString("[zelto]> "));
        // characterCount() includes the final block separator, so the last cursor position is one
        // less: the 9-character prompt alone would count 10 and end at 9.
        QCOMPARE(view.textCursor().position(), view.document()->characterCount() - 1);

        QTest::keyClicks(&view, "execute specs/a b.md");
        QTest::keyClick(&view, Qt::Key_Return);
        // Comparing the whole list also proves that Return copied exactly one line. The path with
        // a space must arrive quoted as a single argument.
        QCOMPARE(copied, QStringList{"'/opt/zw/zelto' execute --model claude-3-haiku-20240307 'specs/a b.md'"});
        QVERIFY(view.toPlainText().endsWith("Paste this in your terminal to execute.\n\n[zelto]> "));
        // Typing goes on after the new prompt.
        QTest::keyClicks(&view, "help");
        QVERIFY(view.toPlainText().endsWith("[zelto]> help"));
        QTest::keyClick(&view, Qt::Key_Up);
        QVERIFY(view.toPlainText().endsWith("[zelto]> execute specs/a b.md"));
        // The suffix check alone would pass with leftover text before the prompt; the last block
        // must hold nothing else.
        QCOMPARE(view.document()->lastBlock().text(), QString("[zelto]> execute specs/a b.md"));
        // With one command in the history, Down has nothing newer to show: the recalled line stays
        // and the unfinished "help" does not return.
        QTest::keyClick(&view, Qt::Key_Down);
        QVERIFY(view.toPlainText().endsWith("[zelto]> execute specs/a b.md"));
    }

    void oneColourAndTheStoredLook()
    {
        m_scratch->prefs().setValue("cliTextColor", "#FFFFFF");
        m_scratch->prefs().setValue("cliBackgroundColor", "#102030");
        // A stored size of 0 is not used; the view falls back to 12 points.
        m_scratch->prefs().setValue("cliFontSize", 0.0);
        ConsoleModel viewModel(m_scratch->prefs(), std::nullopt, {});
        ConsoleView view(viewModel);
        QCOMPARE(view.palette().color(QPalette::Text), QColor("#FFFFFF"));
        QCOMPARE(view.palette().color(QPalette::Base), QColor("#102030"));
        QCOMPARE(view.font().pointSizeF(), 12.0);
        // Colours follow the preferences while the console is open; the size does not.
        m_scratch->prefs().setValue("cliTextColor", "#00FF00");
        // An unreadable colour gives the default #0D0D0D instead of keeping the earlier #102030.
        m_scratch->prefs().setValue("cliBackgroundColor", "not a colour");
        m_scratch->prefs().setValue("cliFontSize", 18.0);
        QCOMPARE(view.palette().color(QPalette::Text), QColor("#00FF00"));
        QCOMPARE(view.palette().color(QPalette::Base), QColor("#0D0D0D"));
        QCOMPARE(view.font().pointSizeF(), 12.0);
        ConsoleModel laterModel(m_scratch->prefs(), std::nullopt, {});
        ConsoleView later(laterModel);
        QCOMPARE(later.font().pointSizeF(), 18.0);
    }

    void readOnlyWhileTheKeyStoreAnswers()
    {
        InMemorySecretStore secrets;
        UnifiedKeychainManager keychain = UnifiedKeychainManager::application(secrets);
        // Saved through the store that does not block; the held store wraps the same secrets, so
        // the slow keychain finds this key once released.
        QVERIFY(keychain.saveAPIKey("xai-key", "grokAPIKey").ok());
        // A keyring whose unlock prompt is open; it lets every read through when the test ends.
        HeldSecretStore held(secrets);
        UnifiedKeychainManager slowKeychain = UnifiedKeychainManager::application(held);
        APIKeyState keyState(slowKeychain);
        // Declared after the key state, so it runs before that is destroyed, and a check that
        // returns early cannot leave a read waiting.
        const auto releaseOnExit = qScopeGuard([&held] { held.release(); });
        ConsoleModel::Hooks hooks;
        hooks.keyState = &keyState;
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        ConsoleModel viewModel(m_scratch->prefs(), std::nullopt, hooks);
        ConsoleView view(viewModel);
        view.show();
        QTest::keyClicks(&view, "test");
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(view.isReadOnly());
        QVERIFY(view.toPlainText().endsWith("Checking the setup of grok-api (nothing is sent to the provider)...\n"));
        held.release();
        // The text is compared as soon as this wait ends, so the result and the new prompt must be
        // written by the time typing is allowed again.
        QVERIFY(waitUntil([&] { return !view.isReadOnly(); }));
        QVERIFY(view.toPlainText().endsWith("✅ The Grok API key is stored (Settings ▸ CLI Tools)\n\n[grok]> "));
    }

private:
    std::unique_ptr<ScratchFolder> m_scratch;
};

ZW_QTEST_MAIN(TestConsoleView)
#include "tst_ConsoleView.moc"
