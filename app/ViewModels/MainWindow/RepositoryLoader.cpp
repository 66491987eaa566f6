#include "RepositoryLoader.h"

#include "RefreshWork.h"

#include "Git/Repository.h"

#include "CommitSelection.h"
#include "RepositoryBranches.h"

#include "ViewModels/Tree/FileChangeList.h"
#include "ViewModels/Tree/FileTreeBuilder.h"
#include "ViewModels/Tree/FileTreeModel.h"
#include "Platform/Allocator.h"
#include "Platform/Background.h"
#include "Platform/FileAccess.h"
#include "RefreshScheduler.h"
#include "Services/ClaudeWatcher.h"
#include "Services/GitLogging.h"
#include "Services/Logger.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QRegularExpression>

#include <functional>

namespace {

const QString kExpandedPathsKey = QStringLiteral("FileTreeExpandedPaths");
const QString kAutoRefreshKey = QStringLiteral("autoRefreshInterval");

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

QString countText(qsizetype files)
{
    return files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files);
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
};

struct RepositoryLoader::Refreshing {
    std::shared_ptr<const RefreshWork::Base> base;
    RefreshWork::Pending pending;
};

struct RepositoryLoader::RefreshTaken {
    RefreshWork::Pending::Taken taken;
};

QString RepositoryLoader::goneText(const QString &path)
{
    return RefreshWork::goneText(path);
}

RepositoryLoader::RepositoryLoader(Logger &logger, Preferences &preferences, Clock &clock,
                                   RepositoryBranches &branches, CommitSelection &selection, SnapshotBatch &batch,
                                   QObject *parent)
    : QObject(parent), m_logger(logger), m_preferences(preferences), m_clock(clock), m_branches(branches),
      m_selection(selection), m_batch(batch), m_gitLog(gitLogTo(logger)),
      m_fileTreeModel(new FileTreeModel(this)), m_refreshing(std::make_unique<Refreshing>()),
      m_refreshScheduler(std::make_unique<RefreshScheduler>(m_clock, [this] { refreshInBackground(); }))
{
    connect(this, &RepositoryLoader::isRefreshingChanged, this,
            [this] { m_refreshScheduler->setBusy(isRefreshing()); });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == kAutoRefreshKey && m_repository)
            m_refreshScheduler->setInterval(PreferenceDefaults::integer(m_preferences, kAutoRefreshKey));
        // "Show hidden files" decides what the walk lists: the tree follows a change at once.
        if (key == QLatin1String("showHiddenFiles") && m_repository)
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

bool RepositoryLoader::isSpecPath(const QString &path)
{
    return path.contains(QLatin1String("/specs/")) || path.contains(QLatin1String("/spec/"));
}

// ---------------------------------------------------------------------------------------
// Loading

void RepositoryLoader::loadRepository(const QString &path)
{
    log(QStringLiteral("Loading repository at: ") + path, LogLevel::info, LogCategory::fileOperations);
    dropRunningWork();
    {
        const SnapshotBatch::Hold held = m_batch.hold();
        m_isLoading = true;
        Q_EMIT isLoadingChanged();
        setErrorMessage({});
    }

    const bool hidden = PreferenceDefaults::boolean(m_preferences, QStringLiteral("showHiddenFiles"));
    // A load replaced by another, or by a close, ends its git at once (the task's stop).
    m_load.run([path, hidden, plans = m_revealedPlanFiles, gitLog = m_gitLog,
                      consent = m_programConsent](Background::StopToken stop) {
        auto result = std::make_shared<LoadResult>();
        if (const std::optional<QString> problem = folderProblem(path)) {
            result->failure = GitFailure{*problem, {}};
            return result;
        }
        // The walk stays inside the chosen folder and does not depend on the open check, so the
        // two run side by side; what it found is used only when the folder opened. Git's status
        // waits for the check: git may work on a folder elsewhere (core.worktree), which is read
        // only once the user said yes to it.
        Background::Piece<std::shared_ptr<FileTreeBuilder::Listing>> listing =
            Background::fork([path, hidden, plans] { return FileTreeBuilder::listTree(path, hidden, plans); });
        auto repo = std::make_shared<Repository>(path, gitLog);
        repo->setProgramConsent(consent);
        // Only for the reads of this load: the window's repository is never stopped by it.
        repo->setStop(stop);
        // The load leaves the index as it is: the window watches it for changes made outside,
        // and a load that rewrote it would be followed by a refresh of its own making.
        repo->setBackground(true);
        const GitOutcome<> opened = repo->open();
        if (!opened) {
            result->failure = opened.failure();
        } else {
            result->repository = repo;
            const QString root = repo->path();
            // The walk began at the chosen folder; when that is a sub-folder of the working
            // tree, the whole tree is walked instead, beside the status. Git's porcelain paths
            // are relative to the top level wherever it ran, so the status stays good.
            const bool wholeTree = QDir::cleanPath(root) != QDir::cleanPath(path);
            std::optional<Background::Piece<std::shared_ptr<FileTreeBuilder::Listing>>> whole;
            if (wholeTree)
                whole.emplace([root, hidden, plans] { return FileTreeBuilder::listTree(root, hidden, plans); });
            // The status reads with what the open check read of the configuration.
            const GitOutcome<StatusMap> status = repo->getStatus();
            result->name = withoutTrailingSlash(root).section(QLatin1Char('/'), -1);
            result->logo = readLogo(root);
            std::shared_ptr<FileTreeBuilder::Listing> walked = listing.join();
            if (whole)
                walked = whole->join();
            if (!status) {
                result->failure = status.failure();
            } else {
                repo->noteStatus(status.value());
                result->status = status.value();
                result->tree = FileTreeBuilder::assembleTree(walked, status.value());
                if (!result->tree.ok())
                    result->failure = GitFailure{result->tree.error, result->tree.error};
                else {
                    result->changes = FileChangeList::items(status.value(), root);
                    result->summary = FileChangeList::summary(result->changes, QDateTime::currentDateTime());
                    result->hasSubmodules = repo->hasSubmodules();
                }
            }
        }
        repo->setBackground(false);
        repo->setStop({});
        return result;
    }, [this](const std::shared_ptr<LoadResult> &result) { applyLoad(result); });
}

