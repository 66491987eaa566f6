/*
 * Drives a ConsoleModel as a user would, by replacing its whole text, pressing Return and
 * comparing the exact transcript that results. The fixture owns what the model reaches through its
 * hooks (tool path, search path, clipboard, key state) along with the preferences, so a test
 * changes a fixture member or a preference and then looks at the next answer. Commands go through
 * run(), which waits for the model to be idle and returns what was added after the typed text.
 * Expected strings include the newlines and the closing prompt, so a change of spacing in the
 * console's output fails here.
 */
#include "Services/APIKeyState.h"
#include "Services/Preferences.h"
#include "ViewModels/Console/ConsoleModel.h"
#include "support/ReadNotingSecretStore.h"
#include "support/WaitUntil.h"

#include <Security/SecretStore.h>
#include <Security/UnifiedKeychainManager.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {


// The hooks capture this fixture and the model is given its preferences, so a model made by
// console() must not outlive the test that made it. GoogleTest builds a new fixture for each test,
// so saved keys, preferences and copied lines do not carry over.
class ConsoleModelTest : public ::testing::Test {
protected:
    // Stores a key for OpenAI alone, so the "test" command meets one provider with a key and
    // others without. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("sk-openai"), QStringLiteral("openAIAPIKey")).ok()); }

    // Passing std::nullopt stands for a console without a working folder, which "help" reports as
    // "Not set".
    std::unique_ptr<ConsoleModel> console(std::optional<QString> folder = QStringLiteral("/work/repo"))
    {
        ConsoleModel::Hooks hooks;
        // The lambdas read the members when they are called, not when the console is made, so
        // assigning tool or searchPath changes what a hook returns from then on.
        hooks.toolPath = [this] { return tool; };
        hooks.keyState = &keyState;
        hooks.copyToClipboard = [this](const QString &line) { clipboard.append(line); };
        hooks.searchPath = [this] { return searchPath; };
        return std::make_unique<ConsoleModel>(prefs, std::move(folder), hooks);
    }

    /// Types `command` after the last line's prompt and presses Return; returns what the
    /// console added after the typed text.
    static QString run(ConsoleModel &model, const QString &command)
    {
        // setText() takes the whole transcript, so the command is added to the present text. The
        // prompt at the end of the last line stays in front of it, and that is what makes it a
        // command.
        const QString typed = model.text() + command;
        model.setText(typed);
        model.pressReturn();
        // "test" finishes after pressReturn() has returned, so the text is read once the model is
        // idle. It is EXPECT and not ASSERT because GoogleTest's ASSERT macros need a function
        // returning void.
        EXPECT_TRUE(waitUntil([&] { return !model.isBusy(); }));
        // "clear" rewrites the transcript, so the typed text is no longer its beginning. The
        // "<replaced> " mark then keeps the result from passing for an ordinary addition.
        return model.text().startsWith(typed) ? model.text().mid(typed.size()) : QStringLiteral("<replaced> ") + model.text();
    }

    // The order of these members matters: prefs and searchPath are built from dir, keychain from
    // secrets, and keyState from keychain. Members are destroyed in reverse, so each outlives
    // those built from it.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::optional<QString> tool = QStringLiteral("/opt/zw/zelto");
    // Nothing creates this folder, so a search for a program finds none until a test points
    // searchPath elsewhere.
    QString searchPath = dir.filePath(QStringLiteral("empty"));
    QStringList clipboard;
    ReadNotingSecretStore secrets;
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(secrets)};
    APIKeyState keyState{keychain};
};

TEST_F(ConsoleModelTest, StartsWithTheWelcomeAndAPromptForTheProvider)
{
    auto model = console();
    EXPECT_EQ(model->text(), QStringLiteral("ZeltoWorks CLI Console\nType 'help' for available commands.\n\n[claude]> "));
    prefs.setValue(QStringLiteral("selectedGPTProvider"), QStringLiteral("openai-api"));
    // An empty command adds a newline and a new prompt, named after the provider selected now:
    // openai-api gives [openai], although the welcome was written with [claude].
    EXPECT_EQ(run(*model, QString()), QStringLiteral("\n[openai]> "));
    prefs.setValue(QStringLiteral("selectedGPTProvider"), QStringLiteral("mystery"));
    EXPECT_EQ(model->prompt(), QStringLiteral("[unknown]> "));
}

