#include "CliToolsModel.h"

#include "Platform/Background.h"
#include "Services/APIKeyState.h"
#include "Services/ApiKeyConnectionTest.h"
#include "Services/Logger.h"

#include <Platform/Clock.h>
#include <Security/APIKeyAccounts.h>
#include <Security/UnifiedKeychainManager.h>

#include <QDir>
#include <QFileInfo>
#include <Platform/Background.h>

#include <algorithm>
#include <utility>
#include <Security/SendableKey.h>

namespace {

// The prefixes the providers put in front of every key they issue.
const QString kAnthropicPrefix = QStringLiteral("sk-ant-");
const QString kOpenAIPrefix = QStringLiteral("sk-");

} // namespace

QString CliToolsModel::ProviderInfo::account() const
{
    return APIKeyAccounts::rawValue(keyType);
}

const QList<CliToolsModel::ProviderInfo> &CliToolsModel::providers()
{
    static const QList<ProviderInfo> table{
        {Provider::anthropic, APIKeyType::anthropicZelto, QStringLiteral("Anthropic"),
         QStringLiteral("Anthropic API (Zelto CLI)"), QStringLiteral("sparkles"), NamedColor::blue,
         QStringLiteral("Your Anthropic API key"), QStringLiteral("anthropicAPIParameters"),
         QStringLiteral("Model: claude-3-haiku-20240307")},
        {Provider::openAI, APIKeyType::openAI, QStringLiteral("OpenAI"), QStringLiteral("OpenAI API (Zelto CLI)"),
         QStringLiteral("message.circle.fill"), NamedColor::green, QStringLiteral("Your OpenAI API key"),
         QStringLiteral("openAIAPIParameters"), QStringLiteral("Model: gpt-3.5-turbo")},
        {Provider::grok, APIKeyType::grok, QStringLiteral("Grok"), QStringLiteral("Grok API (Zelto CLI)"),
         QStringLiteral("cpu"), NamedColor::orange, QStringLiteral("Your xAI/Grok API key"),
         QStringLiteral("grokAPIParameters"), QStringLiteral("Model: grok-1")},
    };
    return table;
}

const CliToolsModel::ProviderInfo &CliToolsModel::info(Provider provider)
{
    return providers()[static_cast<qsizetype>(provider)];
}

CliToolsModel::CliToolsModel(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    if (m_deps.makeConnectionTest)
        m_connection = m_deps.makeConnectionTest(this);
    if (m_connection)
        connect(m_connection, &ApiKeyConnectionTest::finished, this, [this](bool, const QString &message) {
            slot(Provider::anthropic).testing = false;
            Q_EMIT changed();
            Q_EMIT testFinished(message);
        });
}

bool CliToolsModel::testsConnection(Provider provider) const
{
    return provider == Provider::anthropic && m_connection;
}

QString CliToolsModel::testTitle(Provider provider) const
{
    return testsConnection(provider) ? QStringLiteral("Test Connection") : QStringLiteral("Check Key Format");
}

QString CliToolsModel::testTooltip(Provider provider) const
{
    if (testsConnection(provider))
        return QStringLiteral("Sends one short request with this key to the Anthropic API the application is set to "
                              "use (ANTHROPIC_BASE_URL when set)");
    return QStringLiteral("Checks only the form of the key; nothing is sent to %1").arg(info(provider).name);
}

CliToolsModel::~CliToolsModel()
{
    // A key typed just before the sheet closed must not be lost: its write still happens, after
    // the one under way, with nobody left to show a failure to but the log.
    QList<std::pair<Provider, QString>> left;
    for (const ProviderInfo &p : providers()) {
        const Slot &s = slot(p.provider);
        if (s.pending && s.pending != s.stored)
            left.append({p.provider, *s.pending});
    }
    if (left.isEmpty())
        return;
    m_store.afterRunning([keys = m_deps.keys.held(), &logger = m_deps.logger, left] {
        for (const auto &[provider, key] : left) {
            const StoreResult result = write(*keys, provider, key);
            if (result.error)
                logger.log(*result.error, LogLevel::error, LogCategory::keychain);
        }
    });
}

