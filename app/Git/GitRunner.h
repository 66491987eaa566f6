#pragma once

#include "GitAction.h"
#include "GitConfigOverride.h"
#include "GitRunRecorder.h"
#include "RepositoryPrograms.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class GitConfigCache;

/// Result of one git run: exit status and both streams, read while git ran.
struct GitResult {
    int exitCode = -1;
    bool started = false;     ///< false when git could not be started at all
    QByteArray out;
    QByteArray err;
    QString startError;       ///< why it could not start
    bool stopped = false;     ///< the caller (or the application's quit) stopped git before it finished
    bool timedOut = false;    ///< git did not finish within its deadline and was killed; `err` says so
    bool declined = false;    ///< the user cancelled the question about the repository's programs: git did not run
    bool truncated = false;   ///< `out` reached Options::maxOutputBytes and git was stopped there
    /// The repository's own programs this user action switched off because they were not
    /// allowed (RepositoryProgramText::withheld() says so to the user); empty otherwise.
    QList<RepositoryProgram> withheld;
    /// An automatic run wanted something from a remote that it may not reach (an object a partial
    /// clone left there): what was missing, in the user's words; failureMessage() puts it first.
    QString notFetched;

    bool ok() const { return started && exitCode == 0; }
};

/// The one way the application starts git: an argument list (paths after "--"),
/// LC_ALL=C.UTF-8, GIT_TERMINAL_PROMPT=0, GIT_LITERAL_PATHSPECS=1 (a path is never read as
/// pathspec magic), GIT_ALLOW_PROTOCOL (see below), standard input closed, both pipes drained
/// while the child runs.
/// Synchronous: call it off the UI thread.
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
class GitRunner {
public:
    /// What every automatic status and diff carries: git does not enter a submodule's working
    /// tree, so a submodule's own configuration never runs anything for a read. What it leaves
    /// out: edits inside a submodule's working tree are not shown until they are committed there
    /// (a submodule whose checked-out commit moved still shows).
    static inline const QString kOutsideSubmodules = QStringLiteral("--ignore-submodules=dirty");
    /// What every run in a repository of a command that can go on inside submodules (fetch,
    /// pull, push, checkout, switch, reset, restore, read-tree, grep) carries right after the
    /// command: git enters no submodule's git folder for it, whatever the repository's keys
    /// (submodule.recurse, fetch.recurseSubmodules, submodule.<name>.fetchRecurseSubmodules, …)
    /// or fetch's own default say. A submodule's state is still shown: its checked-out commit in
    /// the status, the commit the superproject records after a fetch or switch.
    static inline const QString kNoSubmoduleRecursion = QStringLiteral("--no-recurse-submodules");

    struct Options {
        bool background = false;            ///< adds GIT_OPTIONAL_LOCKS=0: git takes no lock it can do without
        QProcessEnvironment extraEnv;       ///< added to the child's environment (secrets go here, never in args)
        /// 0: the deadline for the kind of run (deadlines()); otherwise this many milliseconds.
        /// Past it git is killed and the result is `timedOut`.
        int timeoutMs = 0;
        bool mergeChannels = false;         ///< standard error interleaved into `out` (`err` stays empty)
        bool userAction = false;            ///< true only for what the user asked for: the repository's programs may run
        /// For a user action: asked, before git starts, whether the programs the repository's own
        /// configuration names may run. Null: they never do.
        ProgramConsent consent;
        /// For a user action: what it is, so the question names only what it can use; unset, the
        /// action of `args` (GitActions::of). A commit's staging is part of the commit.
        std::optional<GitAction> action;
        /// Git works on no repository here (a clone into a new folder, the user's global
        /// settings): its configuration is not read, only core.fsmonitor is switched off.
        bool noRepository = false;
        /// Transports this run may use (GIT_ALLOW_PROTOCOL). A user action reaches https, ssh and
        /// git and these too: "file" for a folder the user chose where git works on no repository
        /// (a clone), "http" for a server on this machine; in a repository, "file" only after a
        /// yes that named a folder the action may reach. An automatic run reaches only these (the
        /// program's own reads name none: they never reach the network; a test standing in for
        /// the user's terminal names "file"). Anything else (fd::, ext::, a remote helper) git
        /// refuses.
        QStringList extraTransports;
        /// Read before git starts and about ten times a second while it runs: once it says stop,
        /// git is not started or is ended, and the result has exit code -1 and `stopped` set.
        /// The stop a Background::Task hands its work (Background::StopToken), so a run nobody
        /// waits for any more ends its child at once.
        std::stop_token stop;
        /// At least 0: standard output is read as it comes and, once it holds more than this many
        /// bytes, git is stopped; `out` then holds the first maxOutputBytes bytes, `truncated` is
        /// set and the exit code is -1.
        qint64 maxOutputBytes = -1;
        /// Each piece of standard error as it arrives (git's progress goes there); `err`
        /// still receives all of it.
        std::function<void(const QByteArray &)> onStandardError;
        /// Where an automatic run keeps what it read of the repository's configuration, so the
        /// next run in the same folder reads it again only when one of the files it came from
        /// changed (null: read before every run).
        std::shared_ptr<GitConfigCache> configCache;
    };

    /// One configuration value given to git on top of every file it reads.
    using ConfigOverride = GitConfigOverride;

    /// Runs git in `workingDirectory` with `args`. When the repository's configuration cannot be
    /// read, git is not run and the result carries the reason.
    static GitResult run(const QString &workingDirectory, const QStringList &args, const Options &options);
    static GitResult run(const QString &workingDirectory, const QStringList &args);

    /// What an automatic run sets, from `git config --list -z --show-scope --includes` output
    /// (see ProgramSettings::automaticOverrides).
    /// nullopt (with `error` set) when the repository names a program in a way that cannot be
    /// switched off safely, e.g. a driver name that is not UTF-8.
    static std::optional<QList<ConfigOverride>> automaticOverrides(const QByteArray &scopedConfigListZ,
                                                                   QString *error = nullptr);

    /// How long git may run before it is killed, stated in one place: a read the program makes by
    /// itself (status, diff, listings, the configuration) gets a short one, what the user asked
    /// for (commit, push, fetch, clone) a long one. A run may set its own (Options::timeoutMs).
    struct Deadlines {
        int readMs = 20 * 1000;
        int actionMs = 60 * 60 * 1000;
    };
    static Deadlines deadlines();
    /// For tests, which shorten them.
    static void setDeadlines(const Deadlines &deadlines);

    /// Stops every run now under way (each child is ended, its result `stopped`) and refuses
    /// new ones: for the application's quit.
    static void stopEveryRun();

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

    /// The git executable (default /usr/bin/git; tests may point it elsewhere).
    static QString executable();
    static void setExecutable(const QString &path);

    /// "<what> failed in <dir>: <git's message>" (or why git could not start) — the one
    /// builder of failure texts. `what` names the command, e.g. "git status".
    static QString failureMessage(const QString &what, const QString &workingDirectory, const GitResult &result);

    /// "git <args joined by spaces>", for failure texts and the log.
    static QString commandLine(const QStringList &args);

    /// What a failed user action reports: git's stdout and stderr joined, as UTF-8 ("Unknown
    /// error" when the bytes are not UTF-8); the start error when git did not start.
    static QString outputText(const GitResult &result);
};
