#include "GitRunner.h"

#include "ChildLifetime.h"
#include "ExactArguments.h"
#include "FileStamp.h"
#include "GitText.h"
#include "KnownSafeSettings.h"
#include "LocalRemotes.h"
#include "StalledRun.h"
#include "ProgramSettings.h"
#include "SubmoduleGitDirs.h"

#include <Platform/FileAccess.h>
#include <Platform/GroupReaper.h>
#include <Platform/GitDirectories.h>
#include <Platform/FileName.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>

namespace {

/// The longest a run waits for the kernel to reap a child its group's end killed.
constexpr int kReapWaitMs = 10000;

QMutex executableMutex;
QString executablePath = QStringLiteral("/usr/bin/git");

using Override = GitRunner::ConfigOverride;

// Git reads GIT_CONFIG_COUNT/KEY_n/VALUE_n after every configuration file; what ProgramSettings
// decides goes in here.
void appendConfigOverrides(QProcessEnvironment &env, const QList<Override> &overrides)
{
    // Entries a caller already put in the run's environment (Options::extraEnv) stay, in front of ours;
    // the program's own environment never carries any (GitRunner::inheritedEnvironment).
    bool ok = true;
    const QString existing = env.value(QStringLiteral("GIT_CONFIG_COUNT"));
    int count = existing.isEmpty() ? 0 : existing.toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    for (const Override &o : overrides) {
        env.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(count), o.key);
        env.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(count), o.value);
        ++count;
    }
    env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(count));
}

// Git compresses every object it writes with a fresh zlib stream of about 256 KB; with the
// allocator's default pad that buffer is given back to the kernel after each object and faulted
// in again for the next, and on a virtual machine that page traffic dominates: `git add` of
// 20,000 changed files took 72 s instead of under 4 s. A few megabytes of pad kept at the top of
// the heap stop it. A pad the user set stays as it is.
void keepHeapPadded(QProcessEnvironment &env)
{
    const QString key = QStringLiteral("GLIBC_TUNABLES");
    const QString pad = QStringLiteral("glibc.malloc.top_pad=4194304");
    const QString existing = env.value(key);
    if (existing.contains(QStringLiteral("glibc.malloc.top_pad")))
        return;
    env.insert(key, existing.isEmpty() ? pad : existing + QLatin1Char(':') + pad);
}

// GIT_ALLOW_PROTOCOL's value. A read the program makes by itself reaches no network: git
// fetches by itself when a partial clone lacks an object a status or diff needs, through
// whatever proxy and with whatever credentials the configuration names, so an automatic run
// allows no transport at all (an empty list: git refuses each, "transport 'https' not
// allowed"), only what a caller standing in for the user's terminal names. A user action that
// reaches a remote (push, fetch, pull) reaches the network transports; inside a repository a folder on this machine only with `localYes`
// (a yes that named one), since the hooks of the repository there run on a push, and git may
// be led to a folder by more keys and files than any list names.
QString allowedTransports(const GitRunner::Options &options, bool localYes,
                          std::optional<GitAction> action = std::nullopt)
{
    // Only what the user asked to reach a remote may: a commit, a checkout or a switch in a
    // partial clone would otherwise fetch what it lacks, through whatever the configuration says.
    if (!options.userAction || (action && !GitActions::reachesRemote(*action)))
        return options.extraTransports.join(QLatin1Char(':'));
    QStringList transports = QStringList{QStringLiteral("https"), QStringLiteral("ssh"), QStringLiteral("git")}
        + options.extraTransports;
    if (!options.noRepository) {
        transports.removeAll(QStringLiteral("file"));
        if (localYes)
            transports.append(QStringLiteral("file"));
    }
    return transports.join(QLatin1Char(':'));
}

