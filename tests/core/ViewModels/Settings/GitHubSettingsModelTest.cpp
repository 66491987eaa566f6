#include "ViewModels/Settings/GitHubSettingsModel.h"

#include "Git/GitGlobalConfig.h"
#include "Git/GitRunner.h"
#include <Security/UnifiedKeychainManager.h>
#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "WindowManagement/WindowState.h"
#include "support/HeldSecretStore.h"
#include "support/ScratchFolder.h"
#include "support/ScratchGitGlobal.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"

#include <Security/SecretStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <Platform/Background.h>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using Field = GitHubSettingsModel::IdentityField;
using TokenState = GitHubSettingsModel::TokenState;

const QString kService = QStringLiteral("com.northmeadow.ZeltoWorks");
const QString kTokenAccount = QStringLiteral("gitHubToken");
const QByteArray kGitHubToken = "ghp_secretTokenValue0123456789";

class GitHubSettingsModelTest : public ::testing::Test {
protected:
    ScratchGitGlobal global;
    ScratchFolder scratch;
    InMemorySecretStore secrets;
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(secrets)};
    ScriptedPrompter prompter;
    Logger logger{scratch.filePath(QStringLiteral("Logs")), false};
    WindowState window{QUuid::createUuid(), scratch.prefs()};
    GitHubSettingsModel model{{.prefs = scratch.prefs(),
                               .logger = logger,
                               .keychain = keychain,
                               .prompter = prompter,
                               .window = window,
                               .homeFolder = global.home(),
                               .gitRunner = std::make_shared<GitRunner>()}};

    ~GitHubSettingsModelTest() override
    {
        // Work still on a worker uses this fixture's key store and files.
        Background::finish();
    }

    Preferences &prefs() { return scratch.prefs(); }

    // Runs the event loop until the prompter has been asked `count` questions in all.
    bool asked(int count)
    {
        return waitUntil([&] { return prompter.questions().size() >= count; });
    }

    QString backupPath() const { return QDir(global.home()).filePath(GitHubSettingsModel::backupFileName()); }

    QJsonObject backUp()
    {
        const int before = int(prompter.questions().size());
        prompter.answerSaveFile(backupPath());
        prompter.answerAlert(0);
        model.backup();
        EXPECT_TRUE(asked(before + 2));
        QFile file(backupPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(kGitHubToken));
        return QJsonDocument::fromJson(bytes).object();
    }

    QString restoreFrom(const QByteArray &json, std::optional<QString> confirm)
    {
        const QString path = scratch.write(QStringLiteral("restore.json"), json);
        const int before = int(prompter.questions().size());
        const bool declined = confirm == QStringLiteral("Cancel");
        prompter.answerOpenFile(path);
        if (confirm)
            prompter.answerAlert(*confirm);
        if (!declined)
            prompter.answerAlert(0);
        model.restore();
        // The open panel, the confirmation when one is expected, and the outcome unless declined.
        const int expected = before + 1 + (confirm ? 1 : 0) + (declined ? 0 : 1);
        EXPECT_TRUE(asked(expected));
        return prompter.lastQuestion().title;
    }
};

