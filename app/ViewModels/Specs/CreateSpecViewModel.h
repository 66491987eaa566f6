#pragma once

#include <Models/SpecCatalogue.h>

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class APIKeyState;
class AnthropicClient;
class Clock;
class DictationBackend;
class Logger;
class Prompter;
class NetworkActivityTracker;
class Preferences;
class SpecDialogDictation;

/// What the create-spec dialog decides: the name, focus and template of a new spec, whether its
/// focus is first expanded by the Messages API, and the dictation into the focus.
///
/// The dialog writes no file: Create hands name, focus, template key and whether the focus was
/// expanded to `onCreateSpec`, at most once, and then closes the dialog through `onClose`. The
/// expansion is one request through the application's client, which answers on the event loop,
/// so the dialog keeps drawing while it waits; the activity indicator shows it. When it fails,
/// the dialog says so, and the spec is created from the focus as typed. Main thread.
class CreateSpecViewModel : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString repositoryPath; ///< "" when no repository is open
        std::function<void(const QString &name, const QString &focus, const QString &templateKey, bool isAIEnhanced)>
            onCreateSpec;
        std::function<void()> onClose;
        /// Whether the key the client sends with is stored (null: the toggle starts off).
        APIKeyState *keyState = nullptr;
        AnthropicClient *client = nullptr; ///< null: an expansion fails at once
        const Preferences *preferences = nullptr;
        Clock *clock = nullptr;
        NetworkActivityTracker *tracker = nullptr; ///< may be null
        DictationBackend *dictation = nullptr;
        Logger *logger = nullptr;
        /// Asks before Cancel throws away a typed name or focus (null: closes without asking).
        Prompter *prompter = nullptr;
    };

    static constexpr int plainDelayMs = 500;
    static constexpr int savingDelayMs = 500;
    static constexpr int fallbackDelayMs = 1000;
    static constexpr qint64 enhancementMaxTokens = 1000;

    explicit CreateSpecViewModel(Setup setup, QObject *parent = nullptr);
    ~CreateSpecViewModel() override;

    /// Runs when the dialog is shown: dictation availability, then the key check in the background.
    void appeared();

    QString repositoryPath() const { return m_setup.repositoryPath; }
    QString specName() const { return m_specName; }
    void setSpecName(const QString &name);
    QString focus() const { return m_focus; }
    void setFocus(const QString &focus);

    /// Index into the catalogue of the category whose templates show; nullopt shows the categories.
    std::optional<int> selectedCategory() const { return m_category; }
    void selectCategory(int index);
    /// Back to the categories; the chosen template stays chosen.
    void backToCategories();
    std::optional<QString> selectedTemplate() const { return m_template; }
    void selectTemplate(const QString &key);
    /// The key Create passes: the chosen template's, else the default one.
    QString templateKey() const;

    bool aiEnhance() const { return m_aiEnhance; }
    void setAIEnhance(bool on);

    bool canCreate() const;
    bool isCreatingSpec() const { return m_isCreating; }
    QString creationProgress() const { return m_progress; }
    /// Why the expansion failed, while the dialog says it goes on without it; else "".
    QString creationDetail() const { return m_detail; }
    /// While the focus is being expanded by AI: cancel() ends that request at once.
    bool canCancelCreation() const { return m_enhancing; }
    /// How the last creation that did not finish ended ("AI enhancement cancelled: ..."); else "".
    QString creationOutcome() const { return m_outcome; }
    void create();

    /// Cancel (and Escape): while the focus is being expanded, ends that request at once and
    /// keeps the dialog open with what was typed; else stops dictation while it runs; else
    /// closes, after asking when a name or a focus was typed (Keep Editing, the default, keeps
    /// the dialog open).
    void cancel();
    /// The header's close button: closes at once.
    void close();

    /// Dictation into the focus.
    SpecDialogDictation &dictation() const { return *m_dictation; }

    /// The prompt sent to expand the focus.
    static QString enhancementPrompt(const QString &name, const QString &focus, const QString &templateKey);

Q_SIGNALS:
    void changed();

private:
    void enhance(const QString &name, const QString &focus, const QString &key);
    void finish(const QString &name, const QString &focus, const QString &key, bool enhanced);
    void setProgress(const QString &text);

    Setup m_setup;
    SpecDialogDictation *m_dictation;
    QString m_specName;
    QString m_focus;
    std::optional<int> m_category;
    std::optional<QString> m_template;
    bool m_aiEnhance = false;
    bool m_userSetEnhance = false;
    bool m_isCreating = false;
    bool m_enhancing = false; ///< the expansion's request is in flight
    QUuid m_enhanceOperation;
    QString m_outcome;
    bool m_finished = false;
    QString m_progress = QStringLiteral("Preparing...");
    QString m_detail;
};