QProcessEnvironment baseEnvironment(const GitRunner::Options &options)
{
    QProcessEnvironment env = GitRunner::inheritedEnvironment(QProcessEnvironment::systemEnvironment());
    // Output is parsed, so it must not change with the user's language; a credential
    // prompt would hang a child nobody can answer.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Paths come from file names, and a file may be called ":!keep.txt" or "*.txt": it must
    // name itself, never every other file.
    env.insert(QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("1"));
    if (options.background)
        env.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    for (const QString &key : options.extraEnv.keys())
        env.insert(key, options.extraEnv.value(key));
    if (!options.userAction) {
        // A read the program makes by itself asks nobody for a password: not ssh's askpass
        // program (git's own is never inherited, and no credential helper is asked:
        // ProgramSettings::automaticOverrides).
        for (const char *variable : {"SSH_ASKPASS", "SSH_ASKPASS_REQUIRE"})
            env.remove(QLatin1String(variable));
    }
    // Git would otherwise use any transport it knows on a clone, fetch or push: "fd::0" waits
    // on a descriptor, "ext::" and remote helpers start programs an address names. Set after
    // the caller's environment, so nothing widens it by accident; redirects are held to it too.
    env.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), allowedTransports(options, false));
    keepHeapPadded(env);
    return env;
}

// The commands that compare a working tree with the index or a commit, and so would enter each
// submodule's working tree to learn whether it is dirty. Entering it runs git with that
// submodule's own configuration, wherever its git folder lies (".git/modules", a real "sub/.git"
// folder, a "gitdir:" file, nested), and that configuration may name a filter for its files.
// An automatic read therefore stays out: it still sees a submodule whose checked-out commit
// moved, but not edits inside it. The command-line form is the one nothing overrides
// (a repository's "submodule.<name>.ignore = none" beats the configuration form).
QStringList outOfSubmoduleWorkTrees(QStringList args)
{
    static const QStringList comparing{QStringLiteral("status"), QStringLiteral("diff"), QStringLiteral("diff-files"),
                                       QStringLiteral("diff-index")};
    qsizetype i = 0;
    // Options before the command ("-c key=value", "-C dir", "--git-dir=...").
    while (i < args.size() && args.at(i).startsWith(QLatin1Char('-'))) {
        if (args.at(i) == QLatin1String("-c") || args.at(i) == QLatin1String("-C"))
            ++i;
        ++i;
    }
    if (i < args.size() && comparing.contains(args.at(i)))
        args.insert(i + 1, GitRunner::kOutsideSubmodules);
    return args;
}

// The commands that go on inside each submodule when the repository's keys say so (fetch's
// default does when a fetch brings new submodule commits), and run git there with that
// submodule's own configuration, from a git folder the program may never have seen (an
// unpopulated submodule's, behind a link, however deep its name). No run of the program's
// recurses: the command-line refusal beats every key, submodule.<name>.fetchRecurseSubmodules
// included; the keys are neutralised as well (KnownSafeSettings).
QStringList withoutSubmoduleRecursion(QStringList args)
{
    static const QStringList recursing{QStringLiteral("fetch"),   QStringLiteral("pull"),    QStringLiteral("push"),
                                       QStringLiteral("checkout"), QStringLiteral("switch"),  QStringLiteral("reset"),
                                       QStringLiteral("restore"),  QStringLiteral("read-tree"), QStringLiteral("grep")};
    qsizetype i = 0;
    while (i < args.size() && args.at(i).startsWith(QLatin1Char('-'))) {
        if (args.at(i) == QLatin1String("-c") || args.at(i) == QLatin1String("-C"))
            ++i;
        ++i;
    }
    if (i < args.size() && recursing.contains(args.at(i)))
        args.insert(i + 1, GitRunner::kNoSubmoduleRecursion);
    return args;
}

// --- The configuration kept between automatic runs ------------------------------------------

// Each file the configuration came from (or could come from once it exists) is kept with its
// FileStamp; git follows a symbolic link to a configuration file, and so does the stamp.

// A file changed this close to the read may change again within the same timestamp tick, and
// its stamp would not show it: such a reading is used once and not kept.
constexpr qint64 kRacyWindowNs = 1000000000;

QString absoluteIn(const QString &path, const QString &folder)
{
    return QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
}

