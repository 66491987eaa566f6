// The create-spec and template customisation dialogs' decisions, against the fake Messages server.
#include "core/Services/AnthropicTestFixture.h"
#include "support/TestServices.h"

#include <Models/SpecCatalogue.h>
#include <Services/DictationBackend.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/SpecTemplateManager.h>
#include <ViewModels/Settings/ClaudeSettingsModel.h>
#include <ViewModels/Specs/CreateSpecViewModel.h>
#include <ViewModels/Specs/SpecDialogDictation.h>
#include <ViewModels/Specs/TemplateCustomizationViewModel.h>

#include "support/ScriptedPrompter.h"

#include <QDir>
#include <Platform/Background.h>
#include <QFile>
#include "support/TestFiles.h"

using namespace anthropic_test;

namespace {

// Holds the arguments of one onCreateSpec call. The callback fills it by position, so the order of
// the fields must match the order name, focus, key, enhanced.
struct Created {
    QString name, focus, key;
    bool enhanced = false;
};

// Builds either dialog's model on the server, clock, preferences and keychain inherited from
// AnthropicFixture. The models report back through callbacks that fill created and closes, so a
// test drives a model and then reads those two. The models hold pointers to fixture members and
// must not outlive the fixture; the tests keep them in local variables.
class SpecDialogs : public AnthropicFixture {
protected:
    // Makes only the repository folder itself. Tests rely on the custom templates folder being
    // absent until something writes to it.
    void SetUp() override
    {
        AnthropicFixture::SetUp();
        repo = QDir(dir.path()).filePath("repo");
        QDir().mkpath(repo);
    }

    // The client may be null for tests that never enhance. The callbacks capture this fixture, and
    // created grows by one entry per call, so a spec created twice shows as a size of 2.
    std::unique_ptr<CreateSpecViewModel> createModel(AnthropicClient *client)
    {
        CreateSpecViewModel::Setup s;
        s.repositoryPath = repo;
        s.onCreateSpec = [this](const QString &n, const QString &f, const QString &k, bool e) {
            created.append({n, f, k, e});
        };
        s.onClose = [this] { ++closes; };
        // As the window's factory hands it over.
        s.keyState = &keyState;
        s.client = client;
        s.preferences = &prefs;
        s.clock = &clock;
        s.tracker = &activity;
        s.dictation = dictation.get();
        s.logger = &TestServices::processLog();
        s.prompter = &prompter;
        return std::make_unique<CreateSpecViewModel>(s);
    }

    // The root is a parameter, not always the fixture's repo, so that a test can pass an empty
    // path for a missing repository. There is no result callback as in createModel: what was
    // applied is read from disk.
    std::unique_ptr<TemplateCustomizationViewModel> customizeModel(AnthropicClient *client, const QString &root)
    {
        TemplateCustomizationViewModel::Setup s;
        s.repositoryPath = root;
        s.onClose = [this] { ++closes; };
        s.client = client;
        s.preferences = &prefs;
        s.clock = &clock;
        s.tracker = &activity;
        s.dictation = dictation.get();
        s.logger = &TestServices::processLog();
        s.prompter = &prompter;
        return std::make_unique<TemplateCustomizationViewModel>(s);
    }

    // Removes both keychain entries, so each pass of a loop over key cases starts without the key
    // saved by the pass before.
    void forgetKeys()
    {
        keychain.deleteAPIKey(anthropicAccount());
        keychain.deleteItem("anthropicZeltoAPIKey");
    }

    // Parses the body of a request the server has received. The index must be below the number of
    // requests, so call it only once the request is known to have arrived. A body that is not a
    // JSON object gives an empty object.
    QJsonObject sentBody(int index = 0) const
    {
        return QJsonDocument::fromJson(server.requests().at(index).body).object();
    }

