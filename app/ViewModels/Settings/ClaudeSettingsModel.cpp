#include "ClaudeSettingsModel.h"

#include "Services/KeychainService.h"
#include <Security/UnifiedKeychainManager.h>

#include "WindowManagement/WindowState.h"
#include "Services/AnthropicClient.h"
#include "Services/ApiKeyConnectionTest.h"
#include "Services/Logger.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/Preferences.h"
#include "Services/TokenUsageTracker.h"


#include <QPointer>
#include <Security/SendableKey.h>

namespace {

const QString kNotConfirmed = QStringLiteral("API Key Save Not Confirmed");

} // namespace

ClaudeSettingsModel::ClaudeSettingsModel(Dependencies deps, QObject *parent)
    : QObject(parent), m_deps(deps)
{
    // The test goes where the application's own requests go.
    QString root = m_deps.client.baseURL();
    if (root.endsWith(QLatin1String("/v1")))
        root.chop(3);
    m_test = new ApiKeyConnectionTest(deps.prefs, deps.usage, deps.activity, deps.logger, m_deps.client.clock(), root,
                                      this);
    connect(m_test, &ApiKeyConnectionTest::finished, this, [this](bool, const QString &message) {
        Q_EMIT changed();
        Q_EMIT alert(QStringLiteral("API Connection Test"), message);
    });
    connect(&m_deps.usage, &TokenUsageTracker::monthlyUsageChanged, this, &ClaudeSettingsModel::changed);
    connect(&m_deps.window, &WindowState::settingsChanged, this, &ClaudeSettingsModel::changed);
}

ClaudeSettingsModel::~ClaudeSettingsModel() = default;

const QList<ClaudeSettingsModel::ModelChoice> &ClaudeSettingsModel::modelChoices()
{
    static const QList<ModelChoice> choices{{QStringLiteral("Claude 3 Haiku"), QStringLiteral("claude-3-haiku-20240307")},
                                            {QStringLiteral("Claude 3.5 Sonnet"), QStringLiteral("claude-3-5-sonnet-20241022")},
                                            {QStringLiteral("Claude 3 Opus"), QStringLiteral("claude-3-opus-20240229")}};
    return choices;
}

void ClaudeSettingsModel::loadKey()
{
    // A key typed while the store was being read wins over what the store said.
    // The client reads it, so the key it sends, the one shown here and the key presence the
    // toolbar asks agree.
    const Background::Task::Ticket ticket = m_load.renew();
    m_deps.client.loadStoredKey(this, [this, ticket](const QString &stored) {
        if (!ticket.isCurrent())
            return;
        m_saved = stored;
        m_draft = m_saved;
        const QString failure = m_deps.client.lastKeyReadProblem();
        if (failure.isEmpty())
            m_problem.clear();
        else if (stored.isEmpty())
            m_problem = QStringLiteral("The key could not be read from the keyring: ") + failure;
        else
            m_problem = QStringLiteral("The keyring could not be read just now (%1); the key shown is the one read "
                                       "from it earlier.")
                            .arg(failure);
        Q_EMIT keyLoaded();
        Q_EMIT changed();
    });
}

void ClaudeSettingsModel::setDraftKey(const QString &key)
{
    m_load.cancel();
    if (m_draft == key)
        return;
    m_draft = key;
    m_refusal.clear();
    Q_EMIT changed();
}

QString ClaudeSettingsModel::draftRefusal() const
{
    const QString why = SendableKey::whyUnusable(m_draft);
    if (why.isEmpty())
        return {};
    return QStringLiteral("Not saved: this is no usable key (%1). %2")
        .arg(why, SendableKey::from(m_saved) ? QStringLiteral("The stored key is kept.")
                                             : QStringLiteral("No key is stored."));
}

void ClaudeSettingsModel::save()
{
    if (!canSave())
        return;
    // A blank is no key: saving it must not turn into removing the key that is stored.
    if (const QString refused = draftRefusal(); !refused.isEmpty()) {
        m_refusal = refused;
        Q_EMIT changed();
        return;
    }
    store(SendableKey::from(m_draft));
}

bool ClaudeSettingsModel::canRemove() const { return SendableKey::from(m_saved).has_value() && !m_saving; }

void ClaudeSettingsModel::removeKey()
{
    if (!canRemove())
        return;
    store(std::nullopt);
}

