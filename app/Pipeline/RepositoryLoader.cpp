#include "RepositoryLoader.h"

#include "Git/IndexEntries.h"
#include "Git/Repository.h"

#include "CommitSelection.h"
#include "RepositoryBranches.h"

#include "FileChangeList.h"
#include "FileTreeBuilder.h"
#include "Platform/Background.h"
#include "Platform/FileAccess.h"
#include "Platform/GitRefStamp.h"
#include "Services/GitLogging.h"
#include "Services/Logger.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>

#include <functional>
#include <tuple>
#include <utility>
#include <stop_token>

namespace {

const QString kExpandedPathsKey = QStringLiteral("FileTreeExpandedPaths");

// `prefix` and the reason, without the prefix twice when the reason already carries it.
QString failureText(const QString &prefix, const QString &description)
{
    QString reason = description.trimmed();
    if (reason.startsWith(prefix))
        reason.remove(0, prefix.size());
    return prefix + (reason.isEmpty() ? QStringLiteral("git gave no reason.") : reason);
}

// The working copy's user.name; empty when it has none or git cannot tell.
QString readGitUser(const Repository &repo, Logger &logger)
{
    const GitOutcome<QString> name = repo.userName();
    if (!name) {
        RepositoryBranches::note(logger, QStringLiteral("Failed to load git user: ") + name.detail());
        return {};
    }
    return name.value();
}

// A logo is a small picture; anything bigger is not one worth holding for the window.
constexpr qint64 kLogoReadCap = 4 * 1024 * 1024;
constexpr int kLogoMaxSide = 4096;

QImage readLogo(const QString &folder)
{
    for (const QString &candidate : RepositoryLoader::logoCandidates()) {
        // Only a regular file inside the repository, never waited on: a FIFO named like a logo
        // must not hold the load, and a link named like one shows nothing of what it leads to.
        FileAccess::ReadResult read =
            FileAccess::readInWorkingTree(folder + QLatin1Char('/') + candidate, folder, kLogoReadCap);
        if (!read.ok() || read.symbolicLink)
            continue;
        QBuffer buffer(&read.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kLogoMaxSide || size.height() > kLogoMaxSide))
            continue;
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}

// Why `path` cannot be opened at all, in the user's words; git's would be about a chdir.
std::optional<QString> folderProblem(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return std::nullopt;
    if (info.exists())
        return QStringLiteral("'%1' is not a folder.").arg(path);
    return QStringLiteral("The folder '%1' does not exist.").arg(path);
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

struct RepositoryLoader::LoadResult {
    std::optional<GitFailure> failure;
    std::shared_ptr<Repository> repository;
    QString name;
    QImage logo;
    FileTreeBuilder::TreeResult tree;
    StatusMap status;
    FileChangeSummary summary;
    QList<FileItem> changes;
    bool hasSubmodules = false;
    // Read beside the status: none of them can fail the load.
    RepositoryBranches::Info branches;
    QString gitUser;
    QString remoteURL;
    QString leftoverLock;
    QByteArray refsStamp; ///< GitRefStamp as the load began its reads
    /// The index's entries the untracked files were found with, and the stamp they were read
    /// at: what is staged against HEAD is read from them once the load is shown.
    std::shared_ptr<const IndexEntries> entries;
    FileStamp entriesRead;
};

QString RepositoryLoader::goneText(const QString &path)
{
    return RefreshWork::goneText(path);
}

QString RepositoryLoader::errorText(const QString &text)
{
    // git's "error:" and "fatal:" labels say nothing to the reader; the reason after them does.
    static const QRegularExpression labels(QStringLiteral("(^|\\n|: )(?:error|fatal): "));
    QString shown = text.trimmed();
    shown.replace(labels, QStringLiteral("\\1"));
    return shown;
}

RepositoryLoader::RepositoryLoader(std::shared_ptr<GitRunner> runner, Logger &logger, Preferences &preferences,
                                   Clock &clock, RepositoryBranches &branches, CommitSelection &selection,
                                   SnapshotStore &store, QObject *parent)
    : QObject(parent), m_runner(std::move(runner)), m_logger(logger), m_preferences(preferences), m_clock(clock), m_branches(branches),
      m_selection(selection), m_store(store), m_gitLog(gitLogTo(logger))
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        // "Show hidden files" decides what the walk lists: the tree follows a change at once.
        if (key == QLatin1String("showHiddenFiles") && m_store.current()->repository)
            refresh();
    });
}