    QString repo;
    // Built on the inherited clock, which exists by now because base members are constructed
    // before those of the derived class.
    NetworkActivityTracker activity{clock};
    std::unique_ptr<DictationBackend> dictation = DictationBackend::createDefault();
    ScriptedPrompter prompter;
    QList<Created> created;
    // A count rather than a flag, so that closing twice is noticed as well as not closing.
    int closes = 0;
};

} // namespace

// Cancel (Escape) closes an empty dialog at once; with a name or focus typed it asks first, and
// anything but Discard keeps the dialog and the words.
TEST_F(SpecDialogs, CancelAsksBeforeThrowingTypedWordsAway)
{
    const auto model = createModel(nullptr);
    model->cancel();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(prompter.questions().isEmpty());

    // The answer is a button index. The first button is Keep Editing, so 0 keeps the dialog open,
    // as does dismissing the question; only 1 closes it. Either field alone is enough to make the
    // model ask.
    const struct {
        const char *name;
        const char *focus;
        int answer; // -1: dismissed
        bool closed;
    } cases[] = {{"Login", "", 0, false}, {"", "sign in", -1, false}, {"Login", "sign in", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.focus);
        // The empty dialog's cancel above has already counted one close, so each case is measured
        // against the count just before it.
        const int before = closes;
        model->setSpecName(QString::fromLatin1(c.name));
        model->setFocus(QString::fromLatin1(c.focus));
        prompter.answerAlert(c.answer);
        model->cancel();
        EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Discard This Spec?"));
        EXPECT_EQ(prompter.lastQuestion().buttons.first(), QStringLiteral("Keep Editing"));
        EXPECT_EQ(closes, before + (c.closed ? 1 : 0));
        EXPECT_EQ(model->specName(), QString::fromLatin1(c.name));
    }
}

TEST_F(SpecDialogs, TheEnhanceToggleStartsOnOnlyForTheKeyTheRequestSends)
{
    // The optional keys separate an entry that is absent from one that exists but is empty. Both
    // must leave the toggle off, and so must a key found only under the command-line tool's entry.
    struct Case {
        const char *name;
        std::optional<QString> appKey;
        std::optional<QString> toolKey;
        bool on;
    };
    const QList<Case> cases = {
        {"no key", std::nullopt, std::nullopt, false},
        {"the application's key", kKey, std::nullopt, true},
        {"an empty key", QString(), std::nullopt, false},
        {"only the command-line tool's key", std::nullopt, kKey, false},
    };
    for (const Case &c : cases) {
        forgetKeys();
        if (c.appKey)
            keychain.saveAPIKey(*c.appKey, anthropicAccount());
        if (c.toolKey)
            keychain.saveItem(c.toolKey->toUtf8(), "anthropicZeltoAPIKey");
        auto client = makeClient();
        auto model = createModel(client.get());
        model->appeared();
        // The answer comes from a worker, then through the event loop.
        Background::finish();
        // The result of the wait is dropped on purpose: if it times out, the comparison that
        // follows fails and names the case.
        waitUntil([&] { return model->aiEnhance() == c.on; });
        EXPECT_EQ(model->aiEnhance(), c.on) << c.name;
        // Dictation is unavailable here and the button says why.
        EXPECT_FALSE(model->dictation().isDictationEnabled());
        EXPECT_EQ(model->dictation().helpText(), dictation->unavailableReason());
    }
}

