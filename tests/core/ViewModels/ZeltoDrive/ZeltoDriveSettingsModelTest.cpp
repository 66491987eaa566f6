#include "ViewModels/ZeltoDrive/ZeltoDriveFolder.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"

#include <Security/UnifiedKeychainManager.h>
#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "Services/SettingsTransfer.h"
#include "WindowManagement/AppState.h"
#include "kit/GitHubTestFixture.h"
#include "support/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using Model = ZeltoDriveSettingsModel;
using StatusKind = ZeltoDriveSettingsModel::Status::Kind;

namespace {

const QString kAppService = QStringLiteral("com.northmeadow.ZeltoWorks");
const QString kAccount = QStringLiteral("ZeltoDriveGitHubToken");

// A secret store whose writes can be made to fail while its reads still work.
class WriteFailingStore final : public SecretStore {
public:
    InMemorySecretStore items;
    bool failWrites = false;
    int writes = 0;

    SecretResult read(const QString &service, const QString &account) override { return items.read(service, account); }
    SecretResult write(const QString &service, const QString &account, const QByteArray &secret,
                       const QString &label) override
    {
        ++writes;
        if (failWrites)
            return SecretResult::failure(QStringLiteral("the keyring is locked"));
        return items.write(service, account, secret, label);
    }
    SecretResult remove(const QString &service, const QString &account) override { return items.remove(service, account); }
};

class ZeltoDriveSettingsModelTest : public GitHubTest::Fixture {
protected:
    ScratchFolder scratch;
    QString home = scratch.filePath("home");
    WriteFailingStore store;
    UnifiedKeychainManager keychain{UnifiedKeychainManager::application(store)};
    Logger logger{scratch.filePath("Logs"), false};
    AppState appState{scratch.prefs()};

    void SetUp() override { QDir().mkpath(home); }

    std::unique_ptr<Model> makeModel(Model::Mode mode, GitHubService *gitHub = nullptr)
    {
        auto model = std::make_unique<Model>(Model::Dependencies{.preferences = scratch.prefs(),
                                                                 .keychain = keychain,
                                                                 .logger = logger,
                                                                 .gitHub = gitHub,
                                                                 .appState = &appState,
                                                                 .homeFolder = home},
                                             mode);
        EXPECT_TRUE(waitUntil([&] { return model->tokenLoaded(); }));
        return model;
    }

    std::optional<QByteArray> storedToken()
    {
        const SecretResult read = store.items.read(kAppService, kAccount);
        return read.ok() ? std::optional<QByteArray>(read.value) : std::nullopt;
    }

    QByteArray exported() { return SettingsTransfer::exportJson(scratch.prefs()).json; }
};

} // namespace

