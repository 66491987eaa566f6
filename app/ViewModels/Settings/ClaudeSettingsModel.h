#pragma once

#include <optional>

#include "Platform/Background.h"

#include <QObject>
#include <QString>
#include <QList>
#include <functional>

class SendableKey;

class AnthropicClient;
class ApiKeyConnectionTest;
class Logger;
class NetworkActivityTracker;
class Preferences;
class TokenUsageTracker;
class UnifiedKeychainManager;
class WindowState;

/// The Claude AI settings of one window: the application's Anthropic key, a test of a typed
/// key, the window's model, and this month's usage.
///
/// A typed key is only a draft: testing it does not store it; save() does, replacing the
/// stored item and handing it to the application's client. The key store can block while its
/// unlock prompt is open, so every read and write of the stored key runs on a worker.
class ClaudeSettingsModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        Preferences &prefs;
        Logger &logger;
        UnifiedKeychainManager &keychain; ///< the application store, holding the key the client sends
        AnthropicClient &client;
        TokenUsageTracker &usage;
        NetworkActivityTracker &activity;
        WindowState &window;
    };
    struct ModelChoice {
        QString label;
        QString identifier;
    };

    explicit ClaudeSettingsModel(Dependencies deps, QObject *parent = nullptr);
    ~ClaudeSettingsModel() override;

    static const QList<ModelChoice> &modelChoices();
    static constexpr int kMinCacheHours = 1;
    static constexpr int kMaxCacheHours = 168;

    /// Reads the stored key; keyLoaded() follows (an empty text when none or unreadable).
    void loadKey();

    QString draftKey() const { return m_draft; }
    /// Why the key field may not show the stored key: the keyring's own failure of the last
    /// read, and whether the key shown is the one read before it; empty when the read answered.
    QString keyProblem() const { return m_problem; }
    void setDraftKey(const QString &key);
    /// True when the field differs from what is stored.
    bool hasUnsavedKey() const { return m_draft != m_saved; }
    /// Stores the draft and hands it to the client, off the UI thread; isSaving() until the
    /// store answers, alert() when it refused. A draft that is no usable key (empty, blank, a
    /// line break inside) is refused instead: nothing is stored or removed, and refusal() says why.
    void save();
    bool isSaving() const { return m_saving; }
    /// Whether Save does anything now: the field differs from what is stored, and no save runs.
    bool canSave() const { return hasUnsavedKey() && !m_saving; }
    /// Why the last save() of the draft was refused, for the field's message; empty once the
    /// draft changes or a save goes through.
    QString refusal() const { return m_refusal; }
    /// What a save() of the current draft would be refused with; empty when the draft is a key.
    QString draftRefusal() const;
    /// Whether a key is stored that removeKey() can remove, and no save or removal runs.
    bool canRemove() const;
    /// Removes the stored key and takes it from the client, as save() stores one: the one way
    /// the tab removes a key, to be called only once the user said so.
    void removeKey();

    bool canTest() const;
    bool isTesting() const;
    /// Tries the draft with the window's model.
    void test();

    QString model() const;
    void setModel(const QString &identifier);

    QString usageText() const;
    QString costText() const;

Q_SIGNALS:
    void changed();
    void keyLoaded();
    /// The store took a save or a removal: `said` is what a screen reader is told of it
    /// ("Anthropic API key saved"). Comes after the changed() that shows it.
    void stored(const QString &said);
    /// An alert to show: a test's outcome ("API Connection Test") or a save the keyring
    /// refused ("API Key Not Saved"), each titled as what it reports.
    void alert(const QString &title, const QString &message);

private:
    Dependencies m_deps;
    ApiKeyConnectionTest *m_test;
    QString m_draft;
    QString m_saved;
    QString m_problem;
    QString m_refusal;
    /// Stores `key` (none removes the stored key): save() and removeKey(). Judged usable once,
    /// in save(); from here on it travels as the key it was judged to be.
    void store(const std::optional<SendableKey> &key);
    /// Reads the key back after a save the keyring did not answer in time, and says what it did.
    void confirmSave(const std::optional<SendableKey> &key, quint64 save);
    /// Reads made, each waiting for the keyring, before the outcome is called unknown.
    static constexpr int kConfirmAttempts = 5;
    Background::Task m_load{this};
    bool m_saving = false;
    /// Counts saves; the last one the keyring took is kept, so a late word on an earlier save
    /// the user has since saved over says nothing.
    quint64 m_saves = 0;
    quint64 m_storedSave = 0;
};