void RepositoryLoader::applyLoad(const std::shared_ptr<LoadResult> &result)
{
    if (result->failure) {
        {
            const SnapshotBatch::Hold held = m_batch.hold();
            setErrorMessage(failureText(QStringLiteral("Failed to load repository: "), result->failure->text));
            log(QStringLiteral("Failed to load repository: ")
                    + (result->failure->detail.isEmpty() ? result->failure->text : result->failure->detail),
                LogLevel::error,
                LogCategory::fileOperations);
            m_isLoading = false;
            Q_EMIT isLoadingChanged();
        }
        Q_EMIT loadFinished(false);
        return;
    }

    // One snapshot for the new repository, with nothing of the one before in it.
    const SnapshotBatch::Hold held = m_batch.hold();
    // Results of tasks started on the previous repository no longer apply.
    dropRunningWork();
    m_repository = result->repository;
    Q_EMIT repositoryChanged();
    m_repositoryName = result->name;
    Q_EMIT repositoryNameChanged();
    log(QStringLiteral("Repository opened: ") + m_repositoryName, LogLevel::info, LogCategory::git);
    m_repositoryLogo = result->logo;
    Q_EMIT repositoryLogoChanged();
    // Nothing of the repository shown before stays beside this one while the rest is read.
    m_branches.reset(m_repository);
    m_gitUserName.clear();
    Q_EMIT gitUserNameChanged();
    m_repositoryURL.clear();
    Q_EMIT repositoryURLChanged();

    m_refreshing->pending.clear();
    m_refreshing->base = std::make_shared<const RefreshWork::Base>(RefreshWork::Base{result->tree, result->status});
    publishTree(std::move(result->tree.items), std::move(result->summary), std::move(result->changes),
                result->tree.unreadableFolders);
    setHasSubmodules(result->hasSubmodules);
    startFileWatcher(m_repository->path());
    setClaudeSessions({});

    // The tree is on screen; branches, the user and the remote follow in a second run
    // (none of them can fail the load).
    struct Details {
        RepositoryBranches::Info branches;
        QString gitUser;
        QString remoteURL;
        QString leftoverLock;
    };
    m_load.run([repo = *m_repository, &logger = m_logger](Background::StopToken stop) mutable {
        repo.setStop(stop);
        Details details;
        details.branches = RepositoryBranches::read(repo, logger);
        details.gitUser = readGitUser(repo, logger);
        details.remoteURL = repo.getRemoteURL().value_or(QString());
        details.leftoverLock = repo.actions().leftoverLockNotice();
        return details;
    }, [this](const Details &details) {
        {
            const SnapshotBatch::Hold held = m_batch.hold();
            m_branches.publish(details.branches);
            if (!details.leftoverLock.isEmpty()) {
                log(details.leftoverLock, LogLevel::warning, LogCategory::git);
                m_branches.showNotice(details.leftoverLock);
            }
            m_gitUserName = details.gitUser;
            Q_EMIT gitUserNameChanged();
            m_repositoryURL = details.remoteURL;
            Q_EMIT repositoryURLChanged();
            m_isLoading = false;
            Q_EMIT isLoadingChanged();
        }
        Q_EMIT loadFinished(true);
    });
}

