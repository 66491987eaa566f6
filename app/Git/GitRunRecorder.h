#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

/// One git child as the runner started it.
struct GitRunRecord {
    QString workingDirectory;
    QStringList args;         ///< as git received them, with what the runner adds for a read
    bool userAction = false;
    /// The runner's own read of the repository's configuration before a run, not the caller's
    /// command; whether it happens depends on what the kept configuration still holds.
    bool configurationRead = false;
    QString allowedTransports; ///< GIT_ALLOW_PROTOCOL of the run: empty, git reaches no network
    bool optionalLocks = true; ///< false when the run had GIT_OPTIONAL_LOCKS=0
    QString gitDirectory;      ///< GIT_DIR of the run: the git folder it was held to; empty, git looked for one
    QString workTree;          ///< GIT_WORK_TREE of the run

    /// "git <args>", as gitCommandLine says it.
    QString commandLine() const;
};

class GitRunner;

/// Notes every git child one runner starts, in any thread, while it lives: what a test states
/// the exact commands of an operation with. One at a time on a runner, which must outlive it.
/// A run pays a look at the runner's recorder for it, once per child, never per byte of output.
class GitRunRecorder {
public:
    explicit GitRunRecorder(GitRunner &runner);
    ~GitRunRecorder();
    GitRunRecorder(const GitRunRecorder &) = delete;
    GitRunRecorder &operator=(const GitRunRecorder &) = delete;

    /// Every run noted so far, in the order they started.
    QList<GitRunRecord> runs() const;
    /// The command lines of the callers' runs in `folder` (the runner's own configuration
    /// reads left out), in order.
    QStringList commandsIn(const QString &folder) const;
    void clear();
    /// The runner's: adds a run.
    void note(GitRunRecord record);

private:
    GitRunner &m_runner;
    struct State;
    std::unique_ptr<State> m_state;
};
