/*
 * Runs branch switches and creations through git and holds the branch names and upstream state
 * that views show. Each action takes the repository from the hooks, gives a copy of it to
 * Background::run, and handles the outcome in a second callback. On success that callback updates
 * the members through the setters, which signal each change, and then asks for a refresh; on
 * failure it only reports, so the branches shown stay as they were. Reading and publishing are
 * separate steps: read() touches no member, so work that has no access to this object can call it,
 * and publish() applies the result.
 */
#include "RepositoryBranches.h"

#include "Services/Logger.h"

#include <cstdio>

namespace {

// A branch change and the branch lists read right after it.
struct BranchChange {
    // When this failed, `branches` stays empty, as the lists are read only after a success.
    GitOutcome<> outcome;
    RepositoryBranches::Info branches;
};

} // namespace

RepositoryBranches::RepositoryBranches(Logger &logger, const Generation &generation, Hooks hooks, QObject *parent)
    : QObject(parent), m_logger(logger), m_generation(generation), m_hooks(std::move(hooks))
{
}

void RepositoryBranches::note(Logger &logger, const QString &text)
{
    // Stdout is where these notes have always gone; they go to the log as well so they are
    // seen in the log viewer.
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    // A piped stdout is buffered in blocks, so without the flush a note could show up much later.
    std::fflush(stdout);
    logger.log(text, LogLevel::warning, LogCategory::git);
}

// Failures are logged and leave their part of Info unset rather than failing the whole read. The
// upstream is read on its own, so it can be set while the branches are not, or the other way
// round.
RepositoryBranches::Info RepositoryBranches::read(const Repository &repo, Logger &logger)
{
    Info info;
    if (const GitOutcome<std::optional<UpstreamState>> upstream = repo.upstreamState())
        info.upstream = upstream.value();
    else
        note(logger, QStringLiteral("Failed to read the upstream branch: ") + upstream.detail());
    const GitOutcome<QString> current = repo.getCurrentBranch();
    if (!current) {
        note(logger, QStringLiteral("Failed to load branch info: ") + current.detail());
        return info;
    }
    const GitOutcome<BranchList> all = repo.getAllBranches();
    if (!all) {
        note(logger, QStringLiteral("Failed to load branch info: ") + all.detail());
        return info;
    }
    // Assigned only once both reads succeeded, so the current branch and the lists are set
    // together or not at all.
    info.current = current.value();
    info.all = all.value();
    return info;
}

QString RepositoryBranches::carriedChangesText(const QString &branch, const QStringList &paths)
{
    // The two-argument arg() fills both places in one pass, so a branch named "a%2" is shown as it
    // is instead of having the path list put into its name.
    return QStringLiteral("Switched to '%1' with your uncommitted changes carried over: %2")
        .arg(branch, RepositoryActions::pathListText(paths, 8));
}

// An unset part means its read failed, and what is shown for it then stays. clear() is what
// empties the values.
void RepositoryBranches::publish(const Info &info)
{
    if (info.current)
        setCurrentBranch(*info.current);
    if (info.all)
        setAvailableBranches(*info.all);
    if (info.upstream)
        setUpstreamState(*info.upstream);
}

void RepositoryBranches::clear()
{
    setCurrentBranch({});
    setAvailableBranches({});
    setUpstreamState(std::nullopt);
}

void RepositoryBranches::switchToBranch(const QString &name)
{
    const std::shared_ptr<Repository> repository = m_hooks.repository();
    if (!repository)
        return;
    m_logger.log(QStringLiteral("Switching to branch: ") + name, LogLevel::info, LogCategory::git);
    Background::run(this, m_generation, [repo = *repository, name] { return repo.actions().switchToBranch(name); },
                    [this, name](const GitOutcome<QStringList> &outcome) {
                        if (!outcome) {
                            m_hooks.reportFailure(QStringLiteral("Failed to switch branch: "), outcome.failure());
                            return;
                        }
                        // The lists are not read again here: a switch to an existing branch
                        // changes only which one is current.
                        setCurrentBranch(name);
                        // Changes that came along must not look as if the branch had them.
                        m_hooks.showNotice(outcome.value().isEmpty() ? QString()
                                                                     : carriedChangesText(name, outcome.value()));
                        m_hooks.refresh();
                        m_logger.log(QStringLiteral("Successfully switched to branch: ") + name, LogLevel::info,
                                     LogCategory::git);
                    });
}

void RepositoryBranches::createBranch(const QString &name)
{
    const std::shared_ptr<Repository> repository = m_hooks.repository();
    if (!repository)
        return;
    Background::run(this, m_generation, [repo = *repository, name, &logger = m_logger]() mutable {
        BranchChange change{repo.actions().createBranch(name), {}};
        // Read in the same background task, after the creation, so that the lists include the new
        // branch.
        if (change.outcome)
            change.branches = read(repo, logger);
        return change;
    }, [this, name](const BranchChange &change) {
        if (!change.outcome) {
            m_hooks.reportFailure(QStringLiteral("Failed to create branch: "), change.outcome.failure());
            return;
        }
        // Set from the requested name first, so it is right even when read() failed and publish()
        // has no current branch to apply.
        setCurrentBranch(name);
        publish(change.branches);
        m_hooks.refresh();
    });
}

void RepositoryBranches::trackRemoteBranch(const QString &remoteBranch)
{
    const std::shared_ptr<Repository> repository = m_hooks.repository();
    if (!repository)
        return;
    m_logger.log(QStringLiteral("Creating a local branch tracking: ") + remoteBranch, LogLevel::info,
                 LogCategory::git);
    Background::run(this, m_generation, [repo = *repository, remoteBranch, &logger = m_logger]() mutable {
        const GitOutcome<QString> tracked = repo.actions().trackRemoteBranch(remoteBranch);
        // Only success or failure is carried on; the name git's action returned is dropped, and
        // the current branch comes from read() through publish().
        BranchChange change{tracked ? GitOutcome<>::success() : tracked.failed(), {}};
        if (change.outcome)
            change.branches = read(repo, logger);
        return change;
    }, [this](const BranchChange &change) {
        if (!change.outcome) {
            // git's reason already says what failed; it is shown whole after the prefix.
            m_hooks.showError(QStringLiteral("Failed to switch branch: ") + change.outcome.text());
            m_logger.log(QStringLiteral("Failed to switch branch: ") + change.outcome.detail(), LogLevel::error,
                         LogCategory::git);
            return;
        }
        publish(change.branches);
        m_hooks.refresh();
    });
}

void RepositoryBranches::setCurrentBranch(const QString &branch)
{
    // Signals even when the value is the same, so creating a branch can emit this twice: once for
    // the name and once from publish().
    m_currentBranch = branch;
    Q_EMIT currentBranchChanged();
}

void RepositoryBranches::setAvailableBranches(const BranchList &branches)
{
    // Both lists first: a listener of either signal reads the two together.
    m_availableBranches = branches.local;
    m_remoteBranches = branches.remote;
    Q_EMIT availableBranchesChanged();
    Q_EMIT remoteBranchesChanged();
}

void RepositoryBranches::setUpstreamState(const std::optional<UpstreamState> &state)
{
    m_upstreamState = state;
    Q_EMIT upstreamStateChanged();
}