void RepositoryLoader::publishTree(QList<FileItem> tree, FileChangeSummary summary, QList<FileItem> changes,
                                      const QStringList &unreadable)
{
    for (const QString &folder : unreadable) {
        log(QStringLiteral("Folder cannot be read, shown empty: ") + folder, LogLevel::warning,
            LogCategory::fileOperations);
    }
    // The old lists are held until every view has taken the new ones, then freed on the pool:
    // with 100,000 changes, freeing them here would stall the window at every refresh.
    QList<FileItem> oldTree = std::exchange(m_fileTree, std::move(tree));
    QList<FileItem> oldChanges = std::exchange(m_changedFiles, std::move(changes));
    QList<FileItem> oldFiltered = m_filteredFileTree;
    std::optional<FileChangeSummary> oldSummary = m_fileChangeSummary;
    Q_EMIT fileTreeChanged();
    updateFilteredFileTree();
    m_fileChangeSummary = std::move(summary);
    Q_EMIT fileChangeSummaryChanged();
    auto old = std::make_tuple(std::move(oldTree), std::move(oldChanges), std::move(oldFiltered), std::move(oldSummary));
    // When thousands of changes went (a commit of them all), what they held lies between live
    // blocks of the heap, where the allocator keeps it: it goes back to the system once freed.
    constexpr qsizetype kManyGone = 10000;
    if (std::get<1>(old).size() - m_changedFiles.size() >= kManyGone) {
        Background::detach([old = std::move(old)]() mutable {
            old = {};
            Allocator::giveBackFreePages();
        });
    } else {
        Background::release(std::move(old));
    }
}

void RepositoryLoader::dropRunningWork()
{
    m_load.cancel();
    m_revert.cancel();
    m_branches.cancel();
    // Refreshes still running count as running until they come back; then they are dropped.
    m_refresh.cancel();
}

void RepositoryLoader::closeRepository()
{
    const SnapshotBatch::Hold held = m_batch.hold();
    dropRunningWork();
    m_fileWatcher.reset();
    m_refreshScheduler->stop();
    // A load still running will be dropped, so it must not stay "loading" forever.
    if (m_isLoading) {
        m_isLoading = false;
        Q_EMIT isLoadingChanged();
    }

    m_repository.reset();
    Q_EMIT repositoryChanged();
    m_fileTree.clear();
    m_changedFiles.clear();
    Q_EMIT fileTreeChanged();
    updateFilteredFileTree();
    setClaudeSessions({});
    setErrorMessage({});
    m_branches.reset(nullptr);
    setGitNotice({});
    m_repositoryName.clear();
    Q_EMIT repositoryNameChanged();
    m_repositoryLogo = QImage();
    Q_EMIT repositoryLogoChanged();
    m_gitUserName.clear();
    Q_EMIT gitUserNameChanged();
    m_repositoryURL.clear();
    Q_EMIT repositoryURLChanged();
    m_selection.set({});
    m_fileChangeSummary.reset();
    m_refreshing->base.reset();
    m_refreshing->pending.clear();
    Q_EMIT fileChangeSummaryChanged();
    setHasSubmodules(false);
    m_revealedPlanFiles.clear();
    Q_EMIT revealedPlanFilesChanged();
    log(QStringLiteral("Repository closed"), LogLevel::info, LogCategory::fileOperations);
}

// ---------------------------------------------------------------------------------------
// Refresh

void RepositoryLoader::refresh()
{
    // Asked for by the user or after one of our own changes: everything is read again.
    m_refreshing->pending.askWhole();
    startRefresh();
}

void RepositoryLoader::refreshInBackground()
{
    // Every refresh reads without git's optional locks (see startRefresh()).
    startRefresh();
}