TEST_F(SpecDialogs, EnhancedFocusReplacesTheTypedOneAfterTheSavingPause)
{
    auto client = clientWithKey();
    // The reply is queued before create() so that it is ready when the request arrives.
    server.enqueue(FakeHttpServer::json(200, textReply("1. Users can sign in.")));
    auto model = createModel(client.get());
    model->setSpecName("Login");
    model->setFocus("sign in");
    model->selectCategory(3);
    model->selectTemplate("bug-fix");
    model->setAIEnhance(true);
    model->create();
    EXPECT_TRUE(model->isCreatingSpec());
    EXPECT_EQ(model->creationProgress(), "Enhancing with AI...");
    EXPECT_TRUE(activity.isActive());
    // Two kinds of time are at work. The reply arrives over a real connection, so it is waited
    // for; the pause after it runs on the fake clock and ends only when the test advances it. That
    // is why nothing can have been created yet at this point.
    ASSERT_TRUE(waitUntil([&] { return model->creationProgress() == "Saving enhanced spec..."; }));
    EXPECT_TRUE(created.isEmpty());
    clock.advance(CreateSpecViewModel::savingDelayMs);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].name, "Login");
    // The server's text has taken the place of the typed "sign in", while the name and the
    // template key pass through unchanged.
    EXPECT_EQ(created[0].focus, "1. Users can sign in.");
    EXPECT_EQ(created[0].key, "bug-fix");
    EXPECT_TRUE(created[0].enhanced);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(activity.lastOperationStatus(), NetworkActivityTracker::OperationStatus::success);

    const QJsonObject body = sentBody();
    EXPECT_EQ(body["model"].toString(), "claude-3-haiku-20240307");
    EXPECT_EQ(body["max_tokens"].toInt(), 1000);
    EXPECT_EQ(body["messages"].toArray()[0].toObject()["content"].toString(),
              CreateSpecViewModel::enhancementPrompt("Login", "sign in", "bug-fix"));
    // The comparison above uses the model's own prompt function and would pass whatever that
    // function wrote, so this literal fragment pins part of the wording itself.
    EXPECT_TRUE(body["messages"].toArray()[0].toObject()["content"].toString().contains(
        "\nTemplate Type: bug-fix\n\nPlease enhance"));
}

// Cancel while the server holds the expansion: its request ends at once, nothing is created,
// the dialog stays with what was typed and says the enhancement was cancelled.
TEST_F(SpecDialogs, CancelEndsAnEnhancementTheServerHoldsAndKeepsWhatWasTyped)
{
    // The headers announce two bytes, but the chunks are set 600,000 ms, or ten minutes, apart.
    // The reply therefore cannot complete during the test, and only cancelling can end the
    // exchange.
    FakeHttpServer::Reply held;
    held.headers = {{"content-type", "application/json"}, {"content-length", "2"}};
    held.chunks = {"{", "}"};
    held.chunkDelayMs = 600'000;
    server.enqueue(held);
    auto client = clientWithKey();
    auto model = createModel(client.get());
    model->setSpecName("Login");
    model->setFocus("sign in");
    model->setAIEnhance(true);
    EXPECT_FALSE(model->canCancelCreation());
    model->create();
    // Waiting until the server has the request makes sure that the cancel meets a request in
    // flight rather than one not yet sent.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(model->canCancelCreation());

    // No answer is scripted for the prompter: while a creation runs, cancel() ends it instead of
    // asking whether to discard the typed words.
    model->cancel();
    EXPECT_FALSE(model->isCreatingSpec());
    EXPECT_FALSE(model->canCancelCreation());
    EXPECT_TRUE(model->creationOutcome().startsWith("AI enhancement cancelled: no spec was created"))
        << model->creationOutcome().toStdString();
    EXPECT_EQ(activity.lastOperationStatus(), NetworkActivityTracker::OperationStatus::warning);
    // Each running exchange is a direct child of the client, so an empty list shows that the
    // request is gone and not merely ignored. It may take a few turns of the event loop to
    // disappear.
    EXPECT_TRUE(waitUntil([&] { return client->findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).isEmpty(); }));
    // Moves past both pauses and then runs the event loop, which gives any leftover timer or late
    // reply the chance to create a spec before the checks that none was.
    clock.advance(CreateSpecViewModel::fallbackDelayMs + CreateSpecViewModel::savingDelayMs);
    QCoreApplication::processEvents();
    EXPECT_TRUE(created.isEmpty());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(model->specName(), "Login");
    EXPECT_EQ(model->focus(), "sign in");
    // The dialog is usable again: the same words can be submitted without being retyped.
    EXPECT_TRUE(model->canCreate());
}