// A token an earlier version kept as a plain preference goes into the secret store once; the
// preference goes only when the store holds it, and no export ever carries it.
TEST_F(ZeltoDriveSettingsModelTest, AnOldPlainTokenMovesIntoTheSecretStoreOnce)
{
    struct Case {
        const char *name;
        QVariant preference;              ///< invalid: absent
        std::optional<QByteArray> inStore; ///< already in the store before
        bool failWrites;
        QString shown;
        std::optional<QByteArray> storedAfter;
        bool preferenceKept;
        int writes;
        bool problem;
    };
    const Case cases[] = {
        {"moved", "ghp_old", std::nullopt, false, "ghp_old", "ghp_old", false, 1, false},
        {"the store already holds a newer one", "ghp_old", "ghp_new", false, "ghp_new", "ghp_new", false, 0, false},
        {"an empty preference just goes", "", std::nullopt, false, "", std::nullopt, false, 0, false},
        {"nothing to move", QVariant(), "ghp_new", false, "ghp_new", "ghp_new", false, 0, false},
        {"the store refuses: kept where it was", "ghp_old", std::nullopt, true, "ghp_old", std::nullopt, true, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch.prefs().remove(kAccount);
        store.items.remove(kAppService, kAccount);
        store.writes = 0;
        store.failWrites = c.failWrites;
        if (c.preference.isValid())
            scratch.prefs().setValue(kAccount, c.preference);
        if (c.inStore)
            store.items.write(kAppService, kAccount, *c.inStore);

        auto model = makeModel(Model::Mode::sheet);
        EXPECT_EQ(model->token(), c.shown);
        EXPECT_EQ(storedToken(), c.storedAfter);
        EXPECT_EQ(scratch.prefs().contains(kAccount), c.preferenceKept);
        EXPECT_EQ(store.writes, c.writes);
        EXPECT_EQ(model->tokenProblem().isEmpty(), !c.problem) << model->tokenProblem().toStdString();
        EXPECT_FALSE(exported().contains("ghp_"));

        // Opening the settings again moves nothing twice.
        auto again = makeModel(Model::Mode::tab);
        EXPECT_EQ(again->token(), c.shown);
        EXPECT_EQ(store.writes, c.writes * (c.failWrites ? 2 : 1));
    }
}

// The tab stores as the user types: the name and folder as preferences, the token in the
// secret store only; the newest token wins and an emptied field removes the item.
TEST_F(ZeltoDriveSettingsModelTest, TheTabStoresEachEditAtOnceAndTheTokenOnlyAsASecret)
{
    auto tab = makeModel(Model::Mode::tab);
    EXPECT_EQ(tab->path(), QDir(home).filePath("ZeltoDrive"));
    EXPECT_FALSE(scratch.prefs().contains(Model::pathKey()));

    tab->setUsername("octo");
    for (const char *typed : {"g", "gh", "ghp", "ghp_typed"})
        tab->setToken(QString::fromLatin1(typed));
    tab->setPath("~/Drive");
    ASSERT_TRUE(waitUntil([&] { return storedToken() == QByteArray("ghp_typed"); }));
    EXPECT_EQ(scratch.prefs().stringValue(Model::usernameKey()), "octo");
    EXPECT_EQ(scratch.prefs().stringValue(Model::pathKey()), "~/Drive");
    EXPECT_FALSE(scratch.prefs().contains(kAccount));
    EXPECT_FALSE(exported().contains("ghp_typed"));

    // The sheet, opened from the tab, saves another token; the tab shows it once the sheet is gone.
    appState.setShowingZeltoDriveSettings(true);
    store.items.write(kAppService, kAccount, "ghp_from_sheet");
    appState.setShowingZeltoDriveSettings(false);
    ASSERT_TRUE(waitUntil([&] { return tab->token() == "ghp_from_sheet"; }));

    // A field emptied or left blank is no token: the stored one stays, and the field says why.
    // Only Remove Token removes it.
    for (const char *typed : {"", "  ", "ghp_a\nghp_b"}) {
        tab->setToken(QString::fromLatin1(typed));
        EXPECT_TRUE(tab->tokenRefusal().startsWith("Not stored: this is no usable token (")) << typed;
        EXPECT_TRUE(tab->tokenRefusal().endsWith("). The stored token is kept; Remove Token removes it.")) << typed;
    }
    tab.reset();
    EXPECT_EQ(storedToken(), QByteArray("ghp_from_sheet"));
    tab = makeModel(Model::Mode::tab);
    ASSERT_TRUE(waitUntil([&] { return tab->canRemoveToken(); }));
    tab->removeToken();
    EXPECT_EQ(tab->token(), "");
    // Done once the model has heard the store's answer, not only once the item went.
    ASSERT_TRUE(waitUntil([&] { return !tab->canRemoveToken(); }));
    EXPECT_EQ(storedToken(), std::nullopt);
    // An emptied folder field is stored empty and shows the default folder again.
    tab->setPath("");
    EXPECT_EQ(scratch.prefs().stringValue(Model::pathKey(), "unset"), "");
    EXPECT_EQ(tab->path(), QDir(home).filePath("ZeltoDrive"));

    // A refused write is said, not swallowed.
    store.failWrites = true;
    tab->setToken("ghp_refused");
    ASSERT_TRUE(waitUntil([&] { return !tab->tokenProblem().isEmpty(); }));
    EXPECT_EQ(tab->tokenProblem(), "The ZeltoDrive token could not be stored in the secret store: "
                                   "The keyring could not be used: the keyring is locked");
}

// What "Test Connection" reports for each kind of folder and sign-in; it never claims a
// connection it did not make.
TEST_F(ZeltoDriveSettingsModelTest, TestConnectionSaysWhatWasCheckedAndWhatCannotBe)
{
    const QString tokenNote = "The user name and token were not checked: ZeltoDrive does not sync yet, so nothing is "
                              "sent to GitHub and they cannot be tested here.";
    const QString oauthNote = "Signed in to GitHub. ZeltoDrive does not sync yet, so no request was sent and the "
                              "connection itself cannot be tested here.";
    QDir(home).mkpath("Existing");
    QFile file(QDir(home).filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    startSignedIn();

    struct Case {
        const char *name;
        QString path;
        bool oauth;
        StatusKind kind;
        QString text;
        QString note;
    };
    const Case cases[] = {
        {"an existing folder", "~/Existing", false, StatusKind::ready,
         "The local folder " + home + "/Existing exists and is writable.", tokenNote},
        {"signed in through GitHub", home + "/Existing/", true, StatusKind::ready,
         "The local folder " + home + "/Existing exists and is writable.", oauthNote},
        {"a folder still to be made", "~/New/Deeper", false, StatusKind::ready,
         "The local folder " + home + "/New/Deeper does not exist yet and can be created.", tokenNote},
        {"a file where the folder should be", "~/notes.txt", false, StatusKind::failed,
         "“" + home + "/notes.txt” is not a folder.", ""},
        {"a file in the way of a parent", "~/notes.txt/inner", false, StatusKind::failed,
         "“" + home + "/notes.txt/inner” cannot be created: “" + home + "/notes.txt” is not a folder.", ""},
        {"not a full path", "Drive/inner", false, StatusKind::failed, "“Drive/inner” is not a full path; start it with / or ~.", ""},
        {"another user's home is not expanded", "~root/x", false, StatusKind::failed,
         "“~root/x” is not a full path; start it with / or ~.", ""},
        {"no folder at all", "", false, StatusKind::failed, "No local folder is set.", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel(Model::Mode::sheet, service.get());
        model->setUseOAuth(c.oauth);
        model->setUsername("octo");
        model->setToken("ghp_x");
        model->setPath(c.path);
        QSignalSpy finished(model.get(), &Model::testFinished);
        model->test();
        EXPECT_EQ(model->status().kind, StatusKind::testing);
        EXPECT_FALSE(model->canTest());
        ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
        EXPECT_EQ(model->status().kind, c.kind);
        EXPECT_EQ(model->status().text, c.text);
        EXPECT_EQ(model->status().note, c.note);
    }
    // Testing touches nothing.
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath("New")));
}

// Save expands "~", makes the whole chain of folders, and stores the token in the secret
// store; a folder that cannot be made is reported and nothing is stored.
TEST_F(ZeltoDriveSettingsModelTest, SaveMakesTheFolderOrSaysWhyNothingWasStored)
{
    QFile file(QDir(home).filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    auto refused = makeModel(Model::Mode::sheet);
    refused->setUsername("octo");
    refused->setToken("ghp_saved");
    refused->setPath("~/notes.txt/Drive");
    QSignalSpy refusedSaved(refused.get(), &Model::saved);
    refused->save();
    ASSERT_TRUE(waitUntil([&] { return !refused->isSaving(); }));
    EXPECT_EQ(refused->saveError(), "Not saved. “" + home + "/notes.txt/Drive” cannot be created: “" + home
                                        + "/notes.txt” is not a folder.");
    EXPECT_EQ(refusedSaved.size(), 0);
    EXPECT_FALSE(scratch.prefs().contains(Model::usernameKey()));
    EXPECT_FALSE(storedToken());

    auto sheet = makeModel(Model::Mode::sheet);
    EXPECT_EQ(sheet->path(), QDir(home).filePath("ZeltoDrive"));
    sheet->setUsername("octo");
    sheet->setToken("ghp_saved");
    sheet->setPath("~/Projects/ZeltoDrive");
    QSignalSpy saved(sheet.get(), &Model::saved);
    sheet->save();
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 1; }));
    EXPECT_TRUE(sheet->saveError().isEmpty());
    EXPECT_TRUE(QFileInfo(QDir(home).filePath("Projects/ZeltoDrive")).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("~")));
    EXPECT_EQ(scratch.prefs().stringValue(Model::usernameKey()), "octo");
    EXPECT_EQ(scratch.prefs().stringValue(Model::pathKey()), "~/Projects/ZeltoDrive");
    EXPECT_EQ(storedToken(), QByteArray("ghp_saved"));
    EXPECT_FALSE(scratch.prefs().contains(kAccount));
    EXPECT_FALSE(exported().contains("ghp_saved"));

    // A blank token is no token: saving it is refused, and the stored one stays.
    sheet->setToken("   ");
    sheet->setUsername("other");
    sheet->save();
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_EQ(sheet->saveError(), "Not saved: the token is no usable token (it is blank).");
    EXPECT_EQ(storedToken(), QByteArray("ghp_saved"));
    EXPECT_EQ(scratch.prefs().stringValue(Model::usernameKey()), "octo");
}