TEST_F(ConsoleModelTest, CommandsAnswerWithText)
{
    // added is everything after the typed text, the new prompt included; history is the complete
    // list expected afterwards.
    struct Case {
        const char *typed;
        QString added;
        QStringList history;
    };
    const QString unknownTail = QStringLiteral("\nType 'help' for available commands.\n\n[claude]> ");
    // Return on nothing leaves no history, while three spaces are recorded as typed and add one
    // more blank line. Command words are case-sensitive, so HELP is unknown. Trailing spaces do
    // not stop "test" from running, but the history keeps them.
    const Case cases[] = {
        {"", QStringLiteral("\n[claude]> "), {}},
        {"   ", QStringLiteral("\n\n[claude]> "), {QStringLiteral("   ")}},
        {"HELP", QStringLiteral("\nUnknown command: HELP") + unknownTail, {QStringLiteral("HELP")}},
        // Without the space the word is not the built-in command.
        {"execute", QStringLiteral("\nUnknown command: execute") + unknownTail, {QStringLiteral("execute")}},
        // Only the prompt's "> " counts, so a command holding one is read whole.
        {"echo a > b", QStringLiteral("\nUnknown command: echo a > b") + unknownTail, {QStringLiteral("echo a > b")}},
        {"test   ",
         QStringLiteral("\nChecking the setup of claude-code (nothing is sent to the provider)...\n"
                        "❌ claude-code was not found on PATH\n\n[claude]> "),
         {QStringLiteral("test   ")}},
    };
    for (const Case &c : cases) {
        // A new model for each case keeps the history down to that one command.
        auto model = console();
        EXPECT_EQ(run(*model, QString::fromUtf8(c.typed)), c.added) << c.typed;
        EXPECT_EQ(model->history(), c.history) << c.typed;
    }
}

TEST_F(ConsoleModelTest, HelpNamesTheProviderAndTheFolder)
{
    const QString commands = QStringLiteral(
        "\nAvailable commands:\n"
        "  help                - Show this help message\n"
        "  clear               - Clear the console\n"
        "  execute <spec>      - Execute a spec file with selected GPT provider\n"
        "  test                - Check the selected provider's setup (nothing is sent)\n"
        "  \n");
    prefs.setValue(QStringLiteral("selectedGPTProvider"), QStringLiteral("grok-api"));
    EXPECT_EQ(run(*console(), QStringLiteral("help")),
              commands + QStringLiteral("Current GPT Provider: grok-api\nWorking Directory: /work/repo\n\n[grok]> "));
    // The leading space is deliberate: " help" must give the same answer as "help".
    EXPECT_EQ(run(*console(std::nullopt), QStringLiteral(" help")),
              commands + QStringLiteral("Current GPT Provider: grok-api\nWorking Directory: Not set\n\n[grok]> "));
}

TEST_F(ConsoleModelTest, ClearLeavesTwoPromptsAndKeepsTheHistory)
{
    auto model = console();
    // Gives "clear" a transcript and an earlier history entry to work on. The results of both runs
    // are ignored because the whole text is compared below.
    run(*model, QStringLiteral("help"));
    run(*model, QStringLiteral("clear"));
    EXPECT_EQ(model->text(), QStringLiteral("[claude]> \n[claude]> "));
    EXPECT_EQ(model->history(), (QStringList{QStringLiteral("help"), QStringLiteral("clear")}));
}

TEST_F(ConsoleModelTest, ALastLineWithoutThePromptRunsNothing)
{
    auto model = console();
    // The last line has no "> ", so there is no place where a command could start. Return still
    // adds a newline and a new prompt, but "claude help" is neither run nor recorded.
    model->setText(QStringLiteral("ZeltoWorks CLI Console\nclaude help"));
    model->pressReturn();
    EXPECT_EQ(model->text(), QStringLiteral("ZeltoWorks CLI Console\nclaude help\n[claude]> "));
    EXPECT_TRUE(model->history().isEmpty());
}

