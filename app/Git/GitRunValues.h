#pragma once

#include "GitAction.h"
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

// The values a git run is described by and ends in, apart from the runner that starts it, so
// the runner's parts (the environment, the child, the record) need only these.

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
    bool truncated = false;   ///< `out` reached GitRunOptions::maxOutputBytes and git was stopped there
    /// The repository's own programs this user action switched off because they were not
    /// allowed (RepositoryProgramText::withheld() says so to the user); empty otherwise.
    QList<RepositoryProgram> withheld;
    /// An automatic run wanted something from a remote that it may not reach (an object a partial
    /// clone left there): what was missing, in the user's words; failureMessage() puts it first.
    QString notFetched;

    bool ok() const { return started && exitCode == 0; }
};

/// The folders a run in an open repository names to git (RepositoryContext::openAt): the git
/// folder, the common folder it named at open (empty: none apart from it) and the working tree.
struct GitRunLocation {
    QString gitDir;
    QString commonDir;
    QString workTree;
};

/// How one run differs from the usual, said as what it is for: GitRunEnvironment::base alone
/// turns it, with the rest of a run's options, into git's environment.
struct GitRunVariant {
    /// A scratch index of the caller's instead of the repository's (empty: the repository's).
    QString indexFile;
    /// Off only for a command that refuses literal pathspecs (check-ignore), whose caller keeps
    /// its names literal otherwise.
    bool literalPathspecs = true;
    /// An editor git does not start (":"), so a prepared message stays as it is.
    bool noEditor = false;
};

struct GitRunOptions {
    bool background = false;            ///< adds GIT_OPTIONAL_LOCKS=0: git takes no lock it can do without
    QProcessEnvironment extraEnv;       ///< added to the child's environment (secrets go here, never in args)
    /// Where git works in an open repository, named on every run; unset, git finds its folder
    /// from the working directory (a clone, the user's settings, a test's own repository).
    std::optional<GitRunLocation> location;
    GitRunVariant variant;
    /// 0: the deadline for the kind of run (deadlines()); otherwise this many milliseconds.
    /// Past it git is killed and the result is `timedOut`.
    int timeoutMs = 0;
    bool mergeChannels = false;         ///< standard error interleaved into `out` (`err` stays empty)
    /// What git reads on its standard input (the names a check-ignore asks about); empty, it reads
    /// nothing there.
    QByteArray standardInput;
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

/// How long git may run before it is killed, stated in one place: a read the program makes by
/// itself (status, diff, listings, the configuration) gets a short one, what the user asked
/// for (commit, push, fetch, clone) a long one. A run may set its own (GitRunOptions::timeoutMs).
struct GitRunDeadlines {
    int readMs = 20 * 1000;
    int actionMs = 60 * 60 * 1000;
};

/// What every automatic status and diff carries: git does not enter a submodule's working
/// tree, so a submodule's own configuration never runs anything for a read. What it leaves
/// out: edits inside a submodule's working tree are not shown until they are committed there
/// (a submodule whose checked-out commit moved still shows).
inline const QString kGitOutsideSubmodules = QStringLiteral("--ignore-submodules=dirty");
/// What every run in a repository of a command that can go on inside submodules (fetch,
/// pull, push, checkout, switch, reset, restore, read-tree, grep) carries right after the
/// command: git enters no submodule's git folder for it, whatever the repository's keys
/// (submodule.recurse, fetch.recurseSubmodules, submodule.<name>.fetchRecurseSubmodules, …)
/// or fetch's own default say. A submodule's state is still shown: its checked-out commit in
/// the status, the commit the superproject records after a fetch or switch.
inline const QString kGitNoSubmoduleRecursion = QStringLiteral("--no-recurse-submodules");

/// "git <args joined by spaces>", for failure texts and the log.
inline QString gitCommandLine(const QStringList &args)
{
    return QStringLiteral("git ") + args.join(QLatin1Char(' '));
}