void RepositoryLoader::log(const QString &message, LogLevel level, LogCategory category,
                              std::source_location where) const
{
    m_logger.log(message, level, category, where);
}


RepositoryLoader::~RepositoryLoader() = default;

const QStringList &RepositoryLoader::logoCandidates()
{
    static const QStringList candidates{
        QStringLiteral("logo.png"),         QStringLiteral("icon.png"),         QStringLiteral("logo.jpg"),
        QStringLiteral("icon.jpg"),         QStringLiteral(".git/logo.png"),    QStringLiteral(".git/icon.png"),
        QStringLiteral("assets/logo.png"),  QStringLiteral("assets/icon.png"),  QStringLiteral("resources/logo.png"),
        QStringLiteral("resources/icon.png"),
    };
    return candidates;
}

// ---------------------------------------------------------------------------------------
// Loading

void RepositoryLoader::loadRepository(const QString &path)
{
    log(QStringLiteral("Loading repository at: ") + path, LogLevel::info, LogCategory::fileOperations);
    dropRunningWork();
    m_store.update([](RepositorySnapshot &s) {
        s.isLoading = true;
        s.errorMessage.clear();
    });

    const bool hidden = PreferenceDefaults::boolean(m_preferences, QStringLiteral("showHiddenFiles"));
    // A load replaced by another, or by a close, ends its git at once (the task's stop).
    m_load.run([runner = m_runner, path, hidden, plans = m_store.current()->revealedPlanFiles, gitLog = m_gitLog,
                      question = m_programQuestion,
                      recorded = m_programQuestion ? m_programQuestion->recorded() : ProgramConsent(),
                      &logger = m_logger](Background::StopToken stop) {
        auto result = std::make_shared<LoadResult>();
        if (const std::optional<QString> problem = folderProblem(path)) {
            result->failure = GitFailure{*problem, {}};
            return result;
        }
        // The walk stays inside the chosen folder and does not depend on the open check, so the
        // two run side by side; what it found is used only when the folder opened. Git's status
        // waits for the check: git may work on a folder elsewhere (core.worktree), which is read
        // only once the user said yes to it.
        // The walk ends early once the load is replaced or its status failed: its result would
        // only be dropped, and the failure would wait for it.
        std::stop_source walkStop;
        const std::stop_callback replaced(stop, [&walkStop] { walkStop.request_stop(); });
        Background::Piece<std::shared_ptr<FileTreeBuilder::Listing>> listing =
            Background::fork([path, hidden, plans, walk = walkStop.get_token()] {
                return FileTreeBuilder::listTree(path, hidden, plans, walk);
            });
        auto repo = std::make_shared<Repository>(runner, path, gitLog);
        // The open may start git elsewhere only after a yes already on record: it asks nobody.
        repo->setProgramConsent(recorded);
        repo->setProgramQuestion(question);
        // Only for the reads of this load: the window's repository is never stopped by it.
        repo->setStop(stop);
        // The load leaves the index as it is: the window watches it for changes made outside,
        // and a load that rewrote it would be followed by a refresh of its own making.
        repo->setBackground(true);
        const GitOutcome<> opened = repo->open();
        // The user's actions get a grant of their own, once asked (ProgramPlan).
        repo->setProgramConsent({});
        if (!opened) {
            walkStop.request_stop();
            result->failure = opened.failure();
        } else {
            result->repository = repo;
            const QString root = repo->path();
            // Before the branches and the status are read: what is written after this is told
            // apart once the watcher looks (RepositoryWatch::start).
            result->refsStamp = GitRefStamp::of(root);
            // The branches, the user and the remote are read beside the status, so the load is
            // announced once, with all of it, no later than the tree alone would be.
            Background::Piece<std::shared_ptr<LoadResult>> details([detailsRepo = *repo, &logger] {
                auto read = std::make_shared<LoadResult>();
                read->branches = RepositoryBranches::read(detailsRepo, logger);
                read->gitUser = readGitUser(detailsRepo, logger);
                read->remoteURL = detailsRepo.getRemoteURL().value_or(QString());
                return read;
            });
            // The walk began at the chosen folder; when that is a sub-folder of the working
            // tree, the whole tree is walked instead, beside the status. Git's porcelain paths
            // are relative to the top level wherever it ran, so the status stays good.
            const bool wholeTree = QDir::cleanPath(root) != QDir::cleanPath(path);
            std::optional<Background::Piece<std::shared_ptr<FileTreeBuilder::Listing>>> whole;
            if (wholeTree)
                whole.emplace([root, hidden, plans, walk = walkStop.get_token()] {
                    return FileTreeBuilder::listTree(root, hidden, plans, walk);
                });
            std::shared_ptr<FileTreeBuilder::Listing> walked;
            bool walkJoined = false;
            const auto joinWalk = [&] {
                if (walkJoined)
                    return;
                walkJoined = true;
                walked = listing.join();
                if (whole)
                    walked = whole->join();
            };
            // The status reads with what the open check read of the configuration. Git reads what
            // the index tracks; the untracked files are taken from the walk meanwhile, which lists
            // every folder for the tree anyway, so git's own walk of them is not paid twice.
            const GitOutcome<StatusMap> status =
                repo->getStatusFinding([&]() -> GitOutcome<std::optional<Repository::FoundUntracked>> {
                    const FileStamp index = repo->indexStamp();
                    std::optional<IndexEntries::Compared> read = IndexEntries::read(index.path, nullptr, {}, 0);
                    // What git's status passes over comes from the same read, beside the status
                    // rather than after it: the status finds it kept for the index it read.
                    if (read) {
                        repo->noteHiddenEntries(read->read.stamp, read->hidden);
                        result->entries = read->entries;
                        result->entriesRead = read->read.stamp;
                    }
                    joinWalk();
                    if (!read || !walked)
                        return std::optional<Repository::FoundUntracked>();
                    const GitOutcome<std::optional<QStringList>> found = FileTreeBuilder::untrackedIn(
                        *walked, *read->entries, [&repo](const QStringList &paths) { return repo->untrackedIgnoredAmong(paths); });
                    // A load replaced meanwhile ends here, and so does a git that did not answer
                    // (git's own walk would read the same ignore files and wait as long); anything
                    // else it could not answer (a folder turned into a link since the walk) is left
                    // to git's own walk.
                    if (!found && (repo->stopRequested() || found.failure().timedOut))
                        return found.failure();
                    if (!found || !found.value())
                        return std::optional<Repository::FoundUntracked>();
                    return std::optional(Repository::FoundUntracked{read->read.stamp, *found.value()});
                });
            if (!status)
                walkStop.request_stop();
            result->name = withoutTrailingSlash(root).section(QLatin1Char('/'), -1);
            result->logo = readLogo(root);
            joinWalk();
            if (!status) {
                result->failure = status.failure();
            } else {
                repo->noteStatus(status.value());
                result->status = status.value();
                // The list of changes and the tree are made of the same status side by side.
                Background::Piece<std::pair<QList<FileItem>, FileChangeSummary>> changes([&status, &root] {
                    QList<FileItem> items = FileChangeList::items(status.value(), root);
                    FileChangeSummary summary = FileChangeList::summary(items, QDateTime::currentDateTime());
                    return std::pair(std::move(items), std::move(summary));
                });
                result->tree = FileTreeBuilder::assembleTree(walked, status.value());
                std::tie(result->changes, result->summary) = changes.join();
                if (!result->tree.ok())
                    result->failure = GitFailure{result->tree.error, result->tree.error};
                else
                    result->hasSubmodules = repo->hasSubmodules();
            }
            const std::shared_ptr<LoadResult> read = details.join();
            result->branches = read->branches;
            result->gitUser = read->gitUser;
            result->remoteURL = read->remoteURL;
            result->leftoverLock = read->branches.leftoverLock.value_or(QString());
        }
        repo->setBackground(false);
        repo->setStop({});
        return result;
    }, [this, path](const std::shared_ptr<LoadResult> &result) { applyLoad(path, result); });
}