// `git config --list -z --show-origin --show-scope --includes` output ("scope\0origin\0key\nvalue\0"
// per entry) as automaticOverrides() reads it ("scope\0key\nvalue\0"); the files it came from,
// and every file an include names (found or not), go to `files`.
QByteArray withoutOrigins(const QByteArray &listing, const QString &workingDirectory, const QString &home,
                          QStringList &files)
{
    QByteArray scoped;
    scoped.reserve(listing.size());
    const QList<QByteArray> fields = listing.split('\0');
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        const QByteArray &entry = fields.at(i + 2);
        scoped += fields.at(i) + '\0' + entry + '\0';
        const QByteArray &origin = fields.at(i + 1);
        if (!origin.startsWith("file:"))
            continue;
        const QString file = absoluteIn(FileName::decode(origin.mid(5)), workingDirectory);
        if (files.isEmpty() || files.constLast() != file)
            files.append(file);
        const qsizetype lineEnd = entry.indexOf('\n');
        if (lineEnd < 0)
            continue;
        const QByteArray key = entry.left(lineEnd);
        if (key != "include.path" && !(key.startsWith("includeif.") && key.endsWith(".path")))
            continue;
        QString target = FileName::decode(entry.mid(lineEnd + 1));
        if (target.startsWith(QLatin1String("~/")))
            target = home + target.mid(1);
        files.append(absoluteIn(target, QFileInfo(file).path()));
    }
    return scoped;
}