TEST_F(GitHubSettingsModelTest, GetFromGitReadsTheGlobalConfigurationAndApplyWritesItAsTyped)
{
    window.setGitUserName(QStringLiteral("Typed Name"));
    model.readFromGit(Field::userName);
    EXPECT_TRUE(model.isReading(Field::userName));
    ASSERT_TRUE(waitUntil([&] { return !model.isReading(Field::userName); }));
    EXPECT_EQ(model.userName(), QStringLiteral("Typed Name")) << "nothing set: the field keeps its value";
    EXPECT_EQ(model.identityStatus(), QStringLiteral("Your global Git configuration has no user.name."));

    global.write("[user]\n\tname = From Git\n\temail = git@example.com\n");
    model.readFromGit(Field::userName);
    model.readFromGit(Field::userEmail);
    ASSERT_TRUE(waitUntil([&] { return !model.isReading(Field::userName) && !model.isReading(Field::userEmail); }));
    EXPECT_EQ(window.gitUserName(), QStringLiteral("From Git"));
    EXPECT_EQ(window.gitUserEmail(), QStringLiteral("git@example.com"));
    EXPECT_TRUE(model.identityStatus().isEmpty());

    model.setUserEmail(QString());
    EXPECT_FALSE(model.canApplyIdentity());
    const QString name = QStringLiteral("  O'Brien \"the -v\" $(id) ");
    model.setUserName(name);
    model.setUserEmail(QStringLiteral("-ob@example.com"));
    ASSERT_TRUE(model.canApplyIdentity());
    prompter.answerAlert(0);
    model.applyIdentity();
    EXPECT_FALSE(model.canApplyIdentity()) << "one apply at a time";
    ASSERT_TRUE(asked(1));
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Git Configuration Updated"));
    const GitGlobalConfig config(std::make_shared<GitRunner>());
    EXPECT_EQ(config.value(QStringLiteral("user.name")).value(), std::optional<QString>(name));
    EXPECT_EQ(config.value(QStringLiteral("user.email")).value(), std::optional<QString>("-ob@example.com"));

    // A global file git cannot write: the failure is told, with git's reason.
    global.pointAt(QStringLiteral("missing/gitconfig"));
    prompter.answerAlert(0);
    model.applyIdentity();
    ASSERT_TRUE(asked(2));
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Configuration Failed"));
    EXPECT_TRUE(prompter.lastQuestion().message.startsWith(
        QStringLiteral("Failed to update Git configuration.\n\nGit could not set user.name: ")));
}