void RepositoryLoader::startRefresh()
{
    if (!m_repository)
        return;
    log(QStringLiteral("Refreshing repository"), LogLevel::debug, LogCategory::fileOperations);
    const bool wasRefreshing = isRefreshing();

    RefreshWork::Request request{*m_repository, m_refreshing->base, m_refreshing->pending.paths(),
                                 PreferenceDefaults::boolean(m_preferences, QStringLiteral("showHiddenFiles")),
                                 m_revealedPlanFiles, m_fileChangeSummary};
    // A copy, so the background flag never leaks into a user-initiated git run on the shared
    // repository. Never the index: the watcher follows it, so a status that rewrote it would
    // start the next refresh, and so on for ever.
    request.repository.setBackground(true);
    const RefreshTaken taken{m_refreshing->pending.take()};
    QElapsedTimer started;
    started.start();
    // Of two overlapping refreshes only the newer one's result is shown: it read the tree later.
    // The older one's git is ended then, as it is when the repository closes or the window goes.
    m_refresh.run([request = std::move(request), &logger = m_logger](Background::StopToken stop) mutable {
            request.repository.setStop(stop);
            return RefreshWork::run(request, logger);
        },
        [this, taken, started](const std::shared_ptr<RefreshWork::Result> &result) {
            applyRefresh(result, taken, started.elapsed());
        },
        [this] { refreshEnded(); });
    if (!wasRefreshing)
        Q_EMIT isRefreshingChanged();
}

void RepositoryLoader::setHasSubmodules(bool has)
{
    if (has == m_hasSubmodules)
        return;
    m_hasSubmodules = has;
    Q_EMIT hasSubmodulesChanged();
}

void RepositoryLoader::refreshEnded()
{
    // Called once the task no longer counts the refresh that ended.
    if (!isRefreshing())
        Q_EMIT isRefreshingChanged();
}

void RepositoryLoader::applyRefresh(const std::shared_ptr<RefreshWork::Result> &result, const RefreshTaken &taken,
                                    qint64 ranMs)
{
    std::optional<SnapshotBatch::Hold> held(std::in_place, m_batch);
    if (result->failure) {
        m_refreshing->pending.failed();
        setErrorMessage(failureText(QStringLiteral("Failed to refresh repository: "), result->failure->text));
    } else {
        // From the oldest change it shows, or from its start when it was asked for.
        const qint64 waited = qMax(m_refreshing->pending.waitedMs(), ranMs);
        m_refreshing->pending.published(taken.taken);
        m_refreshing->base = std::make_shared<const RefreshWork::Base>(RefreshWork::Base{result->tree, result->status});
        publishTree(std::move(result->tree.items), std::move(result->summary), std::move(result->changes),
                    result->tree.unreadableFolders);
        setHasSubmodules(result->hasSubmodules);
        ensureSpecsFolderExpanded();
        setClaudeSessions({});
        if (!result->scoped)
            m_branches.publish(result->branches);
        // One line per published refresh, so what a change costs can be timed from outside.
        log(QStringLiteral("Refreshed: %1 paths in %2 ms (%3)")
                .arg(result->paths)
                .arg(waited)
                .arg(result->scoped ? QStringLiteral("scoped") : QStringLiteral("full")),
            LogLevel::info, LogCategory::fileOperations);
    }
    refreshEnded();
    held.reset();
    Q_EMIT refreshFinished(!result->failure);
}

// ---------------------------------------------------------------------------------------
// Watcher

void RepositoryLoader::startFileWatcher(const QString &path)
{
    log(QStringLiteral("Starting file watcher for: ") + path, LogLevel::info, LogCategory::fileOperations);
    m_fileWatcher = std::make_unique<ClaudeWatcher>(path, m_logger, m_clock);
    m_fileWatcher->onFileChange = [this](const QStringList &paths) { handleFileChanges(paths); };
    // The agent's "git add", commit, reset, switch, fetch or push: the branches are read again
    // at once, and the status as after an edit (a commit or a reset changes what is staged and
    // what differs from HEAD without touching a file of the tree).
    m_fileWatcher->onGitRefsChange = [this] {
        m_refreshing->pending.askWhole();
        m_branches.reload();
        m_refreshScheduler->changeSeen();
    };
    m_fileWatcher->start();
    m_refreshScheduler->setInterval(PreferenceDefaults::integer(m_preferences, kAutoRefreshKey));
}

void RepositoryLoader::handleFileChanges(const QStringList &paths)
{
    // Pending first: a listener that asks for a refresh at once gets one of these paths.
    m_refreshing->pending.changed(paths);
    Q_EMIT watchedFilesChanged(paths);
    qsizetype specChanges = 0;
    for (const QString &path : paths) {
        if (isSpecPath(path))
            ++specChanges;
    }
    if (specChanges == 0) {
        log(QStringLiteral("File changes detected, refreshing: %1").arg(countText(paths.size())), LogLevel::debug,
            LogCategory::fileOperations);
        m_refreshScheduler->changeSeen();
        return;
    }
    // A spec the agent writes is what the user waits for: it refreshes at once, beside
    // whatever refresh already runs.
    log(QStringLiteral("Spec file changes detected, refreshing: %1").arg(countText(specChanges)), LogLevel::debug,
        LogCategory::fileOperations);
    m_refreshScheduler->runNow();
}

