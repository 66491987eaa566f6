#include "Services/ApiKeyConnectionTest.h"
#include "Services/Logger.h"
#include <Security/APIKeyAccounts.h>
#include <Security/KeychainServiceIdentifiers.h>
#include <Security/UnifiedKeychainManager.h>
#include "Services/NetworkActivityTracker.h"
#include "Services/Preferences.h"
#include "Services/TokenUsageTracker.h"
#include "ViewModels/Settings/CliToolsModel.h"
#include "support/FakeClock.h"
#include "support/FakeHttpServer.h"
#include "support/WaitUntil.h"

#include <Security/SecretStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <Platform/Background.h>
#include <gtest/gtest.h>

namespace {

using Provider = CliToolsModel::Provider;
using KeyType = APIKeyType;

// Records every call, so a test can tell a replacement from a delete-then-add; the model calls
// it from a worker while the test reads it, hence the lock.
class RecordingStore final : public SecretStore {
public:
    SecretResult read(const QString &s, const QString &a) override { return call(QStringLiteral("read "), a, [&] { return m_inner.read(s, a); }); }
    SecretResult write(const QString &s, const QString &a, const QByteArray &v, const QString &l) override
    {
        return call(QStringLiteral("write "), a, [&] { return m_inner.write(s, a, v, l); });
    }
    SecretResult remove(const QString &s, const QString &a) override { return call(QStringLiteral("remove "), a, [&] { return m_inner.remove(s, a); }); }

    void setFailing(bool failing)
    {
        const QMutexLocker lock(&m_mutex);
        m_failing = failing;
    }
    QStringList takeCalls()
    {
        const QMutexLocker lock(&m_mutex);
        return std::exchange(m_calls, {});
    }
    /// The raw bytes of an item, or nullopt when there is none.
    std::optional<QByteArray> item(KeyType type)
    {
        const QMutexLocker lock(&m_mutex);
        const SecretResult r = m_inner.read(KeychainServiceIdentifiers::application(), APIKeyAccounts::rawValue(type));
        return r.ok() ? std::optional<QByteArray>(r.value) : std::nullopt;
    }
    void put(KeyType type, const QByteArray &bytes)
    {
        const QMutexLocker lock(&m_mutex);
        m_inner.write(KeychainServiceIdentifiers::application(), APIKeyAccounts::rawValue(type), bytes);
    }

private:
    template <typename F>
    SecretResult call(const QString &verb, const QString &account, F &&f)
    {
        const QMutexLocker lock(&m_mutex);
        m_calls << verb + account;
        if (m_failing)
            return SecretResult::failure(QStringLiteral("The keyring is locked."));
        return f();
    }
    QMutex m_mutex;
    InMemorySecretStore m_inner;
    QStringList m_calls;
    bool m_failing = false;
};

class CliTools : public ::testing::Test {
protected:
    // A model destroyed with work under way leaves it to finish against the store below.
    ~CliTools() override { Background::finish(); }

    QTemporaryDir dir;
    RecordingStore secrets;
    UnifiedKeychainManager keys{UnifiedKeychainManager::application(secrets)};
    Logger logger{dir.filePath("Logs"), false};
    FakeClock clock;
    QString searchPath;

