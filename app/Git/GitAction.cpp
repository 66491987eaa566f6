#include "GitAction.h"

#include "KnownSafeSettings.h"

#include <QHash>

namespace {

// The command of a git command line, past the options before it ("-c key=value", "-C dir").
QString commandOf(const QStringList &args, qsizetype *at)
{
    qsizetype i = 0;
    while (i < args.size() && args.at(i).startsWith(QLatin1Char('-'))) {
        if (args.at(i) == QLatin1String("-c") || args.at(i) == QLatin1String("-C"))
            ++i;
        ++i;
    }
    *at = i;
    return i < args.size() ? args.at(i) : QString();
}

// Hooks by the actions that may run them: every name git runs a hook by, and no other. Every
// write of the index may run post-index-change and every update of a ref (a reset to a commit
// too) reference-transaction. A push to a folder here, this repository itself included
// (branch.<name>.pushRemote = "."), runs the receiving side's hooks of that repository, its
// housekeeping and, pushed into its checked-out branch, the update of its index. A commit, fetch
// or push may start git's automatic housekeeping, which runs pre-auto-gc; a rebase commits as a
// commit does, post-commit included, and a step that concludes one (--continue) commits through
// `git commit`, pre-commit included.
const QHash<QString, QList<GitAction>> &hookActions()
{
    using A = GitAction;
    static const QHash<QString, QList<GitAction>> hooks{
        {QStringLiteral("pre-commit"), {A::commit, A::join}},
        {QStringLiteral("prepare-commit-msg"), {A::commit, A::pull, A::join}},
        {QStringLiteral("commit-msg"), {A::commit, A::pull, A::join}},
        {QStringLiteral("post-commit"), {A::commit, A::pull, A::join}},
        {QStringLiteral("post-rewrite"), {A::commit, A::pull, A::join}},
        {QStringLiteral("pre-merge-commit"), {A::pull, A::join}},
        {QStringLiteral("post-merge"), {A::pull, A::join}},
        {QStringLiteral("pre-rebase"), {A::pull, A::join}},
        {QStringLiteral("post-checkout"), {A::stage, A::checkout, A::pull, A::join}},
        {QStringLiteral("post-index-change"), {A::commit, A::stage, A::checkout, A::push, A::pull, A::join}},
        {QStringLiteral("reference-transaction"),
         {A::commit, A::stage, A::checkout, A::push, A::fetch, A::pull, A::join}},
        {QStringLiteral("pre-auto-gc"), {A::commit, A::push, A::fetch, A::pull, A::join}},
        {QStringLiteral("pre-push"), {A::push}},
        {QStringLiteral("pre-receive"), {A::push}},
        {QStringLiteral("update"), {A::push}},
        {QStringLiteral("proc-receive"), {A::push}},
        {QStringLiteral("post-receive"), {A::push}},
        {QStringLiteral("post-update"), {A::push}},
        {QStringLiteral("push-to-checkout"), {A::push}},
        // An am step applies patches: the program runs no other command that does.
        {QStringLiteral("applypatch-msg"), {A::join}},
        {QStringLiteral("pre-applypatch"), {A::join}},
        {QStringLiteral("post-applypatch"), {A::join}},
        // Mail and the file-system monitor (off for every run): nothing this program runs.
        {QStringLiteral("sendemail-validate"), {}},
        {QStringLiteral("fsmonitor-watchman"), {}},
    };
    return hooks;
}

} // namespace

GitAction GitActions::of(const QStringList &args)
{
    qsizetype at = 0;
    const QString command = commandOf(args, &at);
    if (command == QLatin1String("commit"))
        return GitAction::commit;
    if (command == QLatin1String("push"))
        return GitAction::push;
    if (command == QLatin1String("fetch"))
        return GitAction::fetch;
    if (command == QLatin1String("pull"))
        return GitAction::pull;
    // Continuing, skipping or aborting what git stopped in joins histories already here: only a
    // pull fetches first.
    static const QStringList joining{QStringLiteral("merge"), QStringLiteral("rebase"), QStringLiteral("cherry-pick"),
                                     QStringLiteral("revert"), QStringLiteral("am")};
    if (joining.contains(command))
        return GitAction::join;
    // "checkout <commit> -- <paths>" puts files back; without paths ("checkout <branch> --") it
    // switches branch.
    if (command == QLatin1String("checkout")) {
        const qsizetype paths = args.indexOf(QStringLiteral("--"), at);
        return paths >= 0 && paths + 1 < args.size() ? GitAction::stage : GitAction::checkout;
    }
    if (command == QLatin1String("switch") || command == QLatin1String("branch"))
        return GitAction::checkout;
    static const QStringList staging{QStringLiteral("add"), QStringLiteral("rm"), QStringLiteral("mv"),
                                     QStringLiteral("restore"), QStringLiteral("reset"),
                                     QStringLiteral("update-index")};
    if (staging.contains(command))
        return GitAction::stage;
    return GitAction::other;
}

unsigned GitActions::uses(GitAction action)
{
    using namespace KnownSafeSettings;
    // What reaches a remote is decided once, by reachesRemote(): the runner cuts every transport
    // of any other action, so a question that named its remote settings would ask about what
    // git cannot use there.
    const unsigned remote = reachesRemote(action) ? unsigned(kRemote) : 0u;
    switch (action) {
    case GitAction::commit:
        return kTree | kRecord | remote;
    case GitAction::stage:
    case GitAction::checkout:
        return kTree | remote;
    // A signed push signs with the same program as a commit.
    case GitAction::push:
        return kRecord | remote;
    case GitAction::fetch:
        return remote;
    case GitAction::pull:
    case GitAction::join:
    case GitAction::other:
        return (kAnyAction & ~unsigned(kRemote)) | remote;
    }
    return (kAnyAction & ~unsigned(kRemote)) | remote;
}

bool GitActions::reachesRemote(GitAction action)
{
    return action == GitAction::push || action == GitAction::fetch || action == GitAction::pull;
}

const QStringList &GitActions::hookNames()
{
    static const QStringList names = [] {
        QStringList all = hookActions().keys();
        all.sort();
        return all;
    }();
    return names;
}

bool GitActions::runsHook(GitAction action, const QString &name)
{
    const auto found = hookActions().constFind(name);
    return found != hookActions().constEnd() && (action == GitAction::other || found->contains(action));
}
