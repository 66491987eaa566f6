#include "GitRunner.h"

#include "GitConfigCache.h"
#include "GitProcessRun.h"
#include "GitRunEnvironment.h"
#include "GitRunRecorder.h"
#include "KnownSafeSettings.h"
#include "LocalRemotes.h"
#include "ProgramSettings.h"
#include "SubmoduleGitDirs.h"

#include <Platform/GitDirectories.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>

namespace {

// The parts a run is made of: what it is given (GitRunEnvironment), what is kept of the
// configuration between runs (GitConfigCache), and the child itself (GitProcessRun).
using GitRunEnvironment::allowedTransports;
using GitRunEnvironment::appendConfigOverrides;

// How the steps of one run reach the runner that makes it: its child start and its read deadline.
struct RunnerUse {
    std::function<GitResult(const GitRunner::Child &)> start;
    int readDeadlineMs = 0;

    GitResult operator()(const QString &workingDirectory, const QStringList &args, const QProcessEnvironment &env,
                         const GitRunner::Options &options, bool configurationRead = false) const
    {
        return start({workingDirectory, args, env, options, configurationRead});
    }
};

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

ConfigReading readConfiguration(const RunnerUse &runner, const QString &workingDirectory, const GitDirectories &dirs,
                                const QStringList &submodules, const QProcessEnvironment &env,
                                const GitRunner::Options &options)
{
    ConfigReading reading;
    GitRunner::Options readOptions = options;
    readOptions.mergeChannels = false;
    // Reading files takes no time unless one of them never ends (an include that names a FIFO):
    // the read's deadline holds even before a user action, whose own may be an hour.
    const int readDeadline = runner.readDeadlineMs;
    readOptions.timeoutMs = options.timeoutMs > 0 ? std::min(options.timeoutMs, readDeadline) : readDeadline;
    // What the caller shows as git's progress, and hands git on its input, belong to its own
    // command: a read that ends without reading the input would fail on it.
    readOptions.onStandardError = {};
    readOptions.standardInput = {};
    const GitResult config = runner(workingDirectory, kConfigListArgs, env, readOptions, true);
    if (!config.ok()) {
        GitResult refused = config;
        refused.out.clear();
        refused.err = "git was not run: its configuration could not be read: " + config.err;
        reading.refused = refused;
        return reading;
    }
    reading.listings.append({dirs.common, config.out});
    // A submodule's git folder is its own common folder: the one named for the working tree
    // would hand its git the working tree's configuration instead, as git itself never does.
    const QProcessEnvironment ownEnv = GitRunEnvironment::forSubmoduleConfiguration(env);
    for (const QString &gitDir : submodules) {
        const GitResult own = runner(workingDirectory, QStringList{QStringLiteral("--git-dir=") + gitDir} + kConfigListArgs,
                                     ownEnv, readOptions, true);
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

// What a user action would let the repository run, as its configuration and hooks are now.
struct Gathered {
    std::optional<GitResult> refused;
    QList<ProgramSettings::Entry> entries;
    /// The working tree's own listing (not a submodule's): what git reads for the run itself.
    QList<ProgramSettings::Entry> workTreeEntries;
    RepositoryPrograms programs;
};

Gathered gatherPrograms(const RunnerUse &runner, const QString &workingDirectory, const QStringList &args,
                        const QProcessEnvironment &env, const GitDirectories &dirs, const QStringList &submodules,
                        const GitRunner::Options &options)
{
    Gathered gathered;
    const ConfigReading reading = readConfiguration(runner, workingDirectory, dirs, submodules, env, options);
    if (reading.refused) {
        gathered.refused = reading.refused;
        return gathered;
    }
    const QString real = QFileInfo(workingDirectory).canonicalFilePath();
    RepositoryPrograms &programs = gathered.programs;
    programs.repository = real.isEmpty() ? workingDirectory : real;
    const GitAction action = options.action.value_or(GitActions::of(args));
    for (const auto &[gitDir, listing] : reading.listings) {
        const QList<ProgramSettings::Entry> own = ProgramSettings::parse(listing, true, workingDirectory);
        if (gitDir == dirs.common && gathered.workTreeEntries.isEmpty())
            gathered.workTreeEntries = own;
        programs.programs +=
            ProgramSettings::named(own, gitDir, gitDir == dirs.common ? workingDirectory : QString(), action);
        // Every folder on this machine a push or fetch may be led to is named too: a yes that
        // names one is the only way git gets its local transports below. An action that reaches
        // no remote is not asked about them.
        if (GitActions::uses(action) & KnownSafeSettings::kRemote)
            LocalRemotes::merge(programs.programs, LocalRemotes::find(own, gitDir));
        gathered.entries += own;
    }
    if (const std::optional<QString> unaskable = programs.unaskable()) {
        gathered.refused = refusedRun(unaskable->toUtf8());
        return gathered;
    }
    // What no value of ours switches off is allowed or not run at all: the question offers no
    // running without it, and a "without" anyway refuses the run (declinedOverrides).
    for (RepositoryProgram &program : programs.programs)
        program.cannotSwitchOff =
            !program.hook && !program.localPath && !KnownSafeSettings::switchesOff(program.setting.toUtf8());
    return gathered;
}

// A run the user asked for: the repository's programs run only once the consent allowed them.
GitResult runUserAction(const RunnerUse &runner, const QString &workingDirectory, const QStringList &args,
                        QProcessEnvironment env, const GitDirectories &dirs, const QStringList &submodules,
                        const GitRunner::Options &options)
{
    Gathered gathered = gatherPrograms(runner, workingDirectory, args, env, dirs, submodules, options);
    if (gathered.refused)
        return *gathered.refused;
    const GitAction action = options.action.value_or(GitActions::of(args));
    // The question is asked before git starts, and only when there is something to allow. A
    // question stays on screen as long as the user reads it, and the repository's files can be
    // written meanwhile: once answered, the configuration and hooks are read again, and what
    // differs from what the question showed is asked about again, so that the answer covers what
    // git will meet.
    constexpr int kMostQuestions = 3;
    ConsentAnswer answer(true);
    for (int asked = 0; !gathered.programs.isEmpty(); ++asked) {
        if (asked == kMostQuestions)
            return refusedRun("git was not run: the repository's programs and settings changed again each time you "
                              "were asked about them, so no answer could cover what git would run.");
        const QStringList shown = gathered.programs.fingerprints();
        answer = options.consent ? options.consent(gathered.programs) : ConsentAnswer(false);
        if (answer.refuses())
            return refusedRun(answer.reason().toUtf8());
        if (answer.cancels()) {
            GitResult cancelled;
            cancelled.started = true;
            cancelled.stopped = true;
            cancelled.declined = true;
            cancelled.err =
                "git was not run: the question about the repository's programs and settings was cancelled.";
            return cancelled;
        }
        gathered = gatherPrograms(runner, workingDirectory, args, env, dirs, submodules, options);
        if (gathered.refused)
            return *gathered.refused;
        if (gathered.programs.fingerprints() == shown)
            break;
    }
    const RepositoryPrograms &programs = gathered.programs;
    // In force are the safe keys and what the yes named for this action, nothing else: a key the
    // question did not name (the action was not thought to use it) is neutralised all the same,
    // and a yes to a question that named nothing allows nothing.
    QString error;
    const std::optional<QList<GitRunner::ConfigOverride>> overrides = answer.allows()
        ? ProgramSettings::allowedOverrides(gathered.entries, env, programs.programs, &error, action)
        : ProgramSettings::declinedOverrides(gathered.entries, env, &error, action);
    if (!overrides)
        return refusedRun(error.toUtf8());
    appendConfigOverrides(env, *overrides);
    if (answer.allows())
        appendConfigOverrides(env, ProgramSettings::asShown(gathered.workTreeEntries, programs.programs));
    QList<RepositoryProgram> withheld;
    if (!answer.allows())
        withheld = programs.programs;
    // A folder here runs that repository's hooks on a push. Git reaches one only after a yes to
    // a question that named one; whatever else leads git to a folder (a form the question did not
    // see) is refused by git itself: "transport 'file' not allowed".
    const bool localYes = answer.allows()
        && std::any_of(programs.programs.cbegin(), programs.programs.cend(),
                       [](const RepositoryProgram &program) { return program.localPath; });
    env.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), allowedTransports(options, localYes, action));
    GitResult result = runner(workingDirectory, args, env, options);
    result.withheld = std::move(withheld);
    return result;
}

// Where a run in a repository works and what it starts from: the same for the gathering before
// a question as for the run itself.
struct RunSetup {
    QProcessEnvironment env;
    GitDirectories dirs;
    QStringList submodules;
};

RunSetup setupOf(const GitRunner &runner, const QString &workingDirectory, const GitRunner::Options &options)
{
    RunSetup setup{GitRunEnvironment::base(options), {}, {}};
    // Git recurses into no submodule, but a command that compares the working tree with the
    // index (a removal, say) may still look inside each checked-out one, whatever form
    // its git folder takes, and reads its own configuration there: a user action names its
    // programs in the one question, and every run switches them off by name when they are not
    // allowed, since our settings reach that git. An open repository names its git folder and
    // working tree on every run (RepositoryContext::openAt).
    // The common folder named with it is the one git uses: "commondir" is not read again.
    const std::optional<GitRunLocation> &at = options.location;
    setup.dirs = !at || at->gitDir.isEmpty() ? GitDirectories::around(workingDirectory)
        : at->commonDir.isEmpty()            ? GitDirectories::of(at->gitDir, at->workTree)
                                             : GitDirectories::of(at->gitDir, at->workTree, at->commonDir);
    setup.submodules = SubmoduleGitDirs::find(setup.dirs, runner);
    return setup;
}

GitRunRecord recordOf(const GitRunner::Child &child)
{
    const QProcessEnvironment &env = child.env;
    return {child.workingDirectory,
            child.args,
            child.options.userAction,
            child.configurationRead,
            env.value(QStringLiteral("GIT_ALLOW_PROTOCOL")),
            env.value(QStringLiteral("GIT_OPTIONAL_LOCKS")) != QLatin1String("0"),
            env.value(QStringLiteral("GIT_DIR")),
            env.value(QStringLiteral("GIT_WORK_TREE"))};
}

} // namespace