void RepositoryLoader::applyLoadFailure(const GitFailure &failure)
{
    // Nothing of the new folder: the repository shown before stays as it was.
    log(QStringLiteral("Failed to load repository: ") + (failure.detail.isEmpty() ? failure.text : failure.detail),
        LogLevel::error, LogCategory::fileOperations);
    m_store.update([&](RepositorySnapshot &s) {
        s.errorMessage = errorText(failureText(QStringLiteral("Failed to load repository: "), failure.text));
        s.isLoading = false;
    });
    Q_EMIT loadFinished(false);
}

void RepositoryLoader::applyLoad(const QString &path, const std::shared_ptr<LoadResult> &result)
{
    if (result->failure && result->failure->kind == RepositoryError::workTreeElsewhere && result->failure->question
        && m_programQuestion) {
        // Asked here, on the window's thread, with the load still under way: a yes is kept
        // (ProgramQuestion::recorded() holds it from then on) and the folder is loaded again;
        // another load or a close meanwhile makes the answer nobody's.
        const Background::Task::Ticket asked = m_load.ticket();
        m_programQuestion->ask(*result->failure->question,
                               [this, guard = QPointer<RepositoryLoader>(this), asked, path,
                                failure = *result->failure](ConsentAnswer answer) {
                                   if (!guard || !asked.isCurrent())
                                       return;
                                   if (answer.allows())
                                       loadRepository(path);
                                   else
                                       applyLoadFailure(failure);
                               });
        return;
    }
    if (result->failure) {
        applyLoadFailure(*result->failure);
        return;
    }

    // Results of tasks started on the previous repository no longer apply.
    dropRunningWork();
    std::shared_ptr<Repository> repository = result->repository;
    log(QStringLiteral("Repository opened: ") + result->name, LogLevel::info, LogCategory::git);
    logUnreadable(result->tree.unreadableFolders);
    if (!result->leftoverLock.isEmpty())
        log(result->leftoverLock, LogLevel::warning, LogCategory::git);
    m_branches.reset(repository);
    m_base = std::make_shared<const RefreshWork::Base>(RefreshWork::Base{result->tree, result->status});

    // One snapshot for the new repository, with nothing of the one before in it.
    m_store.update([&](RepositorySnapshot &s) {
        RepositorySnapshot next;
        next.repository = repository;
        next.path = repository->path();
        next.name = result->name;
        next.logo = result->logo;
        next.showModifiedOnly = s.showModifiedOnly;
        next.revealedPlanFiles = s.revealedPlanFiles;
        next.fileTree = std::move(result->tree.items);
        next.changedFiles = std::move(result->changes);
        updateFilteredFileTree(next);
        next.summary = std::move(result->summary);
        next.hasSubmodules = result->hasSubmodules;
        // With the notice of a lock git left on the index, which stays as long as the lock does.
        m_branches.apply(result->branches, next);
        next.url = result->remoteURL;
        next.userName = result->gitUser;
        next.isRefreshing = m_refresh.isRunning();
        s = std::move(next);
    });
    // The tree is on screen first; the watch follows what changes from now on.
    startFileWatcher(repository->path(), result->refsStamp);
    Q_EMIT loadFinished(true);
    // So that the agent's first stage or commit reads only what it moved. Read after the load
    // rather than beside it: it reads HEAD's whole tree, which beside git's status in a big tree
    // costs the load a good part of what the status itself costs.
    readLoadAnchor(repository, std::move(result->entries), result->entriesRead);
}