TEST_F(SpecDialogs, AFailedEnhancementIsShownThenThePlainSpecIsCreated)
{
    struct Case {
        const char *name;
        bool withKey;
        FakeHttpServer::Reply reply;
    };
    const QList<Case> cases = {
        {"server error", true, FakeHttpServer::json(500, R"({"error":{"message":"overloaded"}})")},
        {"rejected key", true, FakeHttpServer::json(401, R"({"error":{"message":"invalid x-api-key"}})")},
        {"no key: nothing is sent", false, {}},
    };
    // The loop resets the record, the close count and the keys itself, because the fixture is set
    // up once per test and not once per case.
    for (const Case &c : cases) {
        created.clear();
        closes = 0;
        forgetKeys();
        // Without a key no request goes out, so a reply queued for that case would never be taken
        // from the server.
        if (c.withKey) {
            keychain.saveAPIKey(kKey, anthropicAccount());
            server.enqueue(c.reply);
        }
        auto client = makeClient();
        auto model = createModel(client.get());
        model->setSpecName("Login");
        model->setFocus("sign in");
        model->setAIEnhance(true);
        model->create();
        // The detail text is filled only once the enhancement has failed, so it marks the moment
        // from which the fallback pause can be measured.
        ASSERT_TRUE(waitUntil([&] { return !model->creationDetail().isEmpty(); })) << c.name;
        EXPECT_EQ(model->creationProgress(), "AI enhancement failed, creating standard spec...") << c.name;
        EXPECT_EQ(activity.lastOperationStatus(), NetworkActivityTracker::OperationStatus::error) << c.name;
        // Tests the exact end of the pause: one millisecond short of it nothing is created, and
        // the last millisecond creates the spec.
        clock.advance(CreateSpecViewModel::fallbackDelayMs - 1);
        EXPECT_TRUE(created.isEmpty()) << c.name;
        clock.advance(1);
        ASSERT_EQ(created.size(), 1) << c.name;
        // The fallback uses the focus as typed and is recorded as not enhanced, although the
        // toggle was on. No template was chosen, so the key is the default one.
        EXPECT_EQ(created[0].focus, "sign in") << c.name;
        EXPECT_EQ(created[0].key, "default-spec") << c.name;
        EXPECT_FALSE(created[0].enhanced) << c.name;
        EXPECT_EQ(closes, 1) << c.name;
    }
}

