/*
 * Joins two sources, the preferences and the key presence, into one view of the chosen AI tool.
 * Nothing is cached: each getter reads the source again, and the setters only write preferences.
 * The changed() signal therefore comes from the sources' own signals, filtered to what concerns
 * this object, whichever window made the change.
 */
#include "AIProviderSettings.h"

#include "ToolbarPresenter.h"

#include <Services/APIKeyState.h>
#include <Services/Preferences.h>

namespace {
const QString kProviderKey = QStringLiteral("selectedGPTProvider");
const QString kOptimisationKey = QStringLiteral("useVurorOdodo");
} // namespace

AIProviderSettings::AIProviderSettings(Preferences &prefs, APIKeyState &keys, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_keys(keys)
{
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == kProviderKey || key == kOptimisationKey)
            Q_EMIT changed();
    });
    connect(&m_keys, &APIKeyState::changed, this, [this](const QString &account) {
        // The provider is looked up when the signal arrives, so a switch of provider needs no
        // reconnecting.
        for (const ToolbarPresenter::KeySource &source : ToolbarPresenter::keySourcesFor(selectedProvider())) {
            if (source.account == account) {
                Q_EMIT changed();
                // One signal is enough, even if several sources name the same account.
                return;
            }
        }
    });
}

QString AIProviderSettings::providerKey() { return kProviderKey; }

QString AIProviderSettings::storedProvider(const Preferences &prefs)
{
    return prefs.stringValue(kProviderKey, QStringLiteral("claude-code"));
}

QString AIProviderSettings::selectedProvider() const
{
    return storedProvider(m_prefs);
}

void AIProviderSettings::setSelectedProvider(const QString &provider) { m_prefs.setValue(kProviderKey, provider); }

bool AIProviderSettings::useVurorOdodo() const { return m_prefs.boolValue(kOptimisationKey, false); }

void AIProviderSettings::toggleVurorOdodo() { m_prefs.setValue(kOptimisationKey, !useVurorOdodo()); }

bool AIProviderSettings::hasConfiguration() const
{
    return ToolbarPresenter::hasGPTConfiguration(selectedProvider(),
                                                 [this](const QString &account) { return m_keys.has(account); });
}

QString AIProviderSettings::configurationProblem() const
{
    if (hasConfiguration())
        return {};
    // The flags gather over all of the provider's key sources, so one unknown or unreadable key is
    // enough to set its flag, and both can be set together for missingKeyHelp().
    bool checking = false;
    bool unreadable = false;
    for (const ToolbarPresenter::KeySource &source : ToolbarPresenter::keySourcesFor(selectedProvider())) {
        const APIKeyState::Presence presence = m_keys.presence(source.account);
        checking = checking || presence == APIKeyState::Presence::unknown;
        unreadable = unreadable || presence == APIKeyState::Presence::unreadable;
    }
    return ToolbarPresenter::missingKeyHelp(selectedProvider(), checking, unreadable);
}

void AIProviderSettings::refreshKeyPresence()
{
    // Every source is refreshed, as any of the accounts may have changed.
    for (const ToolbarPresenter::KeySource &source : ToolbarPresenter::keySourcesFor(selectedProvider()))
        m_keys.refresh(source.account);
}

#include "moc_AIProviderSettings.cpp"