void RepositoryLoader::readLoadAnchor(const std::shared_ptr<Repository> &repository,
                                      std::shared_ptr<const IndexEntries> entries, const FileStamp &entriesRead)
{
    if (!m_base)
        return;
    // The base is followed, not held: held here, it could be the last owner of a whole tree
    // replaced meanwhile, and its million items would be freed on the window's thread.
    const std::weak_ptr<const RefreshWork::Base> loaded = m_base;
    m_anchor.run(
        [repo = *repository, entries = std::move(entries), entriesRead,
         status = m_base->status](Background::StopToken stop) mutable {
            repo.setBackground(true);
            repo.setStop(stop);
            return RefreshWork::anchorOf(repo, RefreshWork::readAnchor(repo, false, std::move(entries), entriesRead),
                                         status);
        },
        [this, loaded](std::optional<RefreshWork::IndexAnchor> anchor) {
            // A refresh published meanwhile read its own; a base without one reads a write whole.
            const bool same = m_base && !loaded.owner_before(m_base) && !m_base.owner_before(loaded);
            if (!same || !anchor)
                return;
            m_base = std::make_shared<const RefreshWork::Base>(
                RefreshWork::Base{m_base->tree, m_base->status, std::move(anchor), m_base->reread});
        });
}

void RepositoryLoader::startFileWatcher(const QString &path, const QByteArray &loadedRefs)
{
    // The watch is the loader's follower, not its part: it starts on this word, and the loader
    // knows nothing of it.
    Q_EMIT opened(path, loadedRefs);
}