// Files whose appearance or change can change the configuration although no listing named them.
QStringList expectedConfigFiles(const GitDirectories &dirs, const QStringList &submodules, const QProcessEnvironment &env)
{
    QStringList files;
    if (!dirs.own.isEmpty()) {
        files << dirs.common + QStringLiteral("/config") << dirs.own + QStringLiteral("/config.worktree")
              // Includes conditional on the checked-out branch follow HEAD.
              << dirs.own + QStringLiteral("/HEAD");
    }
    for (const QString &gitDir : submodules)
        files << gitDir + QStringLiteral("/config") << gitDir + QStringLiteral("/config.worktree")
              << gitDir + QStringLiteral("/HEAD");
    const QString home = env.value(QStringLiteral("HOME"));
    const QString xdg = env.value(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    files << home + QStringLiteral("/.gitconfig") << xdg + QStringLiteral("/git/config")
          << QStringLiteral("/etc/gitconfig");
    for (const char *variable : {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM"}) {
        if (const QString named = env.value(QLatin1String(variable)); !named.isEmpty())
            files << named;
    }
    return files;
}

// What must be equal for a kept reading to apply: the folder, the git that reads, and every
// variable of the environment except those that only concern the run itself.
QStringList cacheKey(const QString &workingDirectory, const QProcessEnvironment &env)
{
    QStringList key = env.toStringList();
    key.removeIf([](const QString &variable) {
        return variable.startsWith(QLatin1String("GIT_OPTIONAL_LOCKS="))
            || variable.startsWith(QLatin1String("GIT_INDEX_FILE="));
    });
    key.sort();
    key.prepend(GitRunner::executable());
    key.prepend(workingDirectory);
    return key;
}

std::atomic<int> readDeadlineMs{GitRunner::Deadlines{}.readMs};
std::atomic<int> actionDeadlineMs{GitRunner::Deadlines{}.actionMs};
std::atomic<bool> everyRunStopped{false};

int deadlineFor(const GitRunner::Options &options)
{
    if (options.timeoutMs > 0)
        return options.timeoutMs;
    return options.userAction || options.noRepository ? actionDeadlineMs.load() : readDeadlineMs.load();
}

QString seconds(int milliseconds)
{
    return milliseconds % 1000 == 0 ? QString::number(milliseconds / 1000) + QStringLiteral(" s")
                                    : QString::number(milliseconds) + QStringLiteral(" ms");
}

// The recorder alive, if any: set and cleared under the mutex, read first without it so that a
// run pays nothing more when there is none.
QMutex recorderMutex;
GitRunRecorder *recorder = nullptr;
std::atomic<bool> recording{false};

void noteRun(const QString &workingDirectory, const QStringList &args, const QProcessEnvironment &env,
             const GitRunner::Options &options, bool configurationRead)
{
    if (!recording.load(std::memory_order_acquire))
        return;
    QMutexLocker lock(&recorderMutex);
    if (recorder)
        recorder->note({workingDirectory, args, options.userAction, configurationRead,
                        env.value(QStringLiteral("GIT_ALLOW_PROTOCOL")),
                        env.value(QStringLiteral("GIT_OPTIONAL_LOCKS")) != QLatin1String("0"),
                        env.value(QStringLiteral("GIT_DIR")), env.value(QStringLiteral("GIT_WORK_TREE"))});
}

GitResult runProcess(const QString &workingDirectory, const QStringList &args, const QProcessEnvironment &env,
                     const GitRunner::Options &options, bool configurationRead = false)
{
    GitResult result;
    if (everyRunStopped) {
        result.startError = QStringLiteral("the application is quitting");
        return result;
    }
    if (options.stop.stop_requested()) {
        // As a run stopped at once: nobody waits for what it would find.
        result.started = true;
        result.stopped = true;
        result.err = "git was not run: it was stopped before it started.\n";
        return result;
    }
    noteRun(workingDirectory, args, env, options, configurationRead);
    QProcess process;
    process.setProgram(GitRunner::executable());
    process.setArguments(args);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(options.mergeChannels ? QProcess::MergedChannels : QProcess::SeparateChannels);

    // A path that is not UTF-8 must reach git as its own bytes, not as a re-encoded name.
    ExactArguments::apply(process);
    // What git starts (a hook, a remote helper) is ended with it, whatever ends it.
    ChildLifetime::ownGroup(process);
    ChildLifetime::endWithApplication(process);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.started = false;
        result.startError = process.errorString();
        return result;
    }
    result.started = true;
    const pid_t group = pid_t(process.processId());
    const GroupReaper::Watch watched(group);
    const auto endGroup = [&process, group] {
        GroupReaper::end(group, [&process](int ms) { return process.waitForFinished(ms); });
        // SIGKILL was sent by now: the wait is the kernel's reaping, bounded all the same so a
        // child stuck in the kernel never holds this thread for good.
        process.waitForFinished(kReapWaitMs);
    };

    // Waited for in short slices, reading both pipes meanwhile (a child with a large output
    // never blocks on a full pipe), so a stop, a quit or the deadline is seen promptly.
    const int deadline = deadlineFor(options);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (options.maxOutputBytes >= 0) {
            // Read while git writes, so output past the cap never sits whole in memory.
            result.out += process.readAllStandardOutput();
            if (result.out.size() > options.maxOutputBytes) {
                endGroup();
                result.out.truncate(options.maxOutputBytes);
                result.truncated = true;
                if (!options.mergeChannels)
                    result.err += process.readAllStandardError();
                result.exitCode = -1;
                return result;
            }
        }
        const QByteArray piece = options.mergeChannels ? QByteArray() : process.readAllStandardError();
        if (!piece.isEmpty()) {
            result.err += piece;
            if (options.onStandardError)
                options.onStandardError(piece);
        }
        const bool timedOut = elapsed.elapsed() > deadline;
        const bool stopped = everyRunStopped || options.stop.stop_requested();
        if (!stopped && !timedOut)
            continue;
        // What it was doing is read before anything of it is ended.
        const QString why = stopped ? QString() : StalledRun::why(StalledRun::processesOf(group));
        // A polite stop first: git clone removes its half-written folder and git its lock on
        // SIGTERM; its hooks and helpers go with it.
        endGroup();
        result.out += process.readAllStandardOutput();
        result.err += process.readAllStandardError();
        result.exitCode = -1;
        result.stopped = stopped;
        result.timedOut = !stopped;
        if (result.timedOut)
            result.err += GitRunner::notAnswered(args, deadline, why).toUtf8() + '\n';
        return result;
    }
    result.out += process.readAllStandardOutput();
    if (options.maxOutputBytes >= 0 && result.out.size() > options.maxOutputBytes) {
        result.out.truncate(options.maxOutputBytes);
        result.truncated = true;
    }
    const QByteArray rest = options.mergeChannels ? QByteArray() : process.readAllStandardError();
    result.err += rest;
    if (!rest.isEmpty() && options.onStandardError)
        options.onStandardError(rest);
    // A child killed by a signal has no meaningful exit code; never let it pass as 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// An automatic run may use no transport, and git reaches for one by itself only for an object a
// partial clone left on its remote (a status's rename detection, a diff): the read fails, and
// the user learns what was missing rather than git's words about a transport.
GitResult withRefusedFetchNamed(GitResult result)
{
    static const QByteArray refused("' not allowed");
    if (result.ok() || !result.err.contains("fatal: transport '") || !result.err.contains(refused))
        return result;
    static const QRegularExpression unreadable(QStringLiteral("unable to read ([0-9a-f]{40,64})"));
    const QRegularExpressionMatch object = unreadable.match(QString::fromUtf8(result.err));
    result.notFetched =
        QStringLiteral("git needed an object%1 that is not in this repository: it is a partial clone, which leaves "
                       "objects on its remote until they are needed, and the app's own reads never reach the "
                       "network, so it was not fetched. Git run in a terminal there (git status, say) fetches it, "
                       "if you trust that remote.")
            .arg(object.hasMatch() ? QStringLiteral(" (%1)").arg(object.captured(1)) : QString());
    return result;
}

// What git refuses to do without knowing the configuration: a failed run that never started git.
GitResult refusedRun(const QByteArray &why)
{
    GitResult refused;
    refused.started = true;
    refused.exitCode = 128;
    refused.err = why;
    return refused;
}

// Reading the configuration runs no program of the repository's; --includes follows the files
// it includes, whose entries take the including file's scope. --show-origin names the files,
// so a later run can tell whether they changed and a question can say where a program is set.
const QStringList kConfigListArgs{QStringLiteral("config"),       QStringLiteral("--list"),
                                  QStringLiteral("-z"),           QStringLiteral("--show-origin"),
                                  QStringLiteral("--show-scope"), QStringLiteral("--includes")};

// The listing of the working tree's configuration and one of each submodule's, each with the git
// folder it belongs to (whose hooks folder git would use), or why git must not run.
struct ConfigReading {
    std::optional<GitResult> refused;
    QList<std::pair<QString, QByteArray>> listings;
};

ConfigReading readConfiguration(const QString &workingDirectory, const GitDirectories &dirs,
                                const QStringList &submodules, const QProcessEnvironment &env,
                                const GitRunner::Options &options)
{
    ConfigReading reading;
    GitRunner::Options readOptions = options;
    readOptions.mergeChannels = false;
    // Reading files takes no time unless one of them never ends (an include that names a FIFO):
    // the read's deadline holds even before a user action, whose own may be an hour.
    const int readDeadline = readDeadlineMs.load();
    readOptions.timeoutMs = options.timeoutMs > 0 ? std::min(options.timeoutMs, readDeadline) : readDeadline;
    // What the caller shows as git's progress belongs to its own command.
    readOptions.onStandardError = {};
    const GitResult config = runProcess(workingDirectory, kConfigListArgs, env, readOptions, true);
    if (!config.ok()) {
        GitResult refused = config;
        refused.out.clear();
        refused.err = "git was not run: its configuration could not be read: " + config.err;
        reading.refused = refused;
        return reading;
    }
    reading.listings.append({dirs.common, config.out});
    for (const QString &gitDir : submodules) {
        const GitResult own = runProcess(
            workingDirectory, QStringList{QStringLiteral("--git-dir=") + gitDir} + kConfigListArgs, env, readOptions,
            true);
        if (!own.ok()) {
            GitResult refused = own;
            refused.out.clear();
            refused.err = "git was not run: the configuration of the submodule in " + gitDir.toUtf8()
                + " could not be read: " + own.err;
            reading.refused = refused;
            return reading;
        }
        reading.listings.append({gitDir, own.out});
    }
    return reading;
}

// A run the user asked for: the repository's programs run only once the consent allowed them.
GitResult runUserAction(const QString &workingDirectory, const QStringList &args, QProcessEnvironment env,
                        const GitDirectories &dirs, const QStringList &submodules, const GitRunner::Options &options)
{
    const ConfigReading reading = readConfiguration(workingDirectory, dirs, submodules, env, options);
    if (reading.refused)
        return *reading.refused;
    QList<ProgramSettings::Entry> entries;
    const QString real = QFileInfo(workingDirectory).canonicalFilePath();
    RepositoryPrograms programs;
    programs.repository = real.isEmpty() ? workingDirectory : real;
    const GitAction action = options.action.value_or(GitActions::of(args));
    for (const auto &[gitDir, listing] : reading.listings) {
        const QList<ProgramSettings::Entry> own = ProgramSettings::parse(listing, true, workingDirectory);
        programs.programs +=
            ProgramSettings::named(own, gitDir, gitDir == dirs.common ? workingDirectory : QString(), action);
        // Every folder on this machine a push or fetch may be led to is named too: a yes that
        // names one is the only way git gets its local transports below. An action that reaches
        // no remote is not asked about them.
        if (GitActions::uses(action) & KnownSafeSettings::kRemote)
            LocalRemotes::merge(programs.programs, LocalRemotes::find(own, gitDir));
        entries += own;
    }
    // A question lists everything its yes covers; more than one question can show is no yes to
    // ask for, and no answer the action could run on.
    if (programs.programs.size() > RepositoryPrograms::kMaxAsked)
        return refusedRun("git was not run: this action may use " + QByteArray::number(programs.programs.size())
                          + " of the repository's programs and settings, more than one question can list ("
                          + QByteArray::number(RepositoryPrograms::kMaxAsked)
                          + "), and a yes could only cover those shown.");
    // What no value of ours switches off is allowed or not run at all: the question offers no
    // running without it, and a "without" anyway refuses the run (declinedOverrides).
    for (RepositoryProgram &program : programs.programs)
        program.cannotSwitchOff =
            !program.hook && !program.localPath && !KnownSafeSettings::switchesOff(program.setting.toUtf8());
    // The question is asked before git starts, and only when there is something to allow.
    QList<RepositoryProgram> withheld;
    const ConsentAnswer answer = programs.isEmpty() ? ConsentAnswer(true)
        : options.consent                           ? options.consent(programs)
                                                    : ConsentAnswer(false);
    if (answer.cancels()) {
        GitResult cancelled;
        cancelled.started = true;
        cancelled.stopped = true;
        cancelled.declined = true;
        cancelled.err = "git was not run: the question about the repository's programs and settings was cancelled.";
        return cancelled;
    }
    // In force are the safe keys and what the yes named for this action, nothing else: a key the
    // question did not name (the action was not thought to use it) is neutralised all the same,
    // and a yes to a question that named nothing allows nothing.
    QString error;
    const std::optional<QList<GitRunner::ConfigOverride>> overrides = answer.allows()
        ? ProgramSettings::allowedOverrides(entries, env, programs.programs, &error, action)
        : ProgramSettings::declinedOverrides(entries, env, &error, action);
    if (!overrides)
        return refusedRun(error.toUtf8());
    appendConfigOverrides(env, *overrides);
    if (!answer.allows())
        withheld = programs.programs;
    // A folder here runs that repository's hooks on a push. Git reaches one only after a yes to
    // a question that named one; whatever else leads git to a folder (a form the question did not
    // see) is refused by git itself: "transport 'file' not allowed".
    const bool localYes = answer.allows()
        && std::any_of(programs.programs.cbegin(), programs.programs.cend(),
                       [](const RepositoryProgram &program) { return program.localPath; });
    env.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), allowedTransports(options, localYes, action));
    GitResult result = runProcess(workingDirectory, args, env, options);
    result.withheld = std::move(withheld);
    return result;
}

} // namespace

