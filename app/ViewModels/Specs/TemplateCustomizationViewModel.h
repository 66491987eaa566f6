#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class AnthropicClient;
class Clock;
class DictationBackend;
class Logger;
class NetworkActivityTracker;
class OwnWrites;
class Preferences;
class Prompter;
class SpecDialogDictation;

/// What the template customisation dialog decides: which templates are ticked, the change the
/// user asks for, and the Apply run.
///
/// Apply writes a new backup folder inside the repository (the request record and a copy of
/// the repository's customised templates), asks the Messages API for the changed templates, and
/// writes the templates the reply gives in full into the repository's custom templates folder,
/// where new specs take them from. A reply without whole templates changes nothing, and the
/// user is told so. File work runs on a worker thread, the request on the event loop; the
/// dialog is covered while a run lasts. Main thread.
class TemplateCustomizationViewModel : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QString repositoryPath; ///< "" when no repository is open: Apply is refused
        std::function<void()> onClose;
        AnthropicClient *client = nullptr;
        const Preferences *preferences = nullptr;
        Clock *clock = nullptr;
        NetworkActivityTracker *tracker = nullptr; ///< may be null
        DictationBackend *dictation = nullptr;
        Logger *logger = nullptr;
        Prompter *prompter = nullptr;
        OwnWrites *ownWrites = nullptr; ///< where the files it writes are noted; may be null
    };

    /// What a backup run wrote, or why it failed.
    struct Backup {
        QString folder;
        QString error;
    };

    static constexpr qint64 maxTokens = 2000;
    static constexpr int completeDelayMs = 1000;

    explicit TemplateCustomizationViewModel(Setup setup, QObject *parent = nullptr);
    ~TemplateCustomizationViewModel() override;

    QString repositoryPath() const { return m_setup.repositoryPath; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);

    const QSet<QString> &selectedCategories() const { return m_categories; }
    const QSet<QString> &selectedTemplates() const { return m_templates; }
    /// Ticking a category ticks its templates; unticking it unticks them.
    void setCategoryChecked(const QString &category, bool checked);
    void setTemplateChecked(const QString &key, bool checked);
    bool selectAll() const { return m_selectAll; }
    /// Ticks or unticks everything; single boxes do not move it back.
    void setSelectAll(bool on);

    bool canApply() const;
    /// Why Apply is unavailable for a reason other than the form ("" otherwise).
    QString refusal() const;
    bool isProcessing() const { return m_processing; }
    QString processingMessage() const { return m_message; }
    /// While the model's reply is awaited: cancel() ends that request at once.
    bool canCancelProcessing() const { return m_asking; }
    void apply();

    /// The folder the backups go to.
    QString backupsFolder() const;

    /// While the reply is awaited, ends that request at once, changes no template and says so
    /// (the backup already written stays); else stops dictation, else closes.
    void cancel();
    void close();
    /// Dictation into the request.
    SpecDialogDictation &dictation() const { return *m_dictation; }
    void appeared();

    /// The request record of a run at `now` (written in UTC).
    static QString requestRecord(const QDateTime &now, const QSet<QString> &templates, const QSet<QString> &categories,
                                 const QString &prompt);
    /// The prompt sent to the model: ticked categories in catalogue order, each with its ticked templates.
    static QString modelPrompt(const QString &request, const QSet<QString> &categories, const QSet<QString> &templates);
    /// The whole templates a reply gives, by key, for keys among `allowed`.
    static QMap<QString, QString> templatesInReply(const QString &reply, const QSet<QString> &allowed);
    /// Creates "backup-<stamp>" (or "-2", "-3", … when taken) under `backupsFolder` with the
    /// record and a copy of the custom templates, each file noted in `ownWrites` (none: not
    /// noted). Blocking: run off the UI thread.
    static Backup writeBackup(const QString &repositoryRoot, const QDateTime &now, const QString &record,
                              OwnWrites *ownWrites);
    /// Writes `templates` into the custom templates folder, each file noted in `ownWrites`
    /// (none: not noted); "" or the reason it failed.
    static QString writeTemplates(const QString &repositoryRoot, const QMap<QString, QString> &templates,
                                  OwnWrites *ownWrites);

Q_SIGNALS:
    void changed();

private:
    void ask(const QString &backupFolder);
    void applyReply(const QString &backupFolder, const QString &reply);
    void fail(const QString &description);
    void setMessage(const QString &message);

    Setup m_setup;
    SpecDialogDictation *m_dictation;
    QString m_prompt;
    QSet<QString> m_categories;
    QSet<QString> m_templates;
    bool m_selectAll = false;
    bool m_processing = false;
    bool m_asking = false; ///< the model's request is in flight
    QUuid m_askOperation;
    QString m_askBackup;
    QString m_message;
};
