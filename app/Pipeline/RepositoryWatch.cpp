#include "RepositoryWatch.h"

#include "RefreshScheduler.h"
#include "RepositoryLoader.h"

#include "Models/SpecFileNames.h"
#include "Services/ClaudeWatcher.h"
#include "Services/Logger.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"

#include <Platform/GitRefStamp.h>

namespace {

const QString kAutoRefreshKey = QStringLiteral("autoRefreshInterval");

QString countText(qsizetype files)
{
    return files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files);
}

} // namespace

RepositoryWatch::RepositoryWatch(Logger &logger, Preferences &preferences, Clock &clock, RepositoryLoader &loader,
                                 const OwnWrites *ownWrites, QObject *parent)
    : QObject(parent), m_logger(logger), m_preferences(preferences), m_clock(clock), m_loader(loader),
      m_ownWrites(ownWrites),
      m_scheduler(std::make_unique<RefreshScheduler>(m_clock, [this] { refreshPending(); }))
{
    connect(&m_loader, &RepositoryLoader::opened, this, &RepositoryWatch::start);
    connect(&m_loader, &RepositoryLoader::closed, this, &RepositoryWatch::stop);
    connect(&m_loader, &RepositoryLoader::refreshStarted, this, &RepositoryWatch::noteStarted);
    connect(&m_loader, &RepositoryLoader::refreshEnded, this, &RepositoryWatch::noteEnded);
    connect(&m_loader, &RepositoryLoader::refreshRunning, this, &RepositoryWatch::setBusy);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == kAutoRefreshKey && m_watcher)
            m_scheduler->setInterval(PreferenceDefaults::integer(m_preferences, kAutoRefreshKey));
    });
}

RepositoryWatch::~RepositoryWatch() = default;

void RepositoryWatch::start(const QString &root, const QByteArray &loadedRefs)
{
    m_logger.log(QStringLiteral("Starting file watcher for: ") + root, LogLevel::info, LogCategory::fileOperations);
    m_refsCheck.cancel();
    m_seesEverything = false;
    // What was seen before belongs to the tree the load replaced.
    m_pending.clear();
    m_taken.reset();
    m_watcher = std::make_unique<ClaudeWatcher>(root, m_logger, m_clock, m_ownWrites);
    m_watcher->onFileChange = [this](const QStringList &paths) { handleFileChanges(paths); };
    // The agent's "git add", commit, reset, switch, fetch or push: a commit or a reset changes
    // what is staged and what differs from HEAD without touching a file of the tree.
    m_watcher->onGitRefsChange = [this] { refsChanged(); };
    m_watcher->onRootMoved = [this] {
        // Whatever comes back at that path is read whole.
        m_pending.failed();
        m_loader.publishGone();
    };
    // Between the load's reads and the watcher's first look, a write is seen by nobody.
    m_watcher->onWatching = [this, root, loadedRefs] {
        m_refsCheck.run([root] { return GitRefStamp::of(root); },
                        [this, loadedRefs](const QByteArray &now) {
                            m_seesEverything = true;
                            if (now != loadedRefs) {
                                m_logger.log(QStringLiteral("Branches or the index changed before the watcher saw them"),
                                             LogLevel::debug, LogCategory::fileOperations);
                                refsChanged();
                            }
                        });
    };
    m_watcher->start();
    m_scheduler->setInterval(PreferenceDefaults::integer(m_preferences, kAutoRefreshKey));
}

void RepositoryWatch::refsChanged()
{
    // The branches are read again at once, and the status as after an edit: of the entries the
    // write moved (an agent's add, reset or commit costs what it changed), or of everything
    // when they are too many to read one by one (a switch of branch).
    m_pending.indexMoved();
    m_loader.reloadBranches();
    m_scheduler->changeSeen();
}

void RepositoryWatch::refreshPending()
{
    m_loader.refresh(m_pending.take());
}

void RepositoryWatch::noteStarted(bool wholeAsked)
{
    if (wholeAsked)
        m_pending.askWhole();
    // Whatever refresh ran before is dropped for this one, and what it took with it.
    m_taken = m_pending.take();
}

void RepositoryWatch::noteEnded(bool published)
{
    if (published && m_taken)
        m_pending.published(*m_taken);
    else if (!published)
        m_pending.failed();
    m_taken.reset();
}

void RepositoryWatch::stop()
{
    m_refsCheck.cancel();
    m_seesEverything = false;
    m_watcher.reset();
    m_scheduler->stop();
    m_pending.clear();
    m_taken.reset();
}

void RepositoryWatch::setBusy(bool busy)
{
    m_scheduler->setBusy(busy);
}

void RepositoryWatch::handleFileChanges(const QStringList &paths)
{
    // First: a refresh the scheduler starts at once reads these paths.
    m_pending.changed(paths);
    qsizetype specChanges = 0;
    for (const QString &path : paths) {
        if (SpecFileNames::isSpecPath(path))
            ++specChanges;
    }
    if (specChanges == 0) {
        m_logger.log(QStringLiteral("File changes detected, refreshing: %1").arg(countText(paths.size())),
                     LogLevel::debug, LogCategory::fileOperations);
        m_scheduler->changeSeen();
        return;
    }
    // A spec the agent writes is what the user waits for: it refreshes at once, beside
    // whatever refresh already runs.
    m_logger.log(QStringLiteral("Spec file changes detected, refreshing: %1").arg(countText(specChanges)),
                 LogLevel::debug, LogCategory::fileOperations);
    m_scheduler->runNow();
}

#include "moc_RepositoryWatch.cpp"