QProcessEnvironment GitRunner::inheritedEnvironment(QProcessEnvironment env)
{
    // Where the user's own configuration is found, and who they are: what their terminal's git
    // reads too. git's own test switch that makes it treat every folder as someone else's only
    // makes it refuse more.
    static const QStringList kept{
        QStringLiteral("GIT_CONFIG_GLOBAL"),  QStringLiteral("GIT_CONFIG_SYSTEM"),
        QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("GIT_AUTHOR_NAME"),
        QStringLiteral("GIT_AUTHOR_EMAIL"),   QStringLiteral("GIT_COMMITTER_NAME"),
        QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("GIT_TEST_ASSUME_DIFFERENT_OWNER"),
    };
    for (const QString &variable : env.keys()) {
        if (variable.startsWith(QLatin1String("GIT_")) && !kept.contains(variable))
            env.remove(variable);
    }
    return env;
}

QString GitRunner::executable()
{
    QMutexLocker lock(&executableMutex);
    return executablePath;
}

void GitRunner::setExecutable(const QString &path)
{
    QMutexLocker lock(&executableMutex);
    executablePath = path;
}

GitResult GitRunner::run(const QString &workingDirectory, const QStringList &args)
{
    return run(workingDirectory, args, Options());
}

std::optional<QList<GitRunner::ConfigOverride>> GitRunner::automaticOverrides(const QByteArray &scopedConfigListZ,
                                                                           QString *error)
{
    return ProgramSettings::automaticOverrides(ProgramSettings::parse(scopedConfigListZ, false),
                                               QProcessEnvironment::systemEnvironment(), error);
}

