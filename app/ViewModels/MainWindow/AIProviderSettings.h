#pragma once

#include "Platform/Background.h"

#include <QHash>
#include <QObject>
#include <functional>

class Preferences;

/// The window's AI tool: the chosen provider and the optimisation switch (preferences, so every
/// window follows a change made in any of them), and whether the provider's key is stored.
///
/// Key presence comes from a cache refreshed off the UI thread when the provider changes or when
/// asked (after the settings sheet, where keys are entered, closes): the key store may block
/// behind its unlock prompt. Main thread only.
class AIProviderSettings : public QObject {
    Q_OBJECT
public:
    /// Answers whether a non-empty key is stored under a key-store account. Called on a worker
    /// thread, never on the UI thread.
    using KeyLookup = std::function<bool(const QString &account)>;

    AIProviderSettings(Preferences &prefs, KeyLookup lookup, QObject *parent = nullptr);

    /// The preference that names the chosen provider; every window and panel reads this one.
    static QString providerKey();
    /// The chosen provider as stored, "claude-code" when none is.
    static QString storedProvider(const Preferences &prefs);

    QString selectedProvider() const;
    void setSelectedProvider(const QString &provider);
    bool useVurorOdodo() const;
    void toggleVurorOdodo();
    /// Whether the chosen tool is usable (a tool that needs a key has one stored).
    bool hasConfiguration() const;
    /// Reads again which key the chosen provider has.
    void refreshKeyPresence();
    /// Replaces the key lookup (tests) and reads again.
    void setKeyLookup(KeyLookup lookup);

Q_SIGNALS:
    /// The provider, the optimisation switch or the key presence changed.
    void changed();

private:
    void applyKeyPresence(const QHash<QString, bool> &presence);

    Preferences &m_prefs;
    KeyLookup m_keyLookup;
    QHash<QString, bool> m_keyPresence;
    Background::Task m_keyRead; ///< only the newest read is shown
};
