#pragma once

#include "ExecutionLogEntry.h"
#include "ExecutionTransport.h"
#include "ExecutionWorkspace.h"
#include "FileBlock.h"

#include <Platform/Background.h>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Clock;

/// Carries out a spec file with a model in request rounds: it sends the spec with a fixed
/// system prompt, asks for a plan, keeps the conversation going, writes the file blocks of
/// every reply into the repository, and stops when a reply says the work is complete, after
/// `kMaxRounds` replies, on a failure, or after cancel(). Written files can be put back with
/// revert(). Used by the desktop sheet and by `zelto execute` alike.
///
/// Threading: a main-thread object. Requests go through the transport (asynchronous); the
/// spec is read and files are written and reverted on a worker, one step at a time, and every
/// change of state is published on the object's thread. The caller never waits.
class SpecExecutionEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRounds = 25;
    static constexpr qint64 kMaxTokens = 4000;
    /// Largest spec file read.
    static constexpr qint64 kSpecReadCap = 4 * 1024 * 1024;
    /// The most files, and bytes, one run writes. A reply that would take the run past either
    /// is refused whole before anything of it is written, and the run fails saying so.
    static constexpr int kMaxFiles = 500;
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;
    /// Other caps than kMaxFiles and kMaxBytes, for the runs that follow (tests reach them with
    /// a few small files).
    void setCaps(int maxFiles, qint64 maxBytes)
    {
        m_maxFiles = maxFiles;
        m_maxBytes = maxBytes;
    }

    /// How a run ended.
    struct Outcome {
        enum class Kind {
            completed,  ///< a reply declared completion
            roundLimit, ///< kMaxRounds replies without a completion phrase
            cancelled,  ///< cancel() was called
            failed,     ///< see `error` (an empty reply among them: the conversation cannot go on)
        };
        Kind kind = Kind::failed;
        QString error;
    };

    /// An engine sending through `transport` and stamping its log with `clock` (both not
    /// owned, must outlive the engine). `model` is asked anew for every round.
    SpecExecutionEngine(ExecutionTransport &transport, Clock &clock, std::function<QString()> model,
                        QObject *parent = nullptr);
    ~SpecExecutionEngine() override;

    /// Starts a run of the spec at `specPath` against the repository folder `repositoryRoot`.
    /// Ignored while a run or a revert is under way. Clears the counters, the log and the
    /// written files of the previous run; its progress text stays until the first round.
    void start(const QString &specPath, const QString &repositoryRoot);
    /// Stops the run: the request in flight is ended at once (the transport's cancel()) and the
    /// run ends cancelled before this returns; while a file is being written, the run ends
    /// cancelled once that write is in, and writes nothing more.
    void cancel();
    /// Puts back what the latest run wrote (see ExecutionWorkspace::revert: a file changed
    /// since the run is kept), on a worker; the log counts what was restored and kept, and
    /// revertFinished() follows. Ignored while a run or a revert is under way.
    void revert();

    bool isExecuting() const { return m_executing; }
    bool isReverting() const { return m_revert.isRunning(); }
    bool isCancelling() const { return m_cancelled && m_executing; }
    QString progress() const { return m_progress; }
    int roundTrips() const { return m_roundTrips; }
    qint64 inputTokens() const { return m_inputTokens; }
    qint64 outputTokens() const { return m_outputTokens; }
    /// Real locations of the files written in the latest run, in order of first write.
    QStringList modifiedFiles() const { return m_modifiedFiles; }
    /// Those of modifiedFiles() that nothing had the name of before the run wrote them: a
    /// revert removes them, where it gives the others their earlier bytes back.
    QSet<QString> createdFiles() const { return m_createdFiles; }
    QList<ExecutionLogEntry> executionLog() const { return m_log; }
    /// The conversation of the latest run, the opening request first.
    QList<ExecutionRequest::Message> conversation() const { return m_conversation; }

    /// The system prompt of a run in `repositoryRoot`.
    static QString systemPrompt(const QString &repositoryRoot);
    /// The opening request for `specText`.
    static QString openingRequest(const QString &specText);
    /// True when `reply` says the work is done ("task complete" or "implementation complete",
    /// any letter case, anywhere in the text).
    static bool declaresCompletion(const QString &reply);

Q_SIGNALS:
    /// Any of the published values changed.
    void changed();
    /// A log entry was added (also part of changed()).
    void logAppended(const ExecutionLogEntry &entry);
    /// A file was written (its absolute path).
    void fileWritten(const QString &path);
    /// The run ended; isExecuting() is already false.
    void finished(const SpecExecutionEngine::Outcome &outcome);
    /// A revert ended: what was restored, what was kept as it is, what could not be put back.
    void revertFinished(const ExecutionWorkspace::RevertReport &report);

private:
    void specRead(const Background::Task::Ticket &run, const QString &text, const QString &error);
    void sendRound();
    void replyArrived(const Background::Task::Ticket &run, const ExecutionReply &reply);
    void writeNextBlock(const Background::Task::Ticket &run);
    std::optional<QString> beyondCaps(const QList<FileBlock> &blocks) const;
    void blockDone(const Background::Task::Ticket &run, const FileBlock &block,
                   const ExecutionWorkspace::WriteOutcome &outcome);
    void afterBlocks();
    void finish(Outcome::Kind kind, const QString &error = QString());
    void addLog(const QString &message, ExecutionLogEntry::LogType type,
                std::optional<QString> details = std::nullopt);
    void setProgress(const QString &progress);

    ExecutionTransport &m_transport;
    Clock &m_clock;
    std::function<QString()> m_model;
    std::shared_ptr<ExecutionWorkspace> m_workspace;
    Background::Task m_runs{this}; ///< which run a late callback belongs to
    bool m_executing = false;
    Background::Task m_revert{this}; ///< the revert of the last run's files; one at a time
    bool m_cancelled = false;
    bool m_awaitingReply = false; ///< a request is in flight
    bool m_writing = false;       ///< a file block is being written on a worker
    QString m_progress;
    int m_roundTrips = 0;
    qint64 m_inputTokens = 0;
    qint64 m_outputTokens = 0;
    QStringList m_modifiedFiles;
    QSet<QString> m_createdFiles;
    QSet<QString> m_writtenPaths; ///< the paths of written blocks, as the replies spelled them
    qint64 m_bytesWritten = 0;
    int m_maxFiles = kMaxFiles;
    qint64 m_maxBytes = kMaxBytes;
    QList<ExecutionLogEntry> m_log;
    QString m_system;
    QString m_specPath;
    QList<ExecutionRequest::Message> m_conversation;
    QList<FileBlock> m_pendingBlocks;
    QString m_lastReply;
};

Q_DECLARE_METATYPE(SpecExecutionEngine::Outcome)
Q_DECLARE_METATYPE(ExecutionWorkspace::RevertReport)