// ---------------------------------------------------------------------------------------
// Sessions

void RepositoryLoader::revertLastClaudeSession()
{
    if (m_claudeSessions.isEmpty() || !m_repository)
        return;
    const QStringList files = m_claudeSessions.first().filesChanged;
    m_revert.run([repo = *m_repository, files] { return repo.actions().revert(files); },
                 [this](const GitOutcome<> &outcome) {
                     if (!outcome) {
                         reportFailure(QStringLiteral("Failed to revert changes: "), outcome.failure());
                         return;
                     }
                     setClaudeSessions({});
                     refresh();
                 });
}

void RepositoryLoader::reportFailure(const QString &prefix, const GitFailure &failure)
{
    setErrorMessage(failureText(prefix, failure.text));
    log(prefix + (failure.detail.isEmpty() ? failure.text : failure.detail), LogLevel::error, LogCategory::git);
}

// ---------------------------------------------------------------------------------------
// The modified-only view

void RepositoryLoader::setShowModifiedOnly(bool on)
{
    const SnapshotBatch::Hold held = m_batch.hold();
    m_showModifiedOnly = on;
    // The tree of the new view first: whoever hears of the switch reads that tree at once.
    updateFilteredFileTree();
    Q_EMIT showModifiedOnlyChanged();
}

void RepositoryLoader::updateFilteredFileTree()
{
    m_filteredFileTree = m_showModifiedOnly ? m_changedFiles : m_fileTree;
    m_fileTreeModel->setItems(m_filteredFileTree, m_showModifiedOnly);
    Q_EMIT filteredFileTreeChanged();
}

QStringList RepositoryLoader::modifiedFiles() const
{
    QStringList out;
    out.reserve(m_changedFiles.size());
    for (const FileItem &item : m_changedFiles)
        out.append(item.url);
    return out;
}

// ---------------------------------------------------------------------------------------
// Specs and plans

void RepositoryLoader::ensureSpecsFolderExpanded()
{
    log(QStringLiteral("Ensuring specs folder stays expanded"), LogLevel::verbose, LogCategory::ui);
    const FileItem *specs = nullptr;
    for (const FileItem &item : m_fileTree) {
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
    if (!paths.contains(specs->url)) {
        paths.append(specs->url);
        paths.removeDuplicates();
        prefs.setValue(kExpandedPathsKey, paths);
    }
    log(QStringLiteral("Expanded specs folder: ") + specs->url, LogLevel::debug, LogCategory::ui);
}

void RepositoryLoader::revealPlanForSpec(const QString &specUrl)
{
    if (!m_repository)
        return;
    m_revealedPlanFiles.insert(specUrl.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/.plans"));
    Q_EMIT revealedPlanFilesChanged();
    refresh();
}

void RepositoryLoader::hidePlanFiles()
{
    if (m_revealedPlanFiles.isEmpty())
        return;
    m_revealedPlanFiles.clear();
    Q_EMIT revealedPlanFilesChanged();
    // The tree drops the plan folders it showed at once, not at some later refresh.
    refresh();
}

// ---------------------------------------------------------------------------------------
// Small setters that keep the paired properties in step

void RepositoryLoader::setClaudeSessions(QList<ClaudeSession> sessions)
{
    const SnapshotBatch::Hold held = m_batch.hold();
    m_claudeSessions = std::move(sessions);
    Q_EMIT claudeSessionsChanged();
    m_hasClaudeChanges = !m_claudeSessions.isEmpty();
    Q_EMIT hasClaudeChangesChanged();
}

void RepositoryLoader::setErrorMessage(const QString &text)
{
    // git's "error:" and "fatal:" labels say nothing to the reader; the reason after them does.
    static const QRegularExpression labels(QStringLiteral("(^|\\n|: )(?:error|fatal): "));
    m_errorMessage = text.trimmed();
    m_errorMessage.replace(labels, QStringLiteral("\\1"));
    Q_EMIT errorMessageChanged();
}

void RepositoryLoader::setGitNotice(const QString &text)
{
    m_gitNotice = text;
    Q_EMIT gitNoticeChanged();
}