void ClaudeSettingsModel::store(const std::optional<SendableKey> &key)
{
    m_refusal.clear();
    m_saving = true;
    const quint64 save = ++m_saves;
    Q_EMIT changed();
    // The client stores the key itself (or removes it when empty) and holds it from then on.
    QPointer<ClaudeSettingsModel> self(this);
    m_deps.client.setAPIKeyInBackground(key, [self, key, save, before = m_saved](const KeychainResult<Done> &stored) {
        if (!self)
            return;
        self->m_saving = false;
        if (!stored && stored.error().unanswered) {
            // The keyring may still carry the save out when it answers: what it did is read
            // back, not assumed from the wait having ended.
            Q_EMIT self->changed();
            Q_EMIT self->alert(kNotConfirmed,
                               QStringLiteral("%1 The save may still go through when the keyring answers: "
                                              "ZeltoWorks reads the key back and says what happened.")
                                   .arg(stored.error().description()));
            self->confirmSave(key, save);
            return;
        }
        if (!stored) {
            Q_EMIT self->changed();
            Q_EMIT self->alert(QStringLiteral("API Key Not Saved"),
                               QStringLiteral("Failed to save API key: ") + stored.error().description());
            return;
        }
        self->m_saved = key ? key->text() : QString();
        // A removal empties the field too when it showed the key that is now gone.
        if (!key && self->m_draft == before)
            self->m_draft.clear();
        self->m_storedSave = save;
        self->m_problem.clear();
        self->m_deps.logger.log(key ? QStringLiteral("Anthropic API key saved")
                                                                          : QStringLiteral("Anthropic API key removed"),
                                LogLevel::info, LogCategory::keychain);
        Q_EMIT self->changed();
        if (self)
            Q_EMIT self->stored(key ? QStringLiteral("Anthropic API key saved") : QStringLiteral("Anthropic API key removed"));
    });
}

void ClaudeSettingsModel::confirmSave(const std::optional<SendableKey> &key, quint64 save)
{
    struct Verdict {
        std::optional<bool> landed; ///< nullopt: still not known
        QString reason;
    };
    const auto keychain = m_deps.keychain.held();
    QPointer<ClaudeSettingsModel> self(this);
    Background::run(
        this,
        [keychain, key] {
            const bool keep = key.has_value();
            // Each read waits for the keyring as long as a save does; a keyring that still does
            // not answer is asked a few more times before the outcome is called unknown.
            for (int attempt = 0; attempt < kConfirmAttempts; ++attempt) {
                const KeychainService::Result<QString> read = KeychainService(*keychain).loadAPIKey();
                if (read)
                    return Verdict{keep && read.value() == key->text(), {}};
                if (read.error().kind == KeychainService::Error::Kind::itemNotFound)
                    return Verdict{!keep, {}};
                if (!read.error().store.unanswered)
                    return Verdict{std::nullopt, read.error().description()};
            }
            return Verdict{std::nullopt, QStringLiteral("The keyring still does not answer.")};
        },
        [self, key, save](const Verdict &verdict) {
            if (!self)
                return;
            // A later save the keyring took holds the key the user chose last; judging this one
            // by it would call a save that went through a failure.
            if (self->m_storedSave > save)
                return;
            const bool keep = key.has_value();
            if (!verdict.landed) {
                self->m_deps.logger.log(QStringLiteral("Whether the Anthropic API key was saved is not known: ")
                                            + verdict.reason,
                                        LogLevel::warning, LogCategory::keychain);
                Q_EMIT self->alert(kNotConfirmed,
                                   QStringLiteral("Whether the key was %1 could not be checked: %2 Open the settings "
                                                  "again later to see what the keyring holds.")
                                       .arg(keep ? QStringLiteral("saved") : QStringLiteral("removed"), verdict.reason));
                return;
            }
            if (!*verdict.landed) {
                Q_EMIT self->alert(QStringLiteral("API Key Not Saved"),
                                   QStringLiteral("The keyring answered late, and it does not hold the key: it was "
                                                  "not %1. Save again to try once more.")
                                       .arg(keep ? QStringLiteral("saved") : QStringLiteral("removed")));
                return;
            }
            self->m_deps.logger.log(keep ? QStringLiteral("Anthropic API key saved (the keyring answered late)")
                                         : QStringLiteral("Anthropic API key removed (the keyring answered late)"),
                                    LogLevel::info, LogCategory::keychain);
            Q_EMIT self->alert(keep ? QStringLiteral("API Key Saved") : QStringLiteral("API Key Removed"),
                               QStringLiteral("The keyring answered late, and the key was %1 after all.")
                                   .arg(keep ? QStringLiteral("saved") : QStringLiteral("removed")));
            // The client, the tab and the toolbar take what the keyring now holds.
            self->loadKey();
        });
}

bool ClaudeSettingsModel::canTest() const { return !m_draft.isEmpty() && !m_test->isRunning(); }

bool ClaudeSettingsModel::isTesting() const { return m_test->isRunning(); }

void ClaudeSettingsModel::test()
{
    if (!canTest())
        return;
    m_test->start(m_draft, model());
    Q_EMIT changed();
}

QString ClaudeSettingsModel::model() const { return m_deps.window.claudeModel(); }

void ClaudeSettingsModel::setModel(const QString &identifier)
{
    if (identifier == model())
        return;
    m_deps.window.setClaudeModel(identifier);
    // The AI features read the application-wide model at each call; without this the picker
    // would only steer the key test and the cost line, which is not what a user choosing a model means.
    m_deps.prefs.setValue(QStringLiteral("claudeModel"), identifier);
    m_deps.logger.log(QStringLiteral("Claude model changed to: ") + model(), LogLevel::info, LogCategory::ui);
}

QString ClaudeSettingsModel::usageText() const { return m_deps.usage.getFormattedMonthlyUsage(); }

QString ClaudeSettingsModel::costText() const
{
    return QStringLiteral("Est. cost: ") + m_deps.usage.getEstimatedCost(model());
}

#include "moc_ClaudeSettingsModel.cpp"