struct GitConfigCache::Entry {
    QStringList key;
    QStringList submodules;
    QList<FileStamp> stamps;
    QList<GitRunner::ConfigOverride> overrides;
};

struct GitConfigCache::State {
    mutable QMutex mutex;
    std::optional<Entry> entry;
    int reads = 0;
};

GitConfigCache::GitConfigCache() : m_state(std::make_unique<State>()) {}

GitConfigCache::~GitConfigCache() = default;

int GitConfigCache::reads() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->reads;
}

GitResult GitRunner::run(const QString &workingDirectory, const QStringList &args, const Options &options)
{
    QProcessEnvironment env = baseEnvironment(options);
    if (options.noRepository) {
        appendConfigOverrides(env, ProgramSettings::everyRun());
        return runProcess(workingDirectory, args, env, options);
    }
    // Git recurses into no submodule, but a command that compares the working tree with the
    // index (a removal, say) may still look inside each checked-out one, whatever form
    // its git folder takes, and reads its own configuration there: a user action names its
    // programs in the one question, and every run switches them off by name when they are not
    // allowed, since our settings reach that git. An open repository names its git folder and
    // working tree on every run (RepositoryContext::openAt).
    const QString gitDir = options.extraEnv.value(QStringLiteral("GIT_DIR"));
    const GitDirectories dirs = gitDir.isEmpty()
        ? GitDirectories::around(workingDirectory)
        : GitDirectories::of(gitDir, options.extraEnv.value(QStringLiteral("GIT_WORK_TREE"), workingDirectory));
    const QStringList submodules = SubmoduleGitDirs::find(dirs);
    if (options.userAction)
        return runUserAction(workingDirectory, withoutSubmoduleRecursion(args), env, dirs, submodules, options);
    const QStringList readArgs = outOfSubmoduleWorkTrees(withoutSubmoduleRecursion(args));

    std::optional<QList<ConfigOverride>> kept;
    QStringList key;
    if (options.configCache) {
        key = cacheKey(workingDirectory, env);
        std::optional<GitConfigCache::Entry> entry;
        {
            QMutexLocker lock(&options.configCache->m_state->mutex);
            entry = options.configCache->m_state->entry;
        }
        if (entry && entry->key == key && entry->submodules == submodules
            && std::all_of(entry->stamps.cbegin(), entry->stamps.cend(),
                           [](const FileStamp &stamp) { return stampOf(stamp.path) == stamp; }))
            kept = entry->overrides;
    }
    if (kept) {
        appendConfigOverrides(env, *kept);
        return withRefusedFetchNamed(runProcess(workingDirectory, readArgs, env, options));
    }

    const qint64 readStartNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const ConfigReading reading = readConfiguration(workingDirectory, dirs, submodules, env, options);
    if (reading.refused)
        return *reading.refused;
    const QString home = env.value(QStringLiteral("HOME"));
    QStringList files = expectedConfigFiles(dirs, submodules, env);
    QByteArray scoped;
    for (const auto &[gitDir, listing] : reading.listings)
        scoped += withoutOrigins(listing, workingDirectory, home, files);
    QString error;
    const std::optional<QList<ConfigOverride>> overrides =
        ProgramSettings::automaticOverrides(ProgramSettings::parse(scoped, false), env, &error);
    if (!overrides)
        return refusedRun(error.toUtf8());
    appendConfigOverrides(env, *overrides);

    if (options.configCache) {
        files.removeDuplicates();
        GitConfigCache::Entry entry{key, submodules, {}, *overrides};
        bool racy = false;
        for (const QString &file : std::as_const(files)) {
            entry.stamps.append(stampOf(file));
            racy = racy || (entry.stamps.constLast().exists
                            && entry.stamps.constLast().modifiedNs > readStartNs - kRacyWindowNs);
        }
        QMutexLocker lock(&options.configCache->m_state->mutex);
        ++options.configCache->m_state->reads;
        if (racy)
            options.configCache->m_state->entry.reset();
        else
            options.configCache->m_state->entry = std::move(entry);
    }
    return withRefusedFetchNamed(runProcess(workingDirectory, readArgs, env, options));
}

