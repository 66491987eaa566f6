#include "GitRunEnvironment.h"

namespace GitRunEnvironment {

namespace {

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

} // namespace

QProcessEnvironment inherited(QProcessEnvironment env)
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

// Git reads GIT_CONFIG_COUNT/KEY_n/VALUE_n after every configuration file; what ProgramSettings
// decides goes in here.
void appendConfigOverrides(QProcessEnvironment &env, const QList<GitConfigOverride> &overrides)
{
    // Entries a caller already put in the run's environment (Options::extraEnv) stay, in front of ours;
    // the program's own environment never carries any (inherited()).
    bool ok = true;
    const QString existing = env.value(QStringLiteral("GIT_CONFIG_COUNT"));
    int count = existing.isEmpty() ? 0 : existing.toInt(&ok);
    if (!ok || count < 0)
        count = 0;
    for (const GitConfigOverride &o : overrides) {
        env.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(count), o.key);
        env.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(count), o.value);
        ++count;
    }
    env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(count));
}

// GIT_ALLOW_PROTOCOL's value. A read the program makes by itself reaches no network: git
// fetches by itself when a partial clone lacks an object a status or diff needs, through
// whatever proxy and with whatever credentials the configuration names, so an automatic run
// allows no transport at all (an empty list: git refuses each, "transport 'https' not
// allowed"), only what a caller standing in for the user's terminal names. A user action that
// reaches a remote (push, fetch, pull) reaches the network transports; inside a repository a folder on this machine only with `localYes`
// (a yes that named one), since the hooks of the repository there run on a push, and git may
// be led to a folder by more keys and files than any list names.
QString allowedTransports(const GitRunOptions &options, bool localYes, std::optional<GitAction> action)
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

QProcessEnvironment base(const GitRunOptions &options)
{
    QProcessEnvironment env = inherited(QProcessEnvironment::systemEnvironment());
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
    if (options.location) {
        // Git would otherwise look for its folder again on every run, and take the working tree
        // from the repository's own file (core.worktree, core.bare), which no value of ours
        // reaches: a repository changed after open would send a switch or a revert to any folder
        // of the user's. Named, git works where the user opened and nowhere else. The common
        // folder is the one the git folder named at open: git reads "commondir" again on every
        // run, and one written later would hand it another configuration and other hooks.
        if (options.location->commonDir.isEmpty())
            env.remove(QStringLiteral("GIT_COMMON_DIR"));
        else
            env.insert(QStringLiteral("GIT_COMMON_DIR"), options.location->commonDir);
        env.insert(QStringLiteral("GIT_DIR"), options.location->gitDir);
        env.insert(QStringLiteral("GIT_WORK_TREE"), options.location->workTree);
    }
    if (!options.variant.indexFile.isEmpty())
        env.insert(QStringLiteral("GIT_INDEX_FILE"), options.variant.indexFile);
    if (!options.variant.literalPathspecs)
        env.insert(QStringLiteral("GIT_LITERAL_PATHSPECS"), QStringLiteral("0"));
    if (options.variant.noEditor)
        env.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral(":"));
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

QProcessEnvironment forSubmoduleConfiguration(QProcessEnvironment env)
{
    env.remove(QStringLiteral("GIT_COMMON_DIR"));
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
        args.insert(i + 1, kGitOutsideSubmodules);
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
        args.insert(i + 1, kGitNoSubmoduleRecursion);
    return args;
}

} // namespace GitRunEnvironment