struct GitRunner::State {
    mutable QMutex mutex;
    QString executable;
    Deadlines deadlines;
    /// See stopEveryRun(); read by every child while it runs.
    std::atomic<bool> stopped{false};
    /// The recorder attached (GitRunRecorder), if any.
    GitRunRecorder *recorder = nullptr;
};

GitRunner::GitRunner(QString executable) : m_state(std::make_unique<State>())
{
    m_state->executable = std::move(executable);
}

GitRunner::~GitRunner() = default;

void GitRunner::attach(GitRunRecorder *recorder)
{
    QMutexLocker lock(&m_state->mutex);
    Q_ASSERT(!recorder || !m_state->recorder);
    m_state->recorder = recorder;
}

QProcessEnvironment GitRunner::inheritedEnvironment(QProcessEnvironment env)
{
    return GitRunEnvironment::inherited(std::move(env));
}

QString GitRunner::executable() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->executable;
}

void GitRunner::setExecutable(const QString &path)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->executable = path;
}

GitResult GitRunner::run(const QString &workingDirectory, const QStringList &args) const
{
    return run(workingDirectory, args, Options());
}

std::optional<QList<GitRunner::ConfigOverride>> GitRunner::automaticOverrides(const QByteArray &scopedConfigListZ,
                                                                           QString *error)
{
    return ProgramSettings::automaticOverrides(ProgramSettings::parse(scopedConfigListZ, false),
                                               QProcessEnvironment::systemEnvironment(), error);
}