QString GitRunner::failureMessage(const QString &what, const QString &workingDirectory, const GitResult &result)
{
    if (!result.started)
        return QStringLiteral("%1 could not be started in %2: %3").arg(what, workingDirectory, result.startError);
    QString detail = QString::fromUtf8(result.err).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(result.out).trimmed();
    if (detail.isEmpty())
        detail = QStringLiteral("exit code %1").arg(result.exitCode);
    if (!result.notFetched.isEmpty())
        return QStringLiteral("%1 failed in %2: %3\nGit said: %4").arg(what, workingDirectory, result.notFetched, detail);
    return QStringLiteral("%1 failed in %2: %3").arg(what, workingDirectory, detail);
}

GitRunner::Deadlines GitRunner::deadlines()
{
    return {readDeadlineMs.load(), actionDeadlineMs.load()};
}

void GitRunner::setDeadlines(const Deadlines &deadlines)
{
    readDeadlineMs = deadlines.readMs;
    actionDeadlineMs = deadlines.actionMs;
}

void GitRunner::stopEveryRun()
{
    everyRunStopped = true;
}

QString GitRunner::notAnswered(const QStringList &args, int deadlineMs, const QString &why)
{
    return QStringLiteral("%1 did not answer within %2 and was stopped: %3")
        .arg(commandLine(args), seconds(deadlineMs),
             why.isEmpty() ? QStringLiteral("nothing of it was left to tell why") : why);
}

