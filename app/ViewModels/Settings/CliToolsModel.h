#pragma once

#include "Extensions/NamedColor.h"

#include <Platform/Background.h>

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

enum class APIKeyType;
class APIKeyState;
class ApiKeyConnectionTest;
class Clock;
class Logger;
class UnifiedKeychainManager;

/// The command-line tools of the settings sheet: the keys the tools use for the three API
/// providers, the check of each key's form, and whether Claude Code can be found.
///
/// A key is stored as it is typed, replacing the stored item in place, so a failed write keeps
/// the previous key; a text that is no key (empty, blank, a line break inside) is not written,
/// and the stored key stays until removeKey(), the one way a key is removed; the failure stays on keyProblem() until a later write succeeds. The key
/// store may block while its unlock prompt is open, so every read and write runs on a worker,
/// one at a time and in the order asked; while one runs, further keystrokes of a field collapse
/// into one write of its latest text. Writes still waiting when the model is destroyed are
/// carried out all the same, after the one under way.
/// Keys never leave this class except through key() (for the password field) and the store.
class CliToolsModel : public QObject {
    Q_OBJECT
public:
    enum class Provider { anthropic, openAI, grok };

    struct ProviderInfo {
        Provider provider;
        APIKeyType keyType;
        QString name;          ///< "OpenAI", as messages name it
        QString title;         ///< the group's title
        QString symbol;        ///< header image
        NamedColor tint;       ///< header image colour
        QString keyTooltip;
        QString parametersKey; ///< preference holding the provider's extra parameters
        QString modelCaption;

        /// The keyring account of the provider's key.
        QString account() const;
    };
    /// The three providers in the order the tab shows them.
    static const QList<ProviderInfo> &providers();
    static const ProviderInfo &info(Provider provider);

    struct Dependencies {
        UnifiedKeychainManager &keys; ///< the application store
        Logger &logger;
        Clock &clock;
        /// The folders searched for command-line tools, in PATH form ("/usr/bin:/bin").
        std::function<QString()> searchPath = [] { return qEnvironmentVariable("PATH"); };
        /// Makes the test that sends the Anthropic key to the configured Messages endpoint, owned
        /// by `parent`. Without it the Anthropic key's form is checked, like the other two.
        std::function<ApiKeyConnectionTest *(QObject *parent)> makeConnectionTest;
        /// The application's key presence, told what the tab reads and stores (null: nobody is).
        APIKeyState *keyState = nullptr;
    };

    explicit CliToolsModel(Dependencies deps, QObject *parent = nullptr);
    ~CliToolsModel() override;

    /// The first absolute folder of `searchPath` holding a regular file called `name` that this
    /// user may execute (a link to one counts), as `which` finds it; empty when there is none.
    /// Relative and empty entries are skipped: they would depend on the program's working folder.
    static QString findExecutable(const QString &name, const QString &searchPath);

    struct Check {
        bool passed = false;
        QString message;
    };
    /// Whether `key` has the form of `provider`'s keys; nothing is sent anywhere, and the
    /// message says so. The key is taken exactly as typed: a leading blank fails.
    static Check checkKey(Provider provider, const QString &key);
    /// The model the Anthropic connection test asks (the one the provider's caption names).
    static QString anthropicTestModel() { return QStringLiteral("claude-3-haiku-20240307"); }

    /// True when test() sends the key to the provider; false when it checks only its form.
    bool testsConnection(Provider provider) const;
    /// The test button's label: "Test Connection", or "Check Key Format" when nothing is sent.
    QString testTitle(Provider provider) const;
    /// The test button's tooltip: what the test looks at, and where it sends the key if anywhere.
    QString testTooltip(Provider provider) const;
    static Check claudeCodeCheck(bool found);

    /// Reads the three stored keys; a field typed into meanwhile keeps what was typed.
    void loadKeys();
    /// True until the keys asked for by loadKeys() have been read (or failed to be).
    bool isLoading() const { return m_loadRequested || m_loading; }

    QString key(Provider provider) const { return slot(provider).text; }
    /// Takes the field's new text and stores it; a text that is no usable key is kept in the
    /// field only, and keyRefusal() says why it was not stored.
    void setKey(Provider provider, const QString &key);
    /// Why the field's text was not stored; empty when it was, or when there is nothing to say
    /// (an empty field and no key stored).
    QString keyRefusal(Provider provider) const { return slot(provider).refusal; }
    /// Whether a key is stored that removeKey() can remove.
    bool canRemove(Provider provider) const;
    /// Removes the stored key and empties the field: to be called only once the user said so.
    void removeKey(Provider provider);
    /// Why the last read or write of this key failed; empty once one succeeds.
    QString keyProblem(Provider provider) const { return slot(provider).problem; }
    /// True while a read or write of the key store is under way or waiting.
    bool isBusy() const;

    bool isTesting(Provider provider) const { return slot(provider).testing; }
    bool canTest(Provider provider) const;
    /// Tests the key as it is when the test runs: the Anthropic key with one small request to
    /// the configured endpoint (when a connection test was given), the others by their form,
    /// just after this returns. testFinished() follows.
    void test(Provider provider);

    bool isTestingClaudeCode() const { return m_testingClaudeCode; }
    /// Looks for "claude-code" on the search path after a second's pause, so the check is seen
    /// to happen; testFinished() follows.
    void testClaudeCode();

    static constexpr int kClaudeCodeCheckDelayMs = 1000;

Q_SIGNALS:
    void changed();
    /// The outcome of a test, for the "Connection Test" alert; the latest replaces any earlier one.
    void testFinished(const QString &message);

private:
    struct Slot {
        QString text;                  ///< what the field shows
        std::optional<QString> stored; ///< what the store is known to hold; nullopt when unknown
        std::optional<QString> pending; ///< text still to be written, by the write waiting in the queue
        QString problem;
        QString refusal;
        bool typed = false;
        bool testing = false;
    };
    /// The outcome of one key-store call, handed back from the worker.
    struct StoreResult {
        Provider provider;
        bool isLoad = false;
        QString value; ///< the key read or written
        std::optional<QString> error;
    };
    using Batch = QList<StoreResult>;

    Slot &slot(Provider provider) { return m_slots[static_cast<size_t>(provider)]; }
    const Slot &slot(Provider provider) const { return m_slots[static_cast<size_t>(provider)]; }
    static StoreResult write(UnifiedKeychainManager &keys, Provider provider, const QString &key);
    void queueLoad();
    void queueWrite(Provider provider);
    void apply(const Batch &batch);

    Dependencies m_deps;
    std::array<Slot, 3> m_slots;
    bool m_loadRequested = false; ///< a load waits in the queue
    bool m_loading = false;
    /// Key store calls, one at a time: a load, and each slot's pending text when its turn comes.
    Background::Queue m_store{this};
    bool m_testingClaudeCode = false;
    ApiKeyConnectionTest *m_connection = nullptr;
};
