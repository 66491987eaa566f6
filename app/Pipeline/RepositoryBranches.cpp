#include "RepositoryBranches.h"

#include "Git/PathListText.h"
#include "Git/Repository.h"
#include "ProgramPlan.h"

#include "Services/CommitJournal.h"
#include "Services/Logger.h"

#include <cstdio>

namespace {

// A branch change and the branch lists read right after it.
struct BranchChange {
    GitOutcome<RepositoryBranches::Moved> outcome;
    RepositoryBranches::Info branches;
};

} // namespace

RepositoryBranches::RepositoryBranches(Logger &logger, SnapshotStore &store, const CommitJournal *journal,
                                       QObject *parent)
    : QObject(parent), m_logger(logger), m_store(store), m_journal(journal)
{
}

void RepositoryBranches::note(Logger &logger, const QString &text)
{
    // Stdout is where these notes have always gone; they go to the log as well so they are
    // seen in the log viewer.
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
    logger.log(text, LogLevel::warning, LogCategory::git);
}

RepositoryBranches::Info RepositoryBranches::read(const Repository &repo, Logger &logger)
{
    Info info;
    // A look at a file, never a git run: read first, so a read that fails later still has it.
    info.leftoverLock = repo.actions().leftoverLockNotice();
    info.stop = repo.actions().operationStop();
    info.operation = info.stop.operation;
    // Read once: the upstream's counts are of the branch the list shows as current.
    const GitOutcome<QString> current = repo.getCurrentBranch();
    if (const GitOutcome<std::optional<UpstreamState>> upstream =
            repo.upstreamState(current ? std::optional<QString>(current.value()) : std::nullopt))
        info.upstream = upstream.value();
    else
        note(logger, QStringLiteral("Failed to read the upstream branch: ") + upstream.detail());
    if (!current) {
        note(logger, QStringLiteral("Failed to load branch info: ") + current.detail());
        return info;
    }
    const GitOutcome<BranchList> all = repo.getAllBranches();
    if (!all) {
        note(logger, QStringLiteral("Failed to load branch info: ") + all.detail());
        return info;
    }
    info.current = current.value();
    info.all = all.value();
    return info;
}

QString RepositoryBranches::carriedChangesText(const QString &branch, const QStringList &paths)
{
    return QStringLiteral("Switched to '%1' with your uncommitted changes carried over: %2")
        .arg(branch, pathListText(paths, 8));
}

void RepositoryBranches::apply(const Info &info, RepositorySnapshot &snapshot)
{
    if (info.current)
        setCurrentBranch(snapshot, *info.current);
    if (info.all) {
        snapshot.availableBranches = info.all->local;
        snapshot.remoteBranches = info.all->remote;
    }
    if (info.upstream)
        setUpstreamState(snapshot, *info.upstream);
    snapshot.operation = info.operation;
    snapshot.operationStop = info.stop;
    if (info.leftoverLock)
        followLock(snapshot, *info.leftoverLock);
}

void RepositoryBranches::publish(const Info &info)
{
    m_store.update([&](RepositorySnapshot &s) { apply(info, s); });
}

void RepositoryBranches::cancel()
{
    m_reload.cancel();
    m_change.cancel();
}

void RepositoryBranches::reset(std::shared_ptr<Repository> repository)
{
    cancel();
    m_repository = std::move(repository);
    m_noticeShown = false;
    m_noticeBranch.clear();
    m_noticeUpstream.reset();
    m_noticeIsLock = false;
}

void RepositoryBranches::reload()
{
    if (!m_repository)
        return;
    Repository repo = *m_repository;
    // Only reads: git takes no optional lock, so nothing the user or the agent runs meanwhile
    // finds the index locked by us.
    repo.setBackground(true);
    m_reload.run([repo, &logger = m_logger](Background::StopToken stop) mutable {
        repo.setStop(stop);
        return read(repo, logger);
    },
                 [this](const Info &info) { publish(info); });
}

void RepositoryBranches::showNotice(const QString &text, std::optional<std::optional<UpstreamState>> about)
{
    m_store.update([&](RepositorySnapshot &s) { setNotice(s, text, about); });
}

void RepositoryBranches::setNotice(RepositorySnapshot &snapshot, const QString &text,
                                   std::optional<std::optional<UpstreamState>> about)
{
    m_noticeShown = !text.isEmpty();
    m_noticeBranch = snapshot.currentBranch;
    m_noticeUpstream = std::move(about);
    m_noticeIsLock = false;
    snapshot.gitNotice = text;
}

void RepositoryBranches::followLock(RepositorySnapshot &snapshot, const QString &lockNotice)
{
    if (lockNotice.isEmpty()) {
        if (m_noticeShown && m_noticeIsLock)
            setNotice(snapshot, {});
        return;
    }
    // Another word stands until what it says no longer holds; the lock's is said again after.
    if (m_noticeShown && !m_noticeIsLock)
        return;
    setNotice(snapshot, lockNotice);
    m_noticeIsLock = true;
}