    std::unique_ptr<CliToolsModel> makeModel()
    {
        return std::make_unique<CliToolsModel>(
            CliToolsModel::Dependencies{keys, logger, clock, [this] { return searchPath; }});
    }
    static bool settle(const CliToolsModel &model)
    {
        return waitUntil([&] { return !model.isBusy(); });
    }
    // An executable (or not) file called `name` in the folder `folder` of the scratch dir.
    QString tool(const QString &folder, const QString &name, bool executable)
    {
        QDir(dir.path()).mkpath(folder);
        QFile file(dir.filePath(folder + "/" + name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            perms |= QFile::ExeOwner;
        file.setPermissions(perms);
        return file.fileName();
    }
};

TEST_F(CliTools, FindsOnlyFilesThisUserMayRunOnTheSearchPath)
{
    const QString bin = tool("bin", "claude-code", true);
    tool("plain", "claude-code", false);
    QDir(dir.path()).mkpath("folder/claude-code");
    QDir(dir.path()).mkpath("link");
    ASSERT_TRUE(QFile::link(bin, dir.filePath("link/claude-code")));
    QDir(dir.path()).mkpath("dangling");
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling/claude-code")));
    QDir(dir.path()).mkpath("empty");

    struct Case {
        const char *name;
        QStringList folders; ///< scratch folders, joined as PATH; "=x" is put in as the literal x
        const char *found;   ///< scratch-relative result; "" for none
    };
    const Case cases[] = {
        {"present", {"bin"}, "bin/claude-code"},
        {"absent", {"empty"}, ""},
        {"not executable", {"plain"}, ""},
        {"a folder of that name", {"folder"}, ""},
        {"a link to an executable", {"link"}, "link/claude-code"},
        {"a link to nothing", {"dangling"}, ""},
        {"first match along the path", {"plain", "empty", "bin", "link"}, "bin/claude-code"},
        {"relative and empty entries skipped", {"=bin", "=", "=./bin"}, ""},
        {"no path at all", {}, ""},
    };
    // Relative entries would resolve here, where an executable waits to be found by mistake.
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList path;
        for (const QString &folder : c.folders)
            path << (folder.startsWith('=') ? folder.mid(1) : dir.filePath(folder));
        const QString expected = *c.found ? dir.filePath(QString::fromLatin1(c.found)) : QString();
        EXPECT_EQ(CliToolsModel::findExecutable("claude-code", path.join(':')), expected);
    }
    QDir::setCurrent(before);
    EXPECT_EQ(CliToolsModel::findExecutable("../bin/claude-code", dir.filePath("bin")), QString());
}

// The check takes a second, runs off the UI thread, and a provider test started meanwhile
// reports first; the later outcome then replaces it.
TEST_F(CliTools, ClaudeCodeCheckReportsAfterASecondAndAnswersForTheSearchPath)
{
    tool("bin", "claude-code", true);
    tool("plain", "claude-code", false);
    auto model = makeModel();
    QStringList messages;
    QObject::connect(model.get(), &CliToolsModel::testFinished, [&](const QString &m) { messages << m; });

    searchPath = dir.filePath("plain") + ":" + dir.filePath("bin");
    model->testClaudeCode();
    EXPECT_TRUE(model->isTestingClaudeCode());
    model->setKey(Provider::grok, "x");
    model->test(Provider::grok);
    ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
    clock.advance(CliToolsModel::kClaudeCodeCheckDelayMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->isTestingClaudeCode());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("✅ A Grok API key is entered.")) << messages.first().toStdString();
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return !model->isTestingClaudeCode(); }));
    EXPECT_EQ(messages.last(), "✅ Claude Code CLI is installed and available");

    searchPath = dir.filePath("plain");
    model->testClaudeCode();
    clock.advance(CliToolsModel::kClaudeCodeCheckDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !model->isTestingClaudeCode(); }));
    EXPECT_EQ(messages.last(), "❌ Claude Code CLI not found. Please install claude-code CLI tool.");
    settle(*model);
}