TEST_F(SpecDialogs, PlainCreationReadsTheFieldsWhenItsPauseEnds)
{
    auto model = createModel(nullptr);
    EXPECT_FALSE(model->canCreate());
    // A name alone is not enough; Create needs the focus as well.
    model->setSpecName(" ");
    EXPECT_FALSE(model->canCreate());
    model->setFocus(" ");
    EXPECT_TRUE(model->canCreate()); // blanks count: nothing is trimmed

    // A template chosen, then another category opened: the chosen one is still what Create uses.
    model->selectCategory(3);
    model->selectTemplate("roadmap");
    model->backToCategories();
    model->selectCategory(4);
    EXPECT_EQ(model->templateKey(), "roadmap");

    model->create();
    EXPECT_EQ(model->creationProgress(), "Creating spec...");
    EXPECT_FALSE(model->canCreate());
    // The name is changed while the pause is running. The spec created below carries "Late name",
    // which shows that the fields are read when the pause ends and not when create() is called.
    model->setSpecName("Late name");
    model->create(); // a second Create while the first runs does nothing
    clock.advance(CreateSpecViewModel::plainDelayMs);
    // One entry after two create() calls shows that the second did not queue another creation.
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].name, "Late name");
    EXPECT_EQ(created[0].key, "roadmap");
    EXPECT_FALSE(created[0].enhanced);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SpecDialogs, AppliedReplyWritesTheWholeTemplatesAfterABackup)
{
    const QString custom = SpecTemplateManager::customTemplatesFolder(repo);
    QDir().mkpath(custom);
    // An existing custom template is put in place first, so the test can tell the backup's old
    // text from the new text that replaces it. It is closed before apply() so that its contents
    // have reached the disk.
    QFile old(custom + "/bug-fix.md");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("# Old {{TASK_NAME}}\n");
    old.close();

    auto client = clientWithKey();
    // The reply holds two complete templates. The first has its file name in backticks and a
    // CHANGES list, neither of which may end up in the written file; the second is for a template
    // that is not ticked.
    server.enqueue(FakeHttpServer::json(
        200, textReply("FILE: `bug-fix.md`\nCHANGES:\n- Add a checklist\nBEGIN TEMPLATE\n# Fix {{TASK_NAME}}\n\n- [ ] "
                       "Checklist\nEND TEMPLATE\n\nFILE: roadmap.md\nBEGIN TEMPLATE\nnot ticked\nEND TEMPLATE\n")));
    auto model = customizeModel(client.get(), repo);
    // Ticking the category also ticks its templates: automation, bug-fix, investigation and
    // new-feature.
    model->setCategoryChecked("Coding", true);
    model->setTemplateChecked("roadmap", false);
    model->setTemplateChecked("unit-tests", true); // ticked without its category: not listed for the model
    model->setPrompt("Add a checklist");
    ASSERT_TRUE(model->canApply());
    // The fake clock stands still unless advanced, so this is the very time the backup's folder
    // name and record are built from.
    const QDateTime started = clock.now();
    model->apply();
    EXPECT_EQ(model->processingMessage(), "Creating backup...");
    ASSERT_TRUE(waitUntil([&] { return model->processingMessage() == "Customizations complete!"; }));
    EXPECT_EQ(TestFiles::read(custom + "/bug-fix.md", {}), "# Fix {{TASK_NAME}}\n\n- [ ] Checklist\n");
    // The reply contained a whole roadmap template, yet only ticked templates are written, so the
    // model's answer cannot add files the user did not choose.
    EXPECT_FALSE(QFile::exists(custom + "/roadmap.md"));
    EXPECT_EQ(closes, 0);
    // The finished message stays up for a pause on the fake clock, and the dialog closes only when
    // that has passed.
    clock.advance(TemplateCustomizationViewModel::completeDelayMs);
    EXPECT_EQ(closes, 1);

    const QString sent = sentBody()["messages"].toArray()[0].toObject()["content"].toString();
    EXPECT_TRUE(sent.startsWith("I need to customize template files based on this request:\n\nAdd a checklist\n\n"
                                "Templates to customize:\n\nCategory: Coding\n  - Bug Fix (bug-fix.md)\n"));
    // unit-tests is ticked, but its category is not, so the request leaves it out. The backup's
    // record below still lists it among the selected templates.
    EXPECT_FALSE(sent.contains("unit-tests.md"));
    EXPECT_FALSE(sent.contains("Roadmap"));
    EXPECT_EQ(sentBody()["max_tokens"].toInt(), 2000);

    // The backup holds the record and the template as it was before.
    const QStringList backups = QDir(model->backupsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(backups.size(), 1);
    const QString backup = model->backupsFolder() + "/" + backups[0];
    // The folder name uses the clock's time as it is given, while the record inside converts the
    // same moment to UTC and marks it +0000. The two can therefore show different hours.
    EXPECT_EQ(backups[0], "backup-" + started.toString("yyyy-MM-dd-HHmmss"));
    EXPECT_EQ(TestFiles::read(backup + "/templates/bug-fix.md", {}), "# Old {{TASK_NAME}}\n");
    EXPECT_EQ(TestFiles::read(backup + "/customization-request.txt", {}),
              "Customization Request - " + started.toUTC().toString("yyyy-MM-dd HH:mm:ss").toUtf8()
                  + " +0000\n\nSelected Templates: automation, bug-fix, investigation, new-feature, unit-tests\n"
                    "Selected Categories: Coding\n\nPrompt:\nAdd a checklist");
}

// Cancel while the server holds the customization's reply: the request ends at once, no
// template changes, and the dialog says so and where the backup is.
TEST_F(SpecDialogs, CancelEndsACustomizationTheServerHoldsAndChangesNoTemplate)
{
    FakeHttpServer::Reply held;
    held.headers = {{"content-type", "application/json"}, {"content-length", "2"}};
    held.chunks = {"{", "}"};
    held.chunkDelayMs = 600'000;
    server.enqueue(held);
    auto client = clientWithKey();
    auto model = customizeModel(client.get(), repo);
    model->setCategoryChecked("Coding", true);
    model->setPrompt("Add a checklist");
    model->apply();
    ASSERT_TRUE(server.waitForRequests(1));
    // The request's arrival is seen from the server's side; this second wait makes sure the model
    // too has reached the stage where it can be cancelled.
    ASSERT_TRUE(waitUntil([&] { return model->canCancelProcessing(); }));

    // Cancelling here raises a notice, so its answer has to be scripted before cancel() is called.
    prompter.answerAlert(0);
    model->cancel();
    EXPECT_FALSE(model->isProcessing());
    EXPECT_FALSE(model->canCancelProcessing());
    const ScriptedPrompter::Question told = prompter.lastQuestion();
    EXPECT_EQ(told.title, "Customization Cancelled");
    // The backup is made before the request is sent, so it already exists when the user cancels,
    // and the notice has to say where it is.
    EXPECT_TRUE(told.message.contains(model->backupsFolder())) << told.message.toStdString();
    EXPECT_EQ(activity.lastOperationStatus(), NetworkActivityTracker::OperationStatus::warning);
    EXPECT_TRUE(waitUntil([&] { return client->findChildren<MessagesExchange *>(Qt::FindDirectChildrenOnly).isEmpty(); }));
    EXPECT_FALSE(QDir(SpecTemplateManager::customTemplatesFolder(repo)).exists("bug-fix.md"));
    EXPECT_EQ(closes, 0);
}

TEST_F(SpecDialogs, AReplyWithoutWholeTemplatesChangesNothingAndSaysSo)
{
    auto client = clientWithKey();
    // The template begins but has no END TEMPLATE line, as when a reply is cut off at its token
    // limit. Writing it would replace a template with half a file, so it counts as no template at
    // all.
    server.enqueue(FakeHttpServer::json(200, textReply("FILE: bug-fix.md\nCHANGES:\n- Add a checklist\n"
                                                       "BEGIN TEMPLATE\ncut off before its end")));
    auto model = customizeModel(client.get(), repo);
    model->setTemplateChecked("bug-fix", true);
    model->setPrompt("Add a checklist");
    prompter.answerAlert(0);
    model->apply();
    ASSERT_TRUE(waitUntil([&] { return !model->isProcessing(); }));
    const ScriptedPrompter::Question q = prompter.lastQuestion();
    EXPECT_EQ(q.title, "Templates Unchanged");
    // The message names the particular backup and not just the folder that holds them all.
    EXPECT_TRUE(q.message.contains(model->backupsFolder() + "/backup-")) << q.message.toStdString();
    EXPECT_TRUE(q.message.contains("templates are unchanged"));
    // Not even the folder for custom templates is made when there is nothing to write.
    EXPECT_FALSE(QDir(SpecTemplateManager::customTemplatesFolder(repo)).exists());
    EXPECT_EQ(closes, 0);
    EXPECT_NE(model->processingMessage(), "Customizations complete!");
}

TEST_F(SpecDialogs, CustomisationFailuresAreShownAndNothingIsWrittenWithoutARepository)
{
    auto client = clientWithKey();
    server.enqueue(FakeHttpServer::json(401, R"({"error":{"message":"invalid x-api-key"}})"));
    auto model = customizeModel(client.get(), repo);
    model->setTemplateChecked("bug-fix", true);
    model->setPrompt("x");
    prompter.answerAlert(0);
    model->apply();
    ASSERT_TRUE(waitUntil([&] { return !model->isProcessing(); }));
    EXPECT_EQ(prompter.lastQuestion().title, "Customization Failed");
    EXPECT_TRUE(prompter.lastQuestion().message.startsWith("Error: "));
    // A failure is shown in the critical style, with the reason after "Error: ".
    EXPECT_EQ(prompter.lastQuestion().style, Prompter::Style::Critical);
    // The backup stays; the dialog stays open with what was typed.
    EXPECT_EQ(QDir(model->backupsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(model->prompt(), "x");
    EXPECT_EQ(closes, 0);

    // No repository: refused, and nothing lands in the process's current folder.
    const QString before = QDir::currentPath();
    // An empty repository path would turn the templates path into a relative one, so the process
    // is moved into the test's own directory, where a stray folder can be looked for. The current
    // folder belongs to the whole process and is put back afterwards.
    QDir::setCurrent(dir.path());
    auto homeless = customizeModel(client.get(), QString());
    homeless->setTemplateChecked("bug-fix", true);
    homeless->setPrompt("x");
    EXPECT_FALSE(homeless->canApply());
    EXPECT_FALSE(homeless->refusal().isEmpty());
    prompter.answerAlert(0);
    // Called although canApply() is false: the model has to refuse by itself and not rely on the
    // dialog disabling its button.
    homeless->apply();
    EXPECT_EQ(prompter.lastQuestion().title, "Customization Failed");
    EXPECT_FALSE(QDir(dir.filePath(".zeltoworks")).exists());
    QDir::setCurrent(before);
    // The single request is the rejected one from the first model; the one without a repository
    // sent nothing.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(SpecDialogs, TwoBackupsInOneSecondGetTwoFolders)
{
    // Both backups get the same moment. Folder names go down to seconds only, so the two would
    // have the same name without a further suffix.
    const QDateTime now = clock.now();
    using Model = TemplateCustomizationViewModel;
    const Model::Backup first = Model::writeBackup(repo, now, "one", nullptr);
    const Model::Backup second = Model::writeBackup(repo, now, "two", nullptr);
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    ASSERT_TRUE(second.error.isEmpty()) << second.error.toStdString();
    EXPECT_NE(first.folder, second.folder);
    // The second folder keeps the shared time stamp and adds "-" and something after it, so the
    // names still sort together by time.
    EXPECT_TRUE(second.folder.startsWith(first.folder + "-"));
    // Reading both records back shows that the second backup did not overwrite the first.
    EXPECT_EQ(TestFiles::read(first.folder + "/customization-request.txt", {}), "one");
    EXPECT_EQ(TestFiles::read(second.folder + "/customization-request.txt", {}), "two");
}

TEST_F(SpecDialogs, TicksFollowCategoriesAndSelectAll)
{
    auto model = customizeModel(nullptr, repo);
    model->setTemplateChecked("roadmap", true);
    model->setCategoryChecked("Coding", true);
    // Five is roadmap, ticked by itself, plus the four templates of Coding.
    EXPECT_EQ(model->selectedTemplates().size(), 5);
    model->setCategoryChecked("Coding", false);
    EXPECT_TRUE(model->selectedTemplates().isEmpty()); // also the one ticked on its own before

    model->setSelectAll(true);
    EXPECT_EQ(model->selectedCategories().size(), SpecCatalogue::allCategories().size());
    model->setCategoryChecked("Testing", false);
    // Select all stays on after a category is unticked, so it is not proof that every template is
    // selected; selectedTemplates() is what tells.
    EXPECT_TRUE(model->selectAll());
    EXPECT_FALSE(model->selectedTemplates().contains("unit-tests"));
    model->setSelectAll(false);
    EXPECT_TRUE(model->selectedTemplates().isEmpty());
    EXPECT_TRUE(model->selectedCategories().isEmpty());

    model->setCategoryChecked("Coding", true); // a category alone does not enable Apply without a prompt
    EXPECT_FALSE(model->canApply());
    model->setPrompt(" ");
    // A single blank is enough of a prompt, since it is not trimmed. The missing client does not
    // matter for enabling Apply.
    EXPECT_TRUE(model->canApply());
}
