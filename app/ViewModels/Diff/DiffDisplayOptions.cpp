/*
 * Answers the diff view's questions about display settings and the AI client. The two settings are
 * read from the preferences at each call, and a change of either key is passed on as a signal
 * without a value, so listeners ask the getter again. Everything about the client goes through
 * client(), which also starts following it.
 */
#include "DiffDisplayOptions.h"

#include "Services/AnthropicClient.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"

namespace {
const QString kEnhancedKey = QStringLiteral("useEnhancedSideBySide");
const QString kAIKey = QStringLiteral("enableAIFeatures");
} // namespace

DiffDisplayOptions::DiffDisplayOptions(Preferences &prefs, ClientSource client, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_client(std::move(client))
{
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == kEnhancedKey)
            Q_EMIT enhancedSideBySideChanged();
        else if (key == kAIKey)
            Q_EMIT aiFeaturesChanged();
    });
}

bool DiffDisplayOptions::enhancedSideBySide() const { return PreferenceDefaults::boolean(m_prefs, kEnhancedKey); }

bool DiffDisplayOptions::aiFeatures() const { return PreferenceDefaults::boolean(m_prefs, kAIKey); }

AnthropicClient &DiffDisplayOptions::client()
{
    AnthropicClient &client = m_client();
    // Connected on the first call only: without the flag each call would add two more connections,
    // and one change of the client would emit aiAuthenticationChanged several times.
    if (!m_followingClient) {
        m_followingClient = true;
        connect(&client, &AnthropicClient::isAuthenticatedChanged, this, &DiffDisplayOptions::aiAuthenticationChanged);
        connect(&client, &AnthropicClient::keyStateChanged, this, &DiffDisplayOptions::aiAuthenticationChanged);
    }
    return client;
}

bool DiffDisplayOptions::aiAuthenticated() { return client().isAuthenticated(); }

QString DiffDisplayOptions::aiKeyUnreadable() { return client().keyUnreadableReason(); }

DiffSummaryModel::Backend DiffDisplayOptions::summaryBackend() { return DiffSummaryModel::clientBackend(client()); }

#include "moc_DiffDisplayOptions.cpp"