TEST_F(CliTools, KeyChecksLookAtTheFormOfTheKeyAsTyped)
{
    struct Case {
        Provider provider;
        const char *key;
        bool passes;
        const char *message;
    };
    const char *anthropicForm = "\n\nOnly the key's form was checked: nothing was sent to Anthropic, so it may "
                                "still be refused there.";
    const char *openAIForm = "\n\nOnly the key's form was checked: nothing was sent to OpenAI, so it may still be "
                             "refused there.";
    const Case cases[] = {
        {Provider::anthropic, "sk-ant-api03-xyz", true, "✅ The key starts with 'sk-ant-', as Anthropic API keys do."},
        {Provider::anthropic, " sk-ant-api03-xyz", false, "⚠️ API key should start with 'sk-ant-'."},
        {Provider::anthropic, "SK-ANT-api03", false, "⚠️ API key should start with 'sk-ant-'."},
        {Provider::anthropic, "sk-proj-abc", false, "⚠️ API key should start with 'sk-ant-'."},
        {Provider::openAI, "sk-proj-abc", true, "✅ The key starts with 'sk-', as OpenAI API keys do."},
        {Provider::openAI, "sk-ant-api03-xyz", true, "✅ The key starts with 'sk-', as OpenAI API keys do."},
        {Provider::openAI, " sk-proj-abc", false, "⚠️ API key should start with 'sk-'."},
        {Provider::grok, "xai-1", true, "✅ A Grok API key is entered."},
        {Provider::grok, " ", false, "❌ Grok API key is empty"},
        {Provider::grok, "", false, "❌ Grok API key is empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const CliToolsModel::Check check = CliToolsModel::checkKey(c.provider, c.key);
        EXPECT_EQ(check.passed, c.passes);
        // Every passing check says that nothing was sent, so it is never read as a working connection.
        const QString tail = c.provider == Provider::anthropic ? anthropicForm
                           : c.provider == Provider::openAI   ? openAIForm
                           : !c.passes                        ? ""
                                                              : "\n\nOnly the key's form was checked: nothing was sent "
                                                                "to xAI, so it may still be refused there.";
        EXPECT_EQ(check.message, QString::fromUtf8(c.message) + tail);
    }

    // The button is live only with a key, and not while its check is under way.
    auto model = makeModel();
    EXPECT_FALSE(model->canTest(Provider::openAI));
    model->setKey(Provider::openAI, "s");
    EXPECT_TRUE(model->canTest(Provider::openAI));
    QString message;
    QObject::connect(model.get(), &CliToolsModel::testFinished, [&](const QString &m) { message = m; });
    model->test(Provider::openAI);
    EXPECT_TRUE(model->isTesting(Provider::openAI));
    EXPECT_FALSE(model->canTest(Provider::openAI));
    ASSERT_TRUE(waitUntil([&] { return !message.isEmpty(); }));
    EXPECT_TRUE(message.startsWith("⚠️ API key should start with 'sk-'.")) << message.toStdString();
    EXPECT_EQ(model->testTitle(Provider::openAI), "Check Key Format");
    EXPECT_FALSE(model->isTesting(Provider::openAI));
    settle(*model);
}

// With a connection test the Anthropic key really goes to the configured endpoint, and the
// answer is the server's; the other providers still say they only checked the form.
TEST_F(CliTools, AnthropicTestSendsTheTypedKeyToTheConfiguredEndpoint)
{
    FakeHttpServer server;
    Preferences prefs(dir.filePath("prefs.json"));
    TokenUsageTracker usage(prefs, clock);
    NetworkActivityTracker activity(clock);
    CliToolsModel::Dependencies deps{keys, logger, clock, [this] { return searchPath; }};
    deps.makeConnectionTest = [&](QObject *owner) {
        return new ApiKeyConnectionTest(prefs, usage, activity, logger, clock, server.url(), owner);
    };
    CliToolsModel model(deps);
    EXPECT_EQ(model.testTitle(Provider::anthropic), "Test Connection");
    EXPECT_EQ(model.testTitle(Provider::grok), "Check Key Format");
    QStringList messages;
    QObject::connect(&model, &CliToolsModel::testFinished, [&](const QString &m) { messages << m; });

    const std::pair<int, QString> replies[] = {
        {401, "Connection failed: Invalid API key"},
        {200, "Connection successful! Your API key is valid."},
    };
    model.setKey(Provider::anthropic, "sk-ant-typed");
    for (const auto &[status, message] : replies) {
        server.enqueue(FakeHttpServer::json(status, status == 200
                                                        ? QByteArray(R"({"id":"m","type":"message","role":"assistant","content":[{"type":"text","text":"ok"}],"model":"m","stop_reason":"end_turn","usage":{"input_tokens":1,"output_tokens":1}})")
                                                        : QByteArray(R"({"error":{"type":"authentication_error"}})")));
        messages.clear();
        model.test(Provider::anthropic);
        EXPECT_TRUE(model.isTesting(Provider::anthropic));
        ASSERT_TRUE(waitUntil([&] { return !messages.isEmpty(); }));
        EXPECT_EQ(messages.last(), message);
        EXPECT_FALSE(model.isTesting(Provider::anthropic));
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().last().headers.value("x-api-key"), "sk-ant-typed");
        EXPECT_EQ(server.requests().last().path, "/v1/messages");
        EXPECT_TRUE(server.requests().last().body.contains(CliToolsModel::anthropicTestModel().toUtf8()));
    }
    settle(model);
}

// Each key is read on its own: an item that is not text is reported under its field only.
TEST_F(CliTools, LoadingFillsEachFieldAndReportsAnUnreadableItemAlone)
{
    secrets.put(KeyType::anthropicZelto, QByteArray("\xff\xfe", 2));
    secrets.put(KeyType::openAI, "sk-open");
    secrets.put(KeyType::grok, "xai-1");
    auto model = makeModel();
    model->loadKeys();
    EXPECT_TRUE(model->isLoading());
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->key(Provider::anthropic), "");
    EXPECT_EQ(model->keyProblem(Provider::anthropic),
              "Could not read the stored Anthropic key: The keyring item does not hold valid text.");
    EXPECT_EQ(model->key(Provider::openAI), "sk-open");
    EXPECT_EQ(model->key(Provider::grok), "xai-1");
    EXPECT_EQ(model->keyProblem(Provider::grok), "");
    // Loading writes nothing back.
    for (const QString &call : secrets.takeCalls())
        EXPECT_TRUE(call.startsWith("read ")) << call.toStdString();
}