namespace {

/// Writes the note of a move of the tree in `path` from HEAD to `target` (a ref), as git is about
/// to start: the next start names what a kill or a signal left half-written.
QString noteMove(const CommitJournal::Place &journal, const RepositoryActions &actions, const QString &path,
                 const QString &branch, const QString &target, bool tracking, QString &from, QString &to)
{
    const GitOutcome<QString> head = actions.commitOf(QStringLiteral("HEAD"));
    const GitOutcome<QString> there = actions.commitOf(target);
    if (!head || !there)
        return {};
    from = head.value();
    to = there.value();
    return journal.beginSwitch(path, branch, from, to, tracking);
}

/// The note of a move that ended goes only when nothing of it is left half-written: git
/// refused, or finished; a git stopped half way (a signal, a deadline) leaves it for the
/// next start, as a kill would.
void endMove(RepositoryActions &actions, const QString &note, bool moved, const QString &from, const QString &to,
             Logger &logger)
{
    if (note.isEmpty())
        return;
    if (!moved) {
        const GitOutcome<QStringList> half = actions.halfSwitchedPaths(from, to);
        if (!half || !half.value().isEmpty()) {
            logger.log(half ? QStringLiteral("The switch stopped with %L1 files half-written; the next start names them")
                                  .arg(half.value().size())
                            : QStringLiteral("What the switch left could not be read (%1); the next start looks again")
                                  .arg(half.text()),
                       LogLevel::warning, LogCategory::git);
            return;
        }
    }
    CommitJournal::end(note);
}

} // namespace

void RepositoryBranches::switchToBranch(const QString &name)
{
    m_logger.log(QStringLiteral("Switching to branch: ") + name, LogLevel::info, LogCategory::git);
    const QString path = m_repository ? m_repository->path() : QString();
    changeBranch(QStringLiteral("Failed to switch branch: "),
                 [name, path, journal = journalPlace(),
                  &logger = m_logger](RepositoryActions actions) -> GitOutcome<Moved> {
                     QString note;
                     QString from;
                     QString to;
                     const GitOutcome<QStringList> switched = actions.switchToBranch(name, [&] {
                         note = noteMove(journal, actions, path, name, QStringLiteral("refs/heads/") + name, false, from, to);
                     });
                     endMove(actions, note, switched.ok(), from, to, logger);
                     if (!switched)
                         return switched.failed<Moved>();
                     return Moved{name, switched.value()};
                 });
}

void RepositoryBranches::createBranch(const QString &name)
{
    changeBranch(QStringLiteral("Failed to create branch: "), [name](RepositoryActions actions) -> GitOutcome<Moved> {
        const GitOutcome<> created = actions.createBranch(name);
        if (!created)
            return created.failed<Moved>();
        // A new branch starts from the commit the tree came from: nothing was carried anywhere.
        return Moved{name, {}};
    });
}

void RepositoryBranches::trackRemoteBranch(const QString &remoteBranch)
{
    m_logger.log(QStringLiteral("Creating a local branch tracking: ") + remoteBranch, LogLevel::info,
                 LogCategory::git);
    const QString path = m_repository ? m_repository->path() : QString();
    changeBranch(QStringLiteral("Failed to switch branch: "),
                 [remoteBranch, path, journal = journalPlace(),
                  &logger = m_logger](RepositoryActions actions) -> GitOutcome<Moved> {
                     QString note;
                     QString from;
                     QString to;
                     const GitOutcome<RepositoryActions::TrackedBranch> tracked =
                         actions.trackRemoteBranch(remoteBranch, [&] {
                             note = noteMove(journal, actions, path, remoteBranch,
                                             QStringLiteral("refs/remotes/") + remoteBranch, true, from, to);
                         });
                     endMove(actions, note, tracked.ok(), from, to, logger);
                     if (!tracked)
                         return tracked.failed<Moved>();
                     return Moved{tracked.value().branch, tracked.value().carried};
                 });
}

void RepositoryBranches::changeBranch(const QString &failurePrefix,
                                      std::function<GitOutcome<Moved>(RepositoryActions)> move)
{
    if (!m_repository)
        return;
    // A newer change, a reset or a cancel from here on makes this one nobody's, question and all.
    const Background::Task::Ticket planned = m_change.renew();
    ProgramPlan::start(this, *m_repository, {GitAction::checkout, GitAction::stage},
                       [this, planned, failurePrefix, move = std::move(move)](Repository granted) mutable {
        if (!planned.isCurrent())
            return;
        m_change.run([repo = std::move(granted), move = std::move(move), &logger = m_logger]() mutable {
            BranchChange change{move(repo.actions()), {}};
            if (change.outcome)
                change.branches = read(repo, logger);
            return change;
        }, [this, failurePrefix](const BranchChange &change) {
            if (!change.outcome) {
                Q_EMIT changeFailed(failurePrefix, change.outcome.failure());
                return;
            }
            // A reload that began before the move read the branch it left.
            m_reload.cancel();
            const Moved &moved = change.outcome.value();
            m_store.update([&](RepositorySnapshot &s) {
                setCurrentBranch(s, moved.branch);
                // Changes that came along must not look as if the branch had them; a move that
                // carried nothing leaves no word of an earlier one.
                setNotice(s, moved.carried.isEmpty() ? QString() : carriedChangesText(moved.branch, moved.carried));
                apply(change.branches, s);
            });
            Q_EMIT treeMoved();
            m_logger.log(QStringLiteral("Successfully switched to branch: ") + moved.branch, LogLevel::info,
                         LogCategory::git);
            Q_EMIT switched(moved.carried.isEmpty() ? QStringLiteral("Switched to branch '%1'").arg(moved.branch)
                                                    : carriedChangesText(moved.branch, moved.carried));
        });
    });
}

void RepositoryBranches::setCurrentBranch(RepositorySnapshot &snapshot, const QString &branch)
{
    snapshot.currentBranch = branch;
    // What the notice said was about another branch (the user's or the agent's switch).
    if (m_noticeShown && branch != m_noticeBranch)
        setNotice(snapshot, {});
}

void RepositoryBranches::setUpstreamState(RepositorySnapshot &snapshot, const std::optional<UpstreamState> &state)
{
    snapshot.upstream = state;
    // A fetch's word on where the branch stands is false once it stands elsewhere.
    if (m_noticeShown && m_noticeUpstream && *m_noticeUpstream != state)
        setNotice(snapshot, {});
}

#include "moc_RepositoryBranches.cpp"
