#pragma once

#include <QObject>
#include <QString>

class APIKeyState;
class Preferences;

/// The window's AI tool: the chosen provider and the optimisation switch (preferences, so every
/// window follows a change made in any of them), and whether the provider's key is stored.
///
/// Whether a key is stored is the application's key presence's answer (APIKeyState), which
/// never blocks and says when a key appears or goes. Main thread only.
class AIProviderSettings : public QObject {
    Q_OBJECT
public:
    /// On the preferences and the application's key presence (both outlive this object).
    AIProviderSettings(Preferences &prefs, APIKeyState &keys, QObject *parent = nullptr);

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
    /// Why the chosen tool is not usable, as a disabled control's tooltip says it; "" when it is.
    QString configurationProblem() const;
    /// Reads the chosen provider's key again (the keyring may have changed behind our back).
    void refreshKeyPresence();

Q_SIGNALS:
    /// The provider, the optimisation switch or the key presence changed.
    void changed();

private:
    Preferences &m_prefs;
    APIKeyState &m_keys;
};