// A save replaces the item in place: a failing one keeps what was stored, says so under the
// field, and keeps the field's text; the next save that works clears the message.
TEST_F(CliTools, SavesReplaceTheItemInPlaceAndAFailureStaysUntilASaveWorks)
{
    secrets.put(KeyType::openAI, "sk-old");
    auto model = makeModel();
    model->loadKeys();
    ASSERT_TRUE(settle(*model));
    secrets.takeCalls();

    model->setKey(Provider::openAI, "sk-new");
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(secrets.item(KeyType::openAI), QByteArray("sk-new"));
    EXPECT_EQ(secrets.takeCalls(), QStringList{"write openAIAPIKey"});

    secrets.setFailing(true);
    model->setKey(Provider::openAI, "sk-newer");
    ASSERT_TRUE(settle(*model));
    secrets.setFailing(false);
    EXPECT_EQ(model->keyProblem(Provider::openAI),
              "Could not store the OpenAI key: The keyring could not be used: The keyring is locked.");
    EXPECT_EQ(model->key(Provider::openAI), "sk-newer");
    EXPECT_EQ(secrets.item(KeyType::openAI), QByteArray("sk-new"));
    EXPECT_EQ(model->keyProblem(Provider::grok), "");
    for (const LogEntry &entry : logger.entries())
        EXPECT_FALSE(entry.message.contains("sk-new")) << entry.message.toStdString();

    model->setKey(Provider::openAI, "sk-newest");
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->keyProblem(Provider::openAI), "");
    EXPECT_EQ(secrets.item(KeyType::openAI), QByteArray("sk-newest"));

    // A text that is no key is not written and removes nothing, whatever was typed before it;
    // the field says why. Only Remove Key removes the item.
    struct Refused {
        const char *name;
        QString typed;
        QString said;
    };
    const Refused refused[] = {
        {"emptied", "", "Not stored: this is no usable key (it is empty). The key stored before is kept; Remove Key "
                        "removes it."},
        {"blank", "   ", "Not stored: this is no usable key (it is blank). The key stored before is kept; Remove "
                          "Key removes it."},
        {"a line break inside", "sk-a\nsk-b", "Not stored: this is no usable key (it holds a line break). The key "
                                               "stored before is kept; Remove Key removes it."},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        secrets.takeCalls();
        // The first key is written at once; the second waits behind it, and the text typed
        // over it takes it back.
        const QString first = QStringLiteral("sk-first-") + QString::fromLatin1(r.name);
        model->setKey(Provider::openAI, first);
        model->setKey(Provider::openAI, "sk-second");
        model->setKey(Provider::openAI, r.typed);
        ASSERT_TRUE(settle(*model));
        EXPECT_EQ(secrets.takeCalls(), QStringList{"write openAIAPIKey"});
        EXPECT_EQ(secrets.item(KeyType::openAI), first.toUtf8());
        EXPECT_EQ(model->keyRefusal(Provider::openAI), r.said);
        EXPECT_EQ(model->key(Provider::openAI), r.typed);
        EXPECT_TRUE(model->canRemove(Provider::openAI));
    }
    model->setKey(Provider::openAI, "sk-newest");
    EXPECT_EQ(model->keyRefusal(Provider::openAI), "");
    ASSERT_TRUE(settle(*model));
    // With nothing stored, a blank field says why it is no key, and an empty one is no news.
    EXPECT_FALSE(model->canRemove(Provider::grok));
    model->setKey(Provider::grok, " ");
    EXPECT_EQ(model->keyRefusal(Provider::grok), "Not stored: this is no usable key (it is blank). No key is stored.");
    model->setKey(Provider::grok, "");
    EXPECT_EQ(model->keyRefusal(Provider::grok), "");
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(secrets.item(KeyType::grok), std::nullopt);

    secrets.takeCalls();
    model->removeKey(Provider::openAI);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(secrets.takeCalls(), QStringList{"remove openAIAPIKey"});
    EXPECT_EQ(secrets.item(KeyType::openAI), std::nullopt);
    EXPECT_EQ(model->key(Provider::openAI), "");
    EXPECT_FALSE(model->canRemove(Provider::openAI));
}

// What the user types wins over a read still under way, and a key typed just before the sheet
// closes is stored after it is gone.
TEST_F(CliTools, TypedKeysWinOverTheLoadAndOutliveTheSheet)
{
    secrets.put(KeyType::grok, "xai-stored");
    auto model = makeModel();
    model->loadKeys();
    model->setKey(Provider::grok, "xai-typed");
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->key(Provider::grok), "xai-typed");
    EXPECT_EQ(secrets.item(KeyType::grok), QByteArray("xai-typed"));

    model->loadKeys();
    model->setKey(Provider::anthropic, "sk-ant-1");
    model->setKey(Provider::anthropic, "sk-ant-12");
    model.reset();
    EXPECT_TRUE(waitUntil([&] { return secrets.item(KeyType::anthropicZelto) == QByteArray("sk-ant-12"); }));
}

} // namespace
