#pragma once

#include <Execution/ExecutionLogEntry.h>

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class AnthropicClient;
class Preferences;
class Prompter;
class SpecExecutionEngine;

/// Everything the execution sheet shows and allows, over one engine run of one spec.
///
/// States: ready (nothing run yet, or the last run failed or was cancelled: it may start
/// again), running, and done (a run ended normally: completion, no content, or the round
/// limit). Whenever the latest run wrote files and no run or revert is under way, "Discard
/// Changes" is offered, also after a failure, so a failed run never strands its files.
class ExecutionSheetModel : public QObject {
    Q_OBJECT
public:
    /// A sheet over `engine` (not owned) for the spec at `specPath` in the repository at
    /// `repositoryRoot` (nullopt: none open). `client` (may be null: another transport that
    /// needs no key) says whether an API key is there. `refresh` is called after the run and
    /// after a revert, so the window's tree shows the files. `prompter` asks before Discard.
    ExecutionSheetModel(SpecExecutionEngine &engine, AnthropicClient *client, Preferences &preferences,
                        Prompter &prompter, QString specPath,
                        std::optional<QString> repositoryRoot, std::function<void()> refresh,
                        QObject *parent = nullptr);

    SpecExecutionEngine &engine() const;
    QString specName() const;

    bool isRunning() const;
    bool isDone() const { return m_done; }
    bool canStart() const;
    bool canClose() const;
    bool canCancel() const;
    bool canDiscard() const;
    /// Once the run is done, the trailing button keeps the written files and closes the sheet;
    /// titled "Close" when there is nothing to keep.
    bool canKeep() const;
    QString keepTitle() const;
    QString startTitle() const;
    QString cancelTitle() const;

    QString roundTripsText() const;
    bool roundLimitReached() const;
    QString tokenText() const;
    /// "$" and four decimals at the selected model's price; "$0.00" for a model without one.
    QString costText() const;
    QString progressText() const;
    /// The files the latest run wrote, relative to the repository, in order of first write.
    QStringList writtenFileNames() const;
    /// The name a written file is shown by: its path inside the repository. The repository's
    /// real location is looked up once, not for every file.
    QString writtenFileName(const QString &absolutePath) const;
    /// The run's log, oldest first; a new run starts it anew.
    QList<ExecutionLogEntry> executionLog() const;
    /// True while Discard puts the written files back.
    bool isReverting() const;
    /// The files the latest run wrote, as the engine names them, in order of first write.
    QStringList modifiedFiles() const;
    /// The footer's error line (empty: none).
    QString errorText() const { return m_error; }
    /// How the latest run ended, for the sheet's title: "Execution Completed", "Execution
    /// Stopped at Its Limit", "Execution Cancelled" or "Execution Failed"; "Execute with
    /// Anthropic" before any run ended and while one runs.
    QString titleText() const;
    /// The status line and announcement of the latest run's end: how it ended and how many
    /// files it wrote ("Execution stopped at its limit of 25 round trips; 1 file written");
    /// empty before any run ended and while one runs.
    QString endingText() const;
    /// The last run was cancelled (and not run again since).
    bool wasCancelled() const { return m_ending == Ending::cancelled; }

    void start();
    void cancel();
    /// Puts back what the run wrote, after a question that names every file it would remove
    /// and every file it would restore; any answer but Discard leaves them as they are.
    void discard();
    /// The question discard() asks (also what a test or the log reads).
    QString discardQuestion() const;

Q_SIGNALS:
    void changed();
    /// The sheet may close now (after Discard put every file back; when some were kept the
    /// sheet stays open and errorText() says which).
    void closeRequested();
    /// One more line of the run's log.
    void logAppended(const ExecutionLogEntry &entry);

private:
    bool isAuthenticated() const;

    SpecExecutionEngine &m_engine;
    AnthropicClient *m_anthropicClient;
    Preferences &m_preferences;
    Prompter &m_prompter;
    QString m_specPath;
    std::optional<QString> m_root;
    mutable std::optional<QString> m_realRoot;
    std::function<void()> m_refresh;
    bool m_done = false;
    QString m_error;
    enum class Ending { none, completed, stoppedAtLimit, cancelled, failed };
    Ending m_ending = Ending::none;
};