QString CliToolsModel::findExecutable(const QString &name, const QString &searchPath)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    for (const QString &folder : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return {};
}

CliToolsModel::Check CliToolsModel::checkKey(Provider provider, const QString &key)
{
    const QString onlyForm = QStringLiteral("\n\nOnly the key's form was checked: nothing was sent to %1, so it "
                                            "may still be refused there.");
    const auto prefixed = [&key, &onlyForm](const QString &prefix, const QString &name) {
        if (key.startsWith(prefix))
            return Check{true, QStringLiteral("✅ The key starts with '%1', as %2 API keys do.").arg(prefix, name)
                                   + onlyForm.arg(name)};
        return Check{false, QStringLiteral("⚠️ API key should start with '%1'.").arg(prefix) + onlyForm.arg(name)};
    };
    switch (provider) {
    case Provider::anthropic: return prefixed(kAnthropicPrefix, QStringLiteral("Anthropic"));
    case Provider::openAI: return prefixed(kOpenAIPrefix, QStringLiteral("OpenAI"));
    case Provider::grok:
        // xAI's keys have no prefix to check: only that one was entered.
        return !SendableKey::from(key) ? Check{false, QStringLiteral("❌ Grok API key is empty")}
                             : Check{true, QStringLiteral("✅ A Grok API key is entered.") + onlyForm.arg(QStringLiteral("xAI"))};
    }
    return {};
}

CliToolsModel::Check CliToolsModel::claudeCodeCheck(bool found)
{
    if (found)
        return {true, QStringLiteral("✅ Claude Code CLI is installed and available")};
    return {false, QStringLiteral("❌ Claude Code CLI not found. Please install claude-code CLI tool.")};
}

void CliToolsModel::loadKeys()
{
    queueLoad();
    Q_EMIT changed();
}

void CliToolsModel::setKey(Provider provider, const QString &key)
{
    Slot &s = slot(provider);
    s.typed = true;
    if (s.text == key)
        return;
    s.text = key;
    s.refusal.clear();
    // A blank is no key: the field's text is not written, and the stored key stays.
    if (const QString why = SendableKey::whyUnusable(key); !why.isEmpty()) {
        // A write still waiting would store a text the field no longer shows.
        s.pending.reset();
        const bool keyStored = SendableKey::from(s.stored).has_value();
        if (keyStored || !key.isEmpty())
            s.refusal = QStringLiteral("Not stored: this is no usable key (%1). %2")
                            .arg(why, keyStored ? QStringLiteral("The key stored before is kept; Remove Key removes it.")
                                                : QStringLiteral("No key is stored."));
        Q_EMIT changed();
        return;
    }
    // A write already waiting takes the newer text instead.
    const bool waiting = s.pending.has_value();
    s.pending = key;
    if (!waiting)
        queueWrite(provider);
    Q_EMIT changed();
}

bool CliToolsModel::canRemove(Provider provider) const
{
    const Slot &s = slot(provider);
    return SendableKey::from(s.stored).has_value() || (s.pending && SendableKey::from(*s.pending));
}

void CliToolsModel::removeKey(Provider provider)
{
    if (!canRemove(provider))
        return;
    Slot &s = slot(provider);
    s.typed = true;
    s.text.clear();
    s.refusal.clear();
    const bool waiting = s.pending.has_value();
    s.pending = QString();
    if (!waiting)
        queueWrite(provider);
    Q_EMIT changed();
}

bool CliToolsModel::isBusy() const
{
    return m_store.isBusy();
}

CliToolsModel::StoreResult CliToolsModel::write(UnifiedKeychainManager &keys, Provider provider, const QString &key)
{
    const QString account = info(provider).account();
    const std::optional<SendableKey> sendable = SendableKey::from(key);
    const KeychainResult<Done> done = sendable ? keys.saveAPIKey(sendable->text(), account) : keys.deleteAPIKey(account);
    StoreResult result{provider, false, key, std::nullopt};
    if (!done)
        result.error = (!sendable ? QStringLiteral("Could not remove the %1 key: ")
                                      : QStringLiteral("Could not store the %1 key: "))
                           .arg(info(provider).name)
                       + done.error().description();
    return result;
}