// Which controls the sheet and the tab enable, and which face the tab's GitHub section shows.
TEST_F(ZeltoDriveSettingsModelTest, EnablingFollowsTheChosenSignInAndTheFilledFields)
{
    start();
    auto sheet = makeModel(Model::Mode::sheet, service.get());
    EXPECT_FALSE(sheet->useOAuth());
    EXPECT_FALSE(sheet->canTest() || sheet->canSave());
    sheet->setUsername("octo");
    EXPECT_FALSE(sheet->canTest() || sheet->canSave());
    sheet->setToken("  ");
    EXPECT_TRUE(sheet->canTest() && sheet->canSave());
    sheet->setUseOAuth(true);
    EXPECT_TRUE(scratch.prefs().boolValue(Model::useOAuthKey()));
    EXPECT_FALSE(sheet->canTest() || sheet->canSave());

    auto tab = makeModel(Model::Mode::tab, service.get());
    EXPECT_EQ(tab->tabAuth(), Model::TabAuth::signInNeeded);
    EXPECT_FALSE(tab->canTest());
    // What the account service reads; in the program, the preference "usePersonalAccessToken".
    personalAccessTokenSetting = true;
    EXPECT_EQ(tab->tabAuth(), Model::TabAuth::credentials);
    tab->requestSettingsSheet();
    EXPECT_TRUE(appState.showingZeltoDriveSettings());

    sheet.reset();
    tab.reset();
    startSignedIn();
    auto signedIn = makeModel(Model::Mode::tab, service.get());
    personalAccessTokenSetting = false;
    EXPECT_EQ(signedIn->tabAuth(), Model::TabAuth::signedIn);
    EXPECT_TRUE(signedIn->canTest());
    EXPECT_EQ(signedIn->signedInText(), "Authenticated as: octo");
}