TEST_F(ConsoleModelTest, ExecuteCopiesTheRunLineOfTheEditorsRunButton)
{
    struct Case {
        const char *provider;
        const char *typed;
        QString copied; ///< empty: nothing copied
        QString shown;
    };
    // claude-code gets a line of its own, while the other known providers go through the tool's
    // quoted path. A single quote inside a spec closes the quoted word, is escaped and opens it
    // again: x)'.md becomes x)'\''.md.
    const Case cases[] = {
        {"claude-code", "execute specs/a.md", QStringLiteral("claude-code 'Execute the instructions in specs/a.md'"), {}},
        {"anthropic-api", "execute specs/a.md", QStringLiteral("'/opt/zw/zelto' execute --provider anthropic --model claude-3-haiku-20240307 'specs/a.md'"), {}},
        {"grok-api", "execute specs/a.md", QStringLiteral("'/opt/zw/zelto' execute --provider grok 'specs/a.md'"), {}},
        {"zelto-cli", "execute specs/a.md", QStringLiteral("'/opt/zw/zelto' execute --model claude-3-haiku-20240307 'specs/a.md'"), {}},
        // A spec name is one literal word for the shell, whatever it holds.
        {"openai-api", "execute $(touch x)'.md",
         QStringLiteral("'/opt/zw/zelto' execute --provider openai '$(touch x)'\\''.md'"), {}},
        // With two spaces the spec starts with the second one.
        {"zelto-cli", "execute  b.md", QStringLiteral("'/opt/zw/zelto' execute --model claude-3-haiku-20240307 ' b.md'"), {}},
        {"other", "execute specs/a.md", {}, QStringLiteral("Error: Unknown provider: other\n")},
    };
    for (const Case &c : cases) {
        prefs.setValue(QStringLiteral("selectedGPTProvider"), QString::fromLatin1(c.provider));
        // The list belongs to the fixture and not to the model, so lines copied in the case before
        // would still be in it.
        clipboard.clear();
        auto model = console();
        const QString added = run(*model, QString::fromUtf8(c.typed));
        // "execute " is eight characters long, and all that follows is the spec. For "execute
        // b.md" that leaves " b.md", with its space.
        const QString spec = QString::fromUtf8(c.typed).mid(8);
        const QString head = QStringLiteral("\nExecuting spec: ") + spec + QStringLiteral("\nProvider: ") +
                             QString::fromLatin1(c.provider) + QLatin1Char('\n');
        const QString body = c.copied.isEmpty() ? c.shown
                                                : QStringLiteral("Command copied to clipboard:\n") + c.copied +
                                                      QStringLiteral("\nPaste this in your terminal to execute.\n");
        // The prompt is taken from the model because it changes with the provider of the case.
        EXPECT_EQ(added, head + body + QStringLiteral("\n") + model->prompt()) << c.provider << " " << c.typed;
        EXPECT_EQ(clipboard, c.copied.isEmpty() ? QStringList() : QStringList{c.copied}) << c.provider;
    }

    // Without the tool there is no line to copy, and the console says why.
    prefs.setValue(QStringLiteral("selectedGPTProvider"), QStringLiteral("anthropic-api"));
    tool.reset();
    clipboard.clear();
    EXPECT_TRUE(run(*console(), QStringLiteral("execute a.md"))
                    .contains(QStringLiteral("Error: zelto not found beside the application or on PATH\n")));
    EXPECT_TRUE(clipboard.isEmpty());
}