void CliToolsModel::queueLoad()
{
    if (std::exchange(m_loadRequested, true))
        return;
    const auto keys = m_deps.keys.held();
    m_store.runWhenDue(
        [this, keys]() -> std::function<Batch()> {
            m_loadRequested = false;
            m_loading = true;
            return [keys] {
                Batch batch;
                // Each key on its own: one unreadable item does not hide the others.
                for (const ProviderInfo &p : providers()) {
                    const KeychainResult<std::optional<QString>> loaded = keys->loadAPIKey(p.account());
                    StoreResult result{p.provider, true, {}, std::nullopt};
                    if (loaded)
                        result.value = loaded.value().value_or(QString()); // no item: no key yet
                    else
                        result.error = QStringLiteral("Could not read the stored %1 key: ").arg(p.name)
                                       + loaded.error().description();
                    batch.append(result);
                }
                return batch;
            };
        },
        [this](const Batch &batch) {
            apply(batch);
            Q_EMIT changed();
        });
}

void CliToolsModel::queueWrite(Provider provider)
{
    const auto keys = m_deps.keys.held();
    m_store.runWhenDue(
        [this, keys, provider]() -> std::function<Batch()> {
            Slot &s = slot(provider);
            // The text it was queued for was taken back (a blank typed over it).
            if (!s.pending)
                return {};
            const QString key = *std::exchange(s.pending, std::nullopt);
            // Typed back to what is stored: nothing to write.
            if (s.stored == key) {
                Q_EMIT changed();
                return {};
            }
            return [keys, provider, key] { return Batch{write(*keys, provider, key)}; };
        },
        [this](const Batch &batch) {
            apply(batch);
            Q_EMIT changed();
        });
}

void CliToolsModel::apply(const Batch &batch)
{
    for (const StoreResult &result : batch) {
        Slot &s = slot(result.provider);
        // Every window's toolbar, console and terminal go by the key presence: tell it at once.
        if (m_deps.keyState && (result.isLoad || !result.error)) {
            const QString account = info(result.provider).account();
            if (result.isLoad && result.error)
                m_deps.keyState->recordRead(account, APIKeyState::Presence::unreadable, *result.error);
            else
                m_deps.keyState->recordStored(account, result.value);
        }
        if (result.isLoad) {
            m_loading = false;
            if (result.error) {
                s.problem = *result.error;
                m_deps.logger.log(*result.error, LogLevel::warning, LogCategory::keychain);
                continue;
            }
            s.stored = result.value;
            if (!s.typed)
                s.text = result.value;
            continue;
        }
        if (result.error) {
            // The item was replaced in place or not at all: what was stored before still is.
            s.problem = *result.error;
            m_deps.logger.log(*result.error, LogLevel::error, LogCategory::keychain);
            continue;
        }
        s.stored = result.value;
        s.problem.clear();
    }
}

bool CliToolsModel::canTest(Provider provider) const
{
    const Slot &s = slot(provider);
    return !s.testing && !s.text.isEmpty();
}

void CliToolsModel::test(Provider provider)
{
    if (!canTest(provider))
        return;
    slot(provider).testing = true;
    Q_EMIT changed();
    if (testsConnection(provider)) {
        m_connection->start(slot(provider).text, anthropicTestModel());
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, provider] {
            Slot &s = slot(provider);
            const Check check = checkKey(provider, s.text);
            s.testing = false;
            Q_EMIT changed();
            Q_EMIT testFinished(check.message);
        },
        Qt::QueuedConnection);
}

void CliToolsModel::testClaudeCode()
{
    if (m_testingClaudeCode)
        return;
    m_testingClaudeCode = true;
    Q_EMIT changed();
    m_deps.clock.schedule(kClaudeCodeCheckDelayMs, this, [this] {
        Background::run(
            this, [searchPath = m_deps.searchPath()] { return findExecutable(QStringLiteral("claude-code"), searchPath); },
            [this](const QString &found) {
                m_testingClaudeCode = false;
                Q_EMIT changed();
                Q_EMIT testFinished(claudeCodeCheck(!found.isEmpty()).message);
            });
    });
}

#include "moc_CliToolsModel.cpp"