void RepositoryLoader::logUnreadable(const QStringList &folders) const
{
    for (const QString &folder : folders) {
        log(QStringLiteral("Folder cannot be read, shown empty: ") + folder, LogLevel::warning,
            LogCategory::fileOperations);
    }
}

void RepositoryLoader::dropRunningWork()
{
    m_load.cancel();
    m_anchor.cancel();
    m_branches.cancel();
    // Refreshes still running count as running until they come back; then they are dropped.
    m_refresh.cancel();
}

void RepositoryLoader::closeRepository()
{
    dropRunningWork();
    Q_EMIT closed();
    m_branches.reset(nullptr);
    m_selection.set({});
    m_base.reset();
    // A load still running is dropped, so it does not stay "loading" either.
    m_store.update([this](RepositorySnapshot &s) {
        RepositorySnapshot next;
        next.showModifiedOnly = s.showModifiedOnly;
        next.isRefreshing = m_refresh.isRunning();
        s = std::move(next);
    });
    log(QStringLiteral("Repository closed"), LogLevel::info, LogCategory::fileOperations);
}

// ---------------------------------------------------------------------------------------
// Refresh

void RepositoryLoader::refresh()
{
    startRefresh(std::nullopt, -1, true);
}

void RepositoryLoader::refresh(const RefreshWork::Pending::Taken &pending)
{
    startRefresh(pending.changed, pending.waitedMs, false, pending.indexMoved);
}

void RepositoryLoader::refreshChanges(const std::optional<QStringList> &paths, qint64 waitedMs, bool indexMoved)
{
    startRefresh(paths, waitedMs, false, indexMoved);
}

void RepositoryLoader::reloadBranches()
{
    m_branches.reload();
}

