#pragma once

#include "GitConfigOverride.h"
#include "GitRunValues.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>


/// The one way the application starts git: an argument list (paths after "--"),
/// LC_ALL=C.UTF-8, GIT_TERMINAL_PROMPT=0, GIT_LITERAL_PATHSPECS=1 (a path is never read as
/// pathspec magic), GIT_ALLOW_PROTOCOL (see below), standard input closed, both pipes drained
/// while the child runs.
/// Synchronous: call it off the UI thread.
///
/// An object, made once by whoever runs git (the application's services, a test) and handed to
/// what runs git through it (every Repository and its parts, a clone, the global settings): it
/// holds the git it starts, the deadlines and the stop of the application's quit, for its own
/// runs only. Safe to share across threads. The child itself is started by startChild(), which a
/// test's fake replaces to see each run as git would get it without starting git.
///
/// Every run first reads the repository's configuration (which runs nothing); core.fsmonitor is
/// off in every run. A run is automatic unless the caller says the user asked for it: an
/// automatic run switches off every program the repository's own configuration, its hooks or
/// its submodules could make git start, neutralises every other key of the repository's that is
/// not known safe as a declined user action does, and reaches no network: no transport is
/// allowed (a read that would fetch, e.g. an object a partial clone lacks, fails and says so in
/// `notFetched`), no credential helper and no askpass program is asked. A user action that
/// reaches a remote (push, fetch, pull) reaches https, ssh and git, and a folder on this machine
/// (the file transport, whatever names it) only after a yes to a question that named such a
/// folder; any other user action (a commit, a checkout or switch) reaches no transport at all. A user action (commit, push, fetch, checkout, stage,
/// rename, delete, revert) where the repository names such programs first asks `consent`;
/// allowed, what the question named runs as in the user's own terminal, and every other key of the
/// repository's that is not known safe is neutralised all the same (a yes to a question that
/// named nothing allows nothing); not allowed
/// (or nobody to ask), the programs are switched off as for an automatic run, the user's own
/// settings kept, and the result lists them in `withheld`. The list of what counts as a program
/// is ProgramSettings. A program of the repository's that no value switches off
/// (RepositoryProgram::cannotSwitchOff) runs only after a yes; without one the run is refused.
///
/// Where git works is not the repository's to say once it is open: every run of an open
/// repository names the git folder, its common folder and the working tree found at open
/// (RepositoryContext::openAt), which git puts before core.worktree, core.bare and "commondir",
/// and no run starts once any of those names leads to another folder. No run in a repository goes on inside a
/// submodule (kNoSubmoduleRecursion), so the only submodule git folders git enters are those of
/// checked-out submodules whose state a command compares, which SubmoduleGitDirs finds.
class GitRunRecorder;

class GitRunner {
public:
    static inline const QString &kOutsideSubmodules = kGitOutsideSubmodules;
    static inline const QString &kNoSubmoduleRecursion = kGitNoSubmoduleRecursion;

    using Options = GitRunOptions;

    /// One configuration value given to git on top of every file it reads.
    using ConfigOverride = GitConfigOverride;

    using Deadlines = GitRunDeadlines;

    /// Starts `executable` for each run, with the usual deadlines.
    explicit GitRunner(QString executable = QStringLiteral("/usr/bin/git"));
    virtual ~GitRunner();
    GitRunner(const GitRunner &) = delete;
    GitRunner &operator=(const GitRunner &) = delete;

    /// Runs git in `workingDirectory` with `args`. When the repository's configuration cannot be
    /// read, git is not run and the result carries the reason.
    GitResult run(const QString &workingDirectory, const QStringList &args, const Options &options) const;
    GitResult run(const QString &workingDirectory, const QStringList &args) const;

    /// What a user action of kind `action` in `workingDirectory` would let the repository run:
    /// gathered by the same code, from the same reads (the configuration of the working tree and
    /// of each submodule, the hooks), as run() gathers it before it asks `options.consent`, and
    /// refused as run() would refuse it (a configuration that cannot be read, more programs than
    /// a question lists, a value longer than it shows whole). Starts only those reads; the
    /// question is the caller's, asked before any run of the action.
    struct Programs {
        std::optional<GitResult> refused;
        RepositoryPrograms programs;
    };
    Programs programsFor(const QString &workingDirectory, GitAction action, const Options &options) const;

    /// What an automatic run sets, from `git config --list -z --show-scope --includes` output
    /// (see ProgramSettings::automaticOverrides).
    /// nullopt (with `error` set) when the repository names a program in a way that cannot be
    /// switched off safely, e.g. a driver name that is not UTF-8.
    static std::optional<QList<ConfigOverride>> automaticOverrides(const QByteArray &scopedConfigListZ,
                                                                   QString *error = nullptr);

    Deadlines deadlines() const;
    /// For tests, which shorten them for the runs of this runner.
    void setDeadlines(const Deadlines &deadlines);

    /// Stops every run of this runner now under way (each child is ended, its result `stopped`)
    /// and refuses new ones: for the application's quit.
    void stopEveryRun();

    /// "git <args> did not answer within <deadline> and was stopped: <why>": what a run past its
    /// deadline reports, `why` as StalledRun::why() read it.
    static QString notAnswered(const QStringList &args, int deadlineMs, const QString &why = {});

    /// What of the program's own environment `env` its git runs inherit: nothing that would
    /// change which repository, index, object store, configuration or program git uses (every
    /// GIT_ variable: GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE, GIT_OBJECT_DIRECTORY, GIT_CONFIG_*
    /// entries and parameters, GIT_SSH*, GIT_PROXY_COMMAND, GIT_EXEC_PATH, GIT_ASKPASS, editors,
    /// pagers, …), only where the user's own configuration is found (GIT_CONFIG_GLOBAL,
    /// GIT_CONFIG_SYSTEM, GIT_CONFIG_NOSYSTEM) and the user's name and address. The folder the
    /// user opened decides; a caller names a git folder only through Options::extraEnv.
    static QProcessEnvironment inheritedEnvironment(QProcessEnvironment env);

    /// The git executable this runner starts (default /usr/bin/git; tests may point it elsewhere).
    QString executable() const;
    void setExecutable(const QString &path);

    /// "<what> failed in <dir>: <git's message>" (or why git could not start) — the one
    /// builder of failure texts. `what` names the command, e.g. "git status".
    static QString failureMessage(const QString &what, const QString &workingDirectory, const GitResult &result);

    /// "git <args joined by spaces>", for failure texts and the log.
    static QString commandLine(const QStringList &args) { return gitCommandLine(args); }

    /// What a failed user action reports: git's stdout and stderr joined, as UTF-8 ("Unknown
    /// error" when the bytes are not UTF-8); the start error when git did not start.
    static QString outputText(const GitResult &result);

    /// One child as this runner starts it: the arguments and the environment git gets, all
    /// decided (GIT_CONFIG_COUNT/KEY_n/VALUE_n and GIT_ALLOW_PROTOCOL included).
    struct Child {
        const QString &workingDirectory;
        const QStringList &args;
        const QProcessEnvironment &env;
        const Options &options;
        /// The runner's own read of the repository's configuration before a run, not the
        /// caller's command.
        bool configurationRead = false;
    };

protected:
    /// Starts the child and waits for its end (GitProcessRun), noting it to the recorder
    /// attached, if any. A fake overrides it to answer without starting git.
    virtual GitResult startChild(const Child &child) const;

private:
    friend class GitRunRecorder;
    /// The recorder noting this runner's children from now on (null: none).
    void attach(GitRunRecorder *recorder);
    struct State;
    std::unique_ptr<State> m_state;
};
