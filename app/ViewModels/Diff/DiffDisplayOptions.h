#pragma once

#include "ViewModels/Diff/DiffSummaryModel.h"

#include <QObject>
#include <functional>

class AnthropicClient;
class Preferences;

/// What the diff view shows that the settings and the user decide: the enhanced or the minimal
/// side-by-side view and whether the AI summary bar is offered (the preferences, followed as
/// they change), and the display mode the user chose last. One per window, shared by every diff
/// it shows.
class DiffDisplayOptions : public QObject {
    Q_OBJECT
public:
    /// The summary's client, made on first call (so nothing wakes the key store before AI
    /// features are switched on).
    using ClientSource = std::function<AnthropicClient &()>;

    DiffDisplayOptions(Preferences &prefs, ClientSource client, QObject *parent = nullptr);

    bool enhancedSideBySide() const;
    bool aiFeatures() const;
    /// The "View Mode" chosen last in this window (side by side, until the user picks
    /// "Unified"): every diff opened afterwards starts in it. Held for the window's life only.
    bool sideBySide() const { return m_sideBySide; }
    void setSideBySide(bool sideBySide) { m_sideBySide = sideBySide; }
    /// Whether the summary's client holds a key. Wakes the client: ask only while aiFeatures()
    /// holds. From then on, aiAuthenticationChanged follows the client.
    bool aiAuthenticated();
    /// Why the summary's client has no key because the keyring could not give it; empty when it
    /// has one or none is stored. Wakes the client, as aiAuthenticated().
    QString aiKeyUnreadable();
    /// The summary's requests on the client; only asked for while aiFeatures() holds.
    DiffSummaryModel::Backend summaryBackend();

Q_SIGNALS:
    void enhancedSideBySideChanged();
    void aiFeaturesChanged();
    void aiAuthenticationChanged();

private:
    Preferences &m_prefs;
    AnthropicClient &client();

    ClientSource m_client;
    bool m_followingClient = false;
    bool m_sideBySide = true;
};