void RepositoryLoader::startRefresh(const std::optional<QStringList> &paths, qint64 waitedMs, bool wholeAsked,
                                    bool indexMoved)
{
    const std::shared_ptr<const RepositorySnapshot> shown = m_store.current();
    if (!shown->repository)
        return;
    log(QStringLiteral("Refreshing repository"), LogLevel::debug, LogCategory::fileOperations);

    RefreshWork::Request request{*shown->repository, m_base, paths,
                                 PreferenceDefaults::boolean(m_preferences, QStringLiteral("showHiddenFiles")),
                                 shown->revealedPlanFiles, shown->summary, indexMoved && paths.has_value()};
    // A copy, so the background flag never leaks into a user-initiated git run on the shared
    // repository. Never the index: the watcher follows it, so a status that rewrote it would
    // start the next refresh, and so on for ever.
    request.repository.setBackground(true);
    Q_EMIT refreshStarted(wholeAsked);
    QElapsedTimer started;
    started.start();
    // Of two overlapping refreshes only the newer one's result is shown: it read the tree later.
    // The older one's git is ended then, as it is when the repository closes or the window goes.
    m_refresh.run([request = std::move(request), &logger = m_logger](Background::StopToken stop) mutable {
            request.repository.setStop(stop);
            return RefreshWork::run(request, logger);
        },
        [this, waitedMs, started](const std::shared_ptr<RefreshWork::Result> &result) {
            applyRefresh(result, waitedMs, started.elapsed());
        },
        [this] { noteRefreshing(); });
    noteRefreshing();
}

void RepositoryLoader::noteRefreshing()
{
    const bool running = m_refresh.isRunning();
    m_store.update([running](RepositorySnapshot &s) { s.isRefreshing = running; });
    Q_EMIT refreshRunning(running);
}

void RepositoryLoader::applyRefresh(const std::shared_ptr<RefreshWork::Result> &result, qint64 waitedMs,
                                    qint64 ranMs)
{
    // Called once the task no longer counts the refresh that ended.
    const bool running = m_refresh.isRunning();
    if (result->gone) {
        publishGone();
        Q_EMIT refreshEnded(false);
    } else if (result->failure) {
        m_store.update([&](RepositorySnapshot &s) {
            s.errorMessage = errorText(failureText(QStringLiteral("Failed to refresh repository: "), result->failure->text));
            s.isRefreshing = running;
        });
        Q_EMIT refreshEnded(false);
    } else {
        // From the oldest change it shows, or from its start when it was asked for.
        const qint64 waited = waitedMs < 0 ? ranMs : qMax(waitedMs + ranMs, ranMs);
        // The base it replaces may be the last owner of the previous status and of what was
        // staged: let go of them on the pool, as of the snapshot it replaces.
        Background::release(std::exchange(
            m_base, std::make_shared<const RefreshWork::Base>(
                        RefreshWork::Base{result->tree, result->status, std::move(result->anchor),
                                          std::move(result->reread)})));
        logUnreadable(result->tree.unreadableFolders);
        m_store.update([&](RepositorySnapshot &s) {
            s.fileTree = std::move(result->tree.items);
            s.changedFiles = std::move(result->changes);
            updateFilteredFileTree(s);
            s.summary = std::move(result->summary);
            s.hasSubmodules = result->hasSubmodules;
            s.claudeSessions.clear();
            s.hasClaudeChanges = false;
            if (!result->scoped)
                m_branches.apply(result->branches, s);
            else if (result->branches.leftoverLock)
                m_branches.followLock(s, *result->branches.leftoverLock);
            s.isRefreshing = running;
        });
        Q_EMIT refreshEnded(true);
        ensureSpecsFolderExpanded();
        // One line per published refresh, so what a change costs can be timed from outside.
        log(QStringLiteral("Refreshed: %1 paths in %2 ms (%3)")
                .arg(result->paths)
                .arg(waited)
                .arg(result->indexRead ? QStringLiteral("scoped, index")
                     : result->scoped      ? QStringLiteral("scoped")
                                           : QStringLiteral("full")),
            LogLevel::info, LogCategory::fileOperations);
    }
    Q_EMIT refreshRunning(running);
    Q_EMIT refreshFinished(!result->failure);
}

