#include "AIProviderSettings.h"

#include "ToolbarPresenter.h"

#include <Services/Preferences.h>

#include <Platform/Background.h>

namespace {
const QString kProviderKey = QStringLiteral("selectedGPTProvider");
const QString kOptimisationKey = QStringLiteral("useVurorOdodo");
} // namespace

AIProviderSettings::AIProviderSettings(Preferences &prefs, KeyLookup lookup, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_keyLookup(std::move(lookup))
{
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == kProviderKey)
            refreshKeyPresence();
        if (key == kProviderKey || key == kOptimisationKey)
            Q_EMIT changed();
    });
    refreshKeyPresence();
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
                                                 [this](const QString &account) { return m_keyPresence.value(account); });
}

void AIProviderSettings::setKeyLookup(KeyLookup lookup)
{
    m_keyLookup = std::move(lookup);
    refreshKeyPresence();
}

void AIProviderSettings::refreshKeyPresence()
{
    const QString account = ToolbarPresenter::keyAccountFor(selectedProvider());
    if (account.isEmpty() || !m_keyLookup)
        return;
    // The key store may block (a locked keyring): read it on a worker, never while drawing.
    m_keyRead.run(
        this,
        [lookup = m_keyLookup, account] {
            QHash<QString, bool> presence;
            presence.insert(account, lookup(account));
            return presence;
        },
        [this](const QHash<QString, bool> &presence) { applyKeyPresence(presence); });
}

void AIProviderSettings::applyKeyPresence(const QHash<QString, bool> &presence)
{
    for (auto it = presence.begin(); it != presence.end(); ++it)
        m_keyPresence.insert(it.key(), it.value());
    Q_EMIT changed();
}