QString GitRunner::commandLine(const QStringList &args)
{
    return QStringLiteral("git ") + args.join(QLatin1Char(' '));
}

struct GitRunRecorder::State {
    mutable QMutex mutex;
    QList<GitRunRecord> runs;
};

GitRunRecorder::GitRunRecorder() : m_state(std::make_unique<State>())
{
    QMutexLocker lock(&recorderMutex);
    Q_ASSERT(!recorder);
    recorder = this;
    recording.store(true, std::memory_order_release);
}

GitRunRecorder::~GitRunRecorder()
{
    QMutexLocker lock(&recorderMutex);
    recorder = nullptr;
    recording.store(false, std::memory_order_release);
}

void GitRunRecorder::note(GitRunRecord record)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->runs.append(std::move(record));
}

QList<GitRunRecord> GitRunRecorder::runs() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->runs;
}

QStringList GitRunRecorder::commandsIn(const QString &folder) const
{
    QStringList commands;
    for (const GitRunRecord &run : runs())
        if (!run.configurationRead && run.workingDirectory == folder)
            commands << run.commandLine();
    return commands;
}

void GitRunRecorder::clear()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->runs.clear();
}

QString GitRunner::outputText(const GitResult &result)
{
    if (!result.started)
        return result.startError.isEmpty() ? QStringLiteral("git could not be started") : result.startError;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(result.out + result.err);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}