// "test" says what it looked at, and looks for real: no line claims a connection it never made.
TEST_F(ConsoleModelTest, TestSaysWhatItCheckedAndAsksTheKeyStoreOffTheUiThread)
{
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // An empty file with the owner's execute permission is enough for the lookup to report
    // claude-code as installed.
    QFile program(bin + QStringLiteral("/claude-code"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char *provider;
        bool withClaudeCode;
        QString line;
    };
    // The key cases rest on SetUp(), which saved the OpenAI key and no other. For zelto-cli the
    // line repeats the path that the toolPath hook returns. claude-code appears twice, with and
    // without the folder that holds it.
    const Case cases[] = {
        {"openai-api", false, QStringLiteral("✅ The OpenAI API key is stored (Settings ▸ CLI Tools)")},
        {"anthropic-api", false,
         QStringLiteral("❌ No Anthropic API key is saved: enter one in Settings ▸ CLI Tools or Settings ▸ Claude AI")},
        {"grok-api", false, QStringLiteral("❌ No Grok API key is saved: enter one in Settings ▸ CLI Tools")},
        {"zelto-cli", false, QStringLiteral("✅ Zelto CLI found at /opt/zw/zelto")},
        {"claude-code", true, QStringLiteral("✅ claude-code is installed at ") + bin + QStringLiteral("/claude-code")},
        {"claude-code", false, QStringLiteral("❌ claude-code was not found on PATH")},
        {"", false, QStringLiteral("❌ Unknown provider")},
    };
    for (const Case &c : cases) {
        prefs.setValue(QStringLiteral("selectedGPTProvider"), QString::fromLatin1(c.provider));
        searchPath = c.withClaudeCode ? bin : dir.filePath(QStringLiteral("empty"));
        auto model = console();
        EXPECT_EQ(run(*model, QStringLiteral("test")), QStringLiteral("\nChecking the setup of ") +
                                                           QString::fromLatin1(c.provider) +
                                                           QStringLiteral(" (nothing is sent to the provider)...\n") +
                                                           c.line + QStringLiteral("\n\n") + model->prompt())
            << c.provider;
    }
    EXPECT_TRUE(secrets.lastReadOffTheUiThread);

    // The Anthropic tool runs with the Claude AI tab's key when the CLI Tools tab has none, so
    // "test" finds it there too, and names the tab the run takes it from.
    prefs.setValue(QStringLiteral("selectedGPTProvider"), QStringLiteral("anthropic-api"));
    // The loop above was told that no Anthropic key is saved, so this also shows that the earlier
    // answer does not linger after a save.
    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("sk-app"), QStringLiteral("anthropicAPIKey")).ok());
    EXPECT_TRUE(run(*console(), QStringLiteral("test"))
                    .contains(QStringLiteral("✅ The Anthropic API key is stored (Settings ▸ Claude AI)\n")));
    // Both keys are now stored, and the one from the CLI Tools tab is the one named.
    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("sk-tool"), QStringLiteral("anthropicZeltoAPIKey")).ok());
    EXPECT_TRUE(run(*console(), QStringLiteral("test"))
                    .contains(QStringLiteral("✅ The Anthropic API key is stored (Settings ▸ CLI Tools)\n")));

    // While the store answers, the text is the console's: edits and keys wait.
    prefs.setValue(QStringLiteral("selectedGPTProvider"), QStringLiteral("openai-api"));
    auto model = console();
    model->setText(model->text() + QStringLiteral("test"));
    // run() would wait until the model is idle, so Return is pressed directly to look at the time
    // in between.
    model->pressReturn();
    ASSERT_TRUE(model->isBusy());
    const QString during = model->text();
    EXPECT_TRUE(during.endsWith(QStringLiteral("Checking the setup of openai-api (nothing is sent to the provider)...\n")));
    // Both the edit and the second Return must leave the text as it was: no typed words, no
    // further prompt.
    model->setText(during + QStringLiteral("typed meanwhile"));
    model->pressReturn();
    EXPECT_EQ(model->text(), during);
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    // The answer continues the text as it stood before the refused edit, then the prompt returns.
    EXPECT_EQ(model->text(), during + QStringLiteral("✅ The OpenAI API key is stored (Settings ▸ CLI Tools)\n\n[openai]> "));
}

TEST_F(ConsoleModelTest, UpAndDownWalkTheHistoryAndStopAtItsEnds)
{
    auto model = console();
    const QString before = model->text();
    // With an empty history, Up must not touch the line.
    model->navigateHistory(-1);
    EXPECT_EQ(model->text(), before);

    // These are unknown commands, but they are recorded all the same, which is all the walk needs.
    for (const char *command : {"a", "b", "c"})
        run(*model, QString::fromLatin1(command));
    const QString base = model->text();
    QStringList shown;
    // Starting behind the newest entry, four steps up give c, b, a and again a, since the oldest
    // entry is the end. Three steps down give b, c and again c: Down stops at the newest entry and
    // does not return to an empty line.
    for (int direction : {-1, -1, -1, -1, 1, 1, 1}) {
        model->navigateHistory(direction);
        // A recalled command replaces what stands after the last prompt, so the text before it
        // must be unchanged.
        ASSERT_TRUE(model->text().startsWith(base));
        shown << model->text().mid(base.size());
    }
    EXPECT_EQ(shown, (QStringList{"c", "b", "a", "a", "b", "c", "c"}));

    // After a new command, Up starts again from it.
    model->setText(base + QStringLiteral("d"));
    model->pressReturn();
    model->navigateHistory(-1);
    EXPECT_TRUE(model->text().endsWith(QStringLiteral("[claude]> d")));
}

} // namespace