void RepositoryLoader::publishGone()
{
    const std::shared_ptr<const RepositorySnapshot> shown = m_store.current();
    if (!shown->repository)
        return;
    // Whatever comes back at that path is read whole, never patched onto what was shown.
    m_base.reset();
    const QString text = goneText(shown->path);
    log(text, LogLevel::error, LogCategory::fileOperations);
    // The tree goes in the same snapshot as the word that it is gone: a list of files beside
    // that word would show what is no longer there.
    const bool running = m_refresh.isRunning();
    m_store.update([&](RepositorySnapshot &s) {
        s.errorMessage = errorText(failureText(QStringLiteral("Failed to refresh repository: "), text));
        s.fileTree.clear();
        s.filteredFileTree.clear();
        s.changedFiles.clear();
        s.summary.reset();
        s.hasSubmodules = false;
        s.isRefreshing = running;
    });
}

void RepositoryLoader::reportFailure(const QString &prefix, const GitFailure &failure)
{
    setErrorMessage(failureText(prefix, failure.text));
    log(prefix + (failure.detail.isEmpty() ? failure.text : failure.detail), LogLevel::error, LogCategory::git);
}

// ---------------------------------------------------------------------------------------
// The modified-only view

void RepositoryLoader::updateFilteredFileTree(RepositorySnapshot &snapshot)
{
    snapshot.filteredFileTree = snapshot.showModifiedOnly ? snapshot.changedFiles : snapshot.fileTree;
}

void RepositoryLoader::setShowModifiedOnly(bool on)
{
    m_store.update([on](RepositorySnapshot &s) {
        s.showModifiedOnly = on;
        updateFilteredFileTree(s);
    });
}

// ---------------------------------------------------------------------------------------
// Specs and plans

void RepositoryLoader::ensureSpecsFolderExpanded()
{
    log(QStringLiteral("Ensuring specs folder stays expanded"), LogLevel::verbose, LogCategory::ui);
    const std::shared_ptr<const RepositorySnapshot> shown = m_store.current();
    const FileItem *specs = nullptr;
    for (const FileItem &item : shown->fileTree) {
        if (item.isDirectory && (item.name() == QLatin1String("specs") || item.name() == QLatin1String("spec"))) {
            specs = &item;
            break;
        }
    }
    if (!specs)
        return;
    Preferences &prefs = m_preferences;
    const QVariant stored = prefs.value(kExpandedPathsKey);
    QStringList paths;
    if (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QVariantList)
        paths = stored.toStringList();
    if (!paths.contains(specs->url())) {
        paths.append(specs->url());
        paths.removeDuplicates();
        prefs.setValue(kExpandedPathsKey, paths);
    }
    log(QStringLiteral("Expanded specs folder: ") + specs->url(), LogLevel::debug, LogCategory::ui);
}

void RepositoryLoader::revealPlanForSpec(const QString &specUrl)
{
    if (!m_store.current()->repository)
        return;
    const QString plans = specUrl.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/.plans");
    m_store.update([&plans](RepositorySnapshot &s) { s.revealedPlanFiles.insert(plans); });
    refresh();
}

void RepositoryLoader::hidePlanFiles()
{
    if (m_store.current()->revealedPlanFiles.isEmpty())
        return;
    m_store.update([](RepositorySnapshot &s) { s.revealedPlanFiles.clear(); });
    // The tree drops the plan folders it showed at once, not at some later refresh.
    refresh();
}

void RepositoryLoader::setErrorMessage(const QString &text)
{
    const QString shown = errorText(text);
    m_store.update([this, &shown](RepositorySnapshot &s) {
        s.errorMessage = shown;
        // A failure is the newest outcome: the status bar's word on an earlier one (a switch
        // that carried changes, a fetch) must not stand beside it as if it still held.
        if (!shown.isEmpty())
            m_branches.setNotice(s, {});
    });
}

#include "moc_RepositoryLoader.cpp"
