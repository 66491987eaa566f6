#pragma once

#include <QObject>
#include <functional>

class AnthropicClient;
class Preferences;

/// What the diff view shows that the settings decide: the enhanced or the minimal side-by-side
/// view, and whether the AI summary bar is offered. Follows the preferences as they change.
class DiffDisplayOptions : public QObject {
    Q_OBJECT
public:
    /// The summary's client, made on first call (so nothing wakes the key store before AI
    /// features are switched on).
    using ClientSource = std::function<AnthropicClient &()>;

    DiffDisplayOptions(Preferences &prefs, ClientSource client, QObject *parent = nullptr);

    bool enhancedSideBySide() const;
    bool aiFeatures() const;
    /// The summary's client; only asked for while aiFeatures() holds.
    AnthropicClient &anthropicClient() const { return m_client(); }

Q_SIGNALS:
    void enhancedSideBySideChanged();
    void aiFeaturesChanged();

private:
    Preferences &m_prefs;
    ClientSource m_client;
};