GitResult GitRunner::startChild(const Child &child) const
{
    GitProcessRun::Setup setup;
    {
        QMutexLocker lock(&m_state->mutex);
        setup.executable = m_state->executable;
        setup.deadlines = m_state->deadlines;
        if (m_state->recorder)
            m_state->recorder->note(recordOf(child));
    }
    setup.everyRunStopped = &m_state->stopped;
    return GitProcessRun::run(setup, child.workingDirectory, child.args, child.env, child.options);
}

GitResult GitRunner::run(const QString &workingDirectory, const QStringList &args, const Options &options) const
{
    const RunnerUse runner{[this](const Child &child) { return startChild(child); }, deadlines().readMs};
    if (options.noRepository) {
        QProcessEnvironment env = GitRunEnvironment::base(options);
        appendConfigOverrides(env, ProgramSettings::everyRun());
        return runner(workingDirectory, args, env, options);
    }
    RunSetup setup = setupOf(*this, workingDirectory, options);
    QProcessEnvironment &env = setup.env;
    const GitDirectories &dirs = setup.dirs;
    const QStringList &submodules = setup.submodules;
    const QStringList ownArgs = GitRunEnvironment::withoutSubmoduleRecursion(args);
    if (options.userAction)
        return runUserAction(runner, workingDirectory, ownArgs, env, dirs, submodules, options);
    const QStringList readArgs = GitRunEnvironment::outOfSubmoduleWorkTrees(ownArgs);

    QStringList key;
    if (options.configCache) {
        key = GitConfigCache::keyOf(workingDirectory, executable(), env);
        if (const std::optional<QList<ConfigOverride>> kept = options.configCache->kept(key, submodules)) {
            appendConfigOverrides(env, *kept);
            return withRefusedFetchNamed(runner(workingDirectory, readArgs, env, options));
        }
    }

    const qint64 readStartNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const ConfigReading reading = readConfiguration(runner, workingDirectory, dirs, submodules, env, options);
    if (reading.refused)
        return *reading.refused;
    const QString home = env.value(QStringLiteral("HOME"));
    QStringList files = GitConfigCache::expectedFiles(dirs, submodules, env);
    QByteArray scoped;
    for (const auto &[gitDir, listing] : reading.listings)
        scoped += GitConfigCache::withoutOrigins(listing, workingDirectory, home, files);
    QString error;
    const std::optional<QList<ConfigOverride>> overrides =
        ProgramSettings::automaticOverrides(ProgramSettings::parse(scoped, false), env, &error);
    if (!overrides)
        return refusedRun(error.toUtf8());
    appendConfigOverrides(env, *overrides);
    if (options.configCache)
        options.configCache->keep(key, submodules, std::move(files), *overrides, readStartNs);
    return withRefusedFetchNamed(runner(workingDirectory, readArgs, env, options));
}

GitRunner::Programs GitRunner::programsFor(const QString &workingDirectory, GitAction action,
                                           const Options &options) const
{
    const RunnerUse runner{[this](const Child &child) { return startChild(child); }, deadlines().readMs};
    Options asked = options;
    asked.userAction = true;
    asked.action = action;
    const RunSetup setup = setupOf(*this, workingDirectory, asked);
    Gathered gathered = gatherPrograms(runner, workingDirectory, {}, setup.env, setup.dirs, setup.submodules, asked);
    return {std::move(gathered.refused), std::move(gathered.programs)};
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

GitRunner::Deadlines GitRunner::deadlines() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->deadlines;
}

void GitRunner::setDeadlines(const Deadlines &deadlines)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->deadlines = deadlines;
}

void GitRunner::stopEveryRun()
{
    m_state->stopped = true;
}

QString GitRunner::notAnswered(const QStringList &args, int deadlineMs, const QString &why)
{
    return GitProcessRun::notAnswered(args, deadlineMs, why);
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