// The backup holds the global identity keys (not the window's fields), the stored preferences,
// and whether a token item exists; never the token.
TEST_F(GitHubSettingsModelTest, BackupRecordsTheSettingsAndWhetherATokenItemExists)
{
    window.setGitUserName(QStringLiteral("Window Only"));
    QJsonObject file = backUp();
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Backup Complete"));
    EXPECT_FALSE(file.contains(QStringLiteral("userName")));
    EXPECT_FALSE(file.contains(QStringLiteral("userEmail")));
    EXPECT_FALSE(file.contains(QStringLiteral("defaultRemoteURL")));
    EXPECT_EQ(file.value(QStringLiteral("defaultBranch")).toString(), QStringLiteral("main"));
    EXPECT_EQ(file.value(QStringLiteral("ignoreWhitespace")), QJsonValue(false));
    EXPECT_EQ(file.value(QStringLiteral("externalMergeTool")).toString(), QString());
    EXPECT_EQ(file.value(QStringLiteral("hasGitHubToken")), QJsonValue(false)) << "no item";

    prefs().setValue(QStringLiteral("gitUserName"), QStringLiteral("Ada"));
    prefs().setValue(QStringLiteral("gitUserEmail"), QStringLiteral("ada@example.com"));
    prefs().setValue(QStringLiteral("gitDefaultRemoteURL"), QStringLiteral("https://github.com/ada/engine.git"));
    model.setDefaultBranch(QStringLiteral("trunk"));
    model.setIgnoreWhitespace(true);
    model.setExternalMergeTool(QStringLiteral("/usr/bin/meld"));
    secrets.write(kService, kTokenAccount, kGitHubToken);
    file = backUp();
    EXPECT_EQ(file.value(QStringLiteral("userName")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(file.value(QStringLiteral("userEmail")).toString(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(file.value(QStringLiteral("defaultRemoteURL")).toString(), QStringLiteral("https://github.com/ada/engine.git"));
    EXPECT_EQ(file.value(QStringLiteral("defaultBranch")).toString(), QStringLiteral("trunk"));
    EXPECT_EQ(file.value(QStringLiteral("ignoreWhitespace")), QJsonValue(true));
    EXPECT_EQ(file.value(QStringLiteral("externalMergeTool")).toString(), QStringLiteral("/usr/bin/meld"));
    EXPECT_EQ(file.value(QStringLiteral("hasGitHubToken")), QJsonValue(true)) << "item exists";

    secrets.setFailing(true);
    file = backUp();
    EXPECT_EQ(file.value(QStringLiteral("hasGitHubToken")), QJsonValue(false)) << "unreadable: not known to exist";
    secrets.setFailing(false);

    // Replaced in one step: no temporary file stays beside it.
    EXPECT_EQ(QDir(global.home()).entryList({QStringLiteral("*ZeltoWorks-git-config*")}, QDir::Files | QDir::Hidden),
              QStringList{GitHubSettingsModel::backupFileName()});
    // The global Git configuration is no part of it.
    EXPECT_TRUE(global.contents().isEmpty());
}

TEST_F(GitHubSettingsModelTest, BackupThatCannotBeWrittenSaysSoAndNeverWritesThroughALink)
{
    const QString target = scratch.write(QStringLiteral("elsewhere.json"), "keep me");
    const QString link = QDir(global.home()).filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(target, link));
    prompter.answerSaveFile(link);
    prompter.answerAlert(0);
    model.backup();
    ASSERT_TRUE(asked(2));
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Backup Failed"));
    EXPECT_TRUE(prompter.lastQuestion().message.startsWith(QStringLiteral("The Git configuration could not be written to ")));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // Cancelling the panel does nothing at all.
    prompter.answerSaveFile(std::nullopt);
    model.backup();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.questions().size(), 3);
}

TEST_F(GitHubSettingsModelTest, RestoreAsksBeforeReplacingAndSaysCompleteOnlyWhenSomethingWasApplied)
{
    struct Row {
        const char *name;
        QByteArray json;
        std::optional<QString> confirm; // the answer to "Restore Git Configuration?"; none: not asked
        QString outcome;
        bool applied;
    };
    const QByteArray full = R"({"userName":"Ada","userEmail":"ada@example.com","defaultRemoteURL":"https://ada:ghp_inUrl@x/y.git",)"
                            R"("defaultBranch":"trunk","ignoreWhitespace":true,"externalMergeTool":"/usr/bin/meld",)"
                            R"("hasGitHubToken":true,"unknown":1})";
    const Row rows[] = {
        {"empty object", "{}", std::nullopt, QStringLiteral("Nothing Restored"), false},
        {"wrong types only", R"({"ignoreWhitespace":"true","userName":42})", std::nullopt,
         QStringLiteral("Nothing Restored"), false},
        {"the settings in use", R"({"defaultBranch":"main","ignoreWhitespace":false})", std::nullopt,
         QStringLiteral("Nothing Restored"), false},
        {"not JSON", "{\"defaultBranch\":", std::nullopt, QStringLiteral("Restore Failed"), false},
        {"not an object", R"(["defaultBranch"])", std::nullopt, QStringLiteral("Restore Failed"), false},
        {"declined", full, QStringLiteral("Cancel"), QStringLiteral("Restore Git Configuration?"), false},
        {"confirmed", full, QStringLiteral("Restore"), QStringLiteral("Restore Complete"), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        for (const char *key : {"gitUserName", "gitUserEmail", "gitDefaultRemoteURL", "defaultBranch",
                                "ignoreWhitespace", "externalMergeTool"})
            prefs().remove(QString::fromLatin1(key));
        window.setGitUserName(QStringLiteral("Window Name"));
        const QString title = restoreFrom(row.json, row.confirm);
        EXPECT_EQ(title, row.outcome);
        if (row.confirm) {
            const QString question =
                prompter.questions().at(prompter.questions().size() - (row.applied ? 2 : 1)).message;
            EXPECT_TRUE(question.contains(QStringLiteral("Git user name: Ada"))) << question.toStdString();
            EXPECT_TRUE(question.contains(QStringLiteral("Ignore whitespace in diffs: on")));
            EXPECT_TRUE(question.contains(QStringLiteral("Default remote repository URL: https://x/y.git")));
            EXPECT_FALSE(question.contains(QStringLiteral("ghp_inUrl")));
        }
        EXPECT_EQ(prefs().value(QStringLiteral("gitUserName")), row.applied ? QVariant("Ada") : QVariant());
        EXPECT_EQ(model.defaultBranch(), row.applied ? QStringLiteral("trunk") : QStringLiteral("main"));
        EXPECT_EQ(model.ignoreWhitespace(), row.applied);
        EXPECT_EQ(model.externalMergeTool(), row.applied ? QStringLiteral("/usr/bin/meld") : QString());
        EXPECT_EQ(prefs().value(QStringLiteral("gitDefaultRemoteURL")),
                  row.applied ? QVariant("https://ada:ghp_inUrl@x/y.git") : QVariant());
        // The open window keeps its identity; the key store and git's own file are left alone.
        EXPECT_EQ(window.gitUserName(), QStringLiteral("Window Name"));
        EXPECT_EQ(secrets.writeCount(), 0);
        EXPECT_TRUE(global.contents().isEmpty());
    }
    EXPECT_TRUE(prompter.questions().at(prompter.questions().size() - 1).message.endsWith(
        QStringLiteral("restored successfully.")));
}

TEST_F(GitHubSettingsModelTest, RestoreTellsWhichMembersItSkippedAndRoundTripsABackup)
{
    const QString title = restoreFrom(R"({"defaultBranch":"develop","ignoreWhitespace":"true"})", QStringLiteral("Restore"));
    EXPECT_EQ(title, QStringLiteral("Restore Complete"));
    EXPECT_TRUE(prompter.lastQuestion().message.contains(QStringLiteral("ignoreWhitespace (not true or false)")));
    EXPECT_EQ(model.defaultBranch(), QStringLiteral("develop"));
    EXPECT_FALSE(model.ignoreWhitespace());

    prefs().setValue(QStringLiteral("gitUserEmail"), QStringLiteral("ada@example.com"));
    model.setExternalMergeTool(QStringLiteral("/opt/kdiff3"));
    const QByteArray saved = QJsonDocument(backUp()).toJson();
    prefs().remove(QStringLiteral("gitUserEmail"));
    model.setExternalMergeTool(QString());
    model.setDefaultBranch(QStringLiteral("main"));
    EXPECT_EQ(restoreFrom(saved, QStringLiteral("Restore")), QStringLiteral("Restore Complete"));
    EXPECT_EQ(prefs().value(QStringLiteral("gitUserEmail")), QVariant("ada@example.com"));
    EXPECT_EQ(model.externalMergeTool(), QStringLiteral("/opt/kdiff3"));
    EXPECT_EQ(model.defaultBranch(), QStringLiteral("develop"));
}

TEST_F(GitHubSettingsModelTest, ResetClearsTheIdentityKeysAndTheTokenItemOnly)
{
    auto fill = [&] {
        prefs().setValue(QStringLiteral("gitUserName"), QStringLiteral("Ada"));
        prefs().setValue(QStringLiteral("gitDefaultRemoteURL"), QStringLiteral("https://x/y.git"));
        model.setDefaultBranch(QStringLiteral("trunk"));
        model.setUsePersonalAccessToken(true);
        secrets.write(kService, kTokenAccount, kGitHubToken);
    };
    fill();
    prompter.answerAlert(QStringLiteral("Cancel"));
    model.reset();
    EXPECT_TRUE(prefs().contains(QStringLiteral("gitUserName")));

    prompter.answerAlert(QStringLiteral("Reset"));
    prompter.answerAlert(0);
    model.reset();
    ASSERT_TRUE(asked(3));
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Configuration Reset"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("gitUserName")));
    EXPECT_FALSE(prefs().contains(QStringLiteral("gitDefaultRemoteURL")));
    EXPECT_TRUE(secrets.read(kService, kTokenAccount).notFound());
    EXPECT_EQ(model.defaultBranch(), QStringLiteral("trunk"));
    EXPECT_TRUE(model.usePersonalAccessToken());
    EXPECT_EQ(model.tokenState(), TokenState::absent);

    fill();
    secrets.setFailing(true);
    prompter.answerAlert(QStringLiteral("Reset"));
    prompter.answerAlert(0);
    model.reset();
    ASSERT_TRUE(asked(5));
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Reset Incomplete"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("gitUserName")));
}

// A look at the token that answers only after a reset removed it: the settings say the token is
// gone, as it is, and the reset is told as done.
TEST_F(GitHubSettingsModelTest, ALateLookAtTheTokenNeverUndoesAReset)
{
    secrets.write(kService, kTokenAccount, kGitHubToken);
    HeldSecretStore late(secrets, HeldSecretStore::Held::answers);
    UnifiedKeychainManager lateKeychain = UnifiedKeychainManager::application(late);
    GitHubSettingsModel settings({.prefs = prefs(),
                                  .logger = logger,
                                  .keychain = lateKeychain,
                                  .prompter = prompter,
                                  .window = window,
                                  .homeFolder = global.home(),
                                  .gitRunner = std::make_shared<GitRunner>()});
    settings.refreshTokenState(); // has found the token, and holds the answer
    EXPECT_TRUE(settings.isTokenBusy());

    prompter.answerAlert(QStringLiteral("Reset"));
    prompter.answerAlert(0);
    settings.reset();
    ASSERT_TRUE(asked(2));
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Configuration Reset"));
    EXPECT_TRUE(secrets.read(kService, kTokenAccount).notFound());
    late.release();
    ASSERT_TRUE(waitUntil([&] { return !settings.isTokenBusy(); }));
    Background::finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(settings.tokenState(), TokenState::absent);
    EXPECT_EQ(settings.tokenStatus(), QStringLiteral("No personal access token is stored."));
}

// The token goes to the one "gitHubToken" item and nowhere else; only whether it exists comes back.
TEST_F(GitHubSettingsModelTest, TokenIsStoredAndRemovedButNeverShownOrLogged)
{
    model.refreshTokenState();
    ASSERT_TRUE(waitUntil([&] { return !model.isTokenBusy(); }));
    EXPECT_EQ(model.tokenState(), TokenState::absent);

    model.saveToken(QString::fromUtf8(kGitHubToken));
    ASSERT_TRUE(waitUntil([&] { return !model.isTokenBusy(); }));
    EXPECT_EQ(secrets.read(kService, kTokenAccount).value, kGitHubToken);
    EXPECT_EQ(model.tokenState(), TokenState::stored);
    EXPECT_EQ(model.tokenStatus(), QStringLiteral("Token saved."));

    // A text that is no token replaces nothing, and the status says why.
    const std::pair<QString, QString> refused[] = {
        {"   ", "Not saved: this is no usable token (it is blank). The stored token is kept."},
        {"ghp_a\nghp_b", "Not saved: this is no usable token (it holds a line break). The stored token is kept."},
    };
    for (const auto &[typed, said] : refused) {
        model.saveToken(typed);
        EXPECT_FALSE(model.isTokenBusy());
        EXPECT_EQ(model.tokenStatus(), said);
        EXPECT_EQ(secrets.read(kService, kTokenAccount).value, kGitHubToken);
        EXPECT_EQ(model.tokenState(), TokenState::stored);
    }

    // Removing asks first; Cancel, the question's default, keeps the token.
    prompter.answerAlert(0);
    model.askToRemoveToken();
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Remove the GitHub personal access token?"));
    EXPECT_EQ(prompter.lastQuestion().buttons.first(), QStringLiteral("Cancel"));
    EXPECT_FALSE(model.isTokenBusy());
    EXPECT_EQ(secrets.read(kService, kTokenAccount).value, kGitHubToken);
    prompter.answerAlert(QStringLiteral("Remove Token"));
    model.askToRemoveToken();
    ASSERT_TRUE(waitUntil([&] { return !model.isTokenBusy(); }));
    EXPECT_TRUE(secrets.read(kService, kTokenAccount).notFound());
    EXPECT_EQ(model.tokenState(), TokenState::absent);

    secrets.setFailing(true);
    model.saveToken(QStringLiteral("ghp_other"));
    ASSERT_TRUE(waitUntil([&] { return !model.isTokenBusy(); }));
    EXPECT_TRUE(model.tokenStatus().startsWith(QStringLiteral("The token was not saved: ")));
    model.refreshTokenState();
    ASSERT_TRUE(waitUntil([&] { return !model.isTokenBusy(); }));
    EXPECT_EQ(model.tokenState(), TokenState::unreadable);

    for (const LogEntry &entry : logger.entries())
        EXPECT_FALSE(entry.message.contains(QString::fromUtf8(kGitHubToken)));
    EXPECT_FALSE(model.tokenStatus().contains(QStringLiteral("ghp_")));
    EXPECT_EQ(model.newTokenPage(), QUrl(QStringLiteral("https://github.com/settings/tokens/new")));
}

} // namespace
