// Refreshing a large repository after one tracked file changed: the time from the watcher's batch
// naming the file to the tree on screen having taken the change, beside a whole refresh and a
// plain `git status` of the same repository in the same run, the heap allocations it cost (all threads, and the
// UI thread alone), and what the sidebar tree's model told its view (resets, rows inserted and
// removed, rows changed). The window's tree view is built as the window builds it, with the
// changed file's folders open and the file selected, so the figures include what the view does.
//
//   bench_refresh_repository --repo DIR [--runs N]   (runs: pairs of refreshes)
//
// DIR is a committed repository (bench/generate_repository.sh makes one). Each run flips one
// tracked file between its committed text and a changed one, so every refresh finds exactly
// one row whose status changed.
#include "support/FakeClock.h"
#include "support/TestServices.h"
#include "Git/GitRunner.h"
#include "Platform/Background.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"
#include "Pipeline/RepositoryWatch.h"
#include "ViewModels/Tree/FileTreeModel.h"
#include "ViewModels/Tree/FileTreeSettings.h"
#include "Views/Tree/FileTreeView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// Every heap allocation of the process passes here: Qt's containers call malloc directly and
// operator new ends in it too. Counted, then handed to the C library's own allocator.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
}

namespace {

std::atomic<quint64> g_allocations{0};
std::atomic<quint64> g_bytes{0};
// The UI thread's own share: plain counters, only that thread writes them.
thread_local bool t_uiThread = false;
quint64 g_uiAllocations = 0;
quint64 g_uiBytes = 0;

inline void count(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    if (t_uiThread) {
        ++g_uiAllocations;
        g_uiBytes += size;
    }
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void *malloc(size_t size)
{
    count(size);
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
    count(n * size);
    return __libc_calloc(n, size);
}

void *realloc(void *ptr, size_t size)
{
    count(size);
    return __libc_realloc(ptr, size);
}
}
#endif

namespace {

struct Allocations {
    quint64 count = 0;
    quint64 bytes = 0;
    quint64 uiCount = 0;
    quint64 uiBytes = 0;

    static Allocations now()
    {
        return {g_allocations.load(), g_bytes.load(), g_uiAllocations, g_uiBytes};
    }
    Allocations operator-(const Allocations &o) const
    {
        return {count - o.count, bytes - o.bytes, uiCount - o.uiCount, uiBytes - o.uiBytes};
    }
};

// What the tree's model told its views during one refresh.
struct ModelSignals {
    int resets = 0;
    int layouts = 0;
    qint64 inserted = 0;
    qint64 removed = 0;
    int changedRanges = 0;
    qint64 changedRows = 0;

    // Connections last as long as `context`.
    void watch(const QAbstractItemModel &model, QObject *context)
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, context, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, context, [this] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, context,
                         [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, context,
                         [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             ++changedRanges;
                             changedRows += to.row() - from.row() + 1;
                         });
    }
    qint64 touched() const { return inserted + removed + changedRows; }
};

struct RunFigures {
    double totalMs = 0;   // the watcher's batch to the tree on screen holding the change
    double wholeMs = 0;   // a refresh of everything, for comparison
    double statusMs = 0;  // `git status` alone, for comparison
    double applyMs = 0;   // of which on the UI thread, publishing the result
    Allocations allocations;
    Allocations applyAllocations;
    ModelSignals model;
    bool selectionKept = false;
    bool expansionKept = false;
    bool scrollKept = false;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void waitFor(QObject *sender, const char *signal)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    loop.exec();
}

// A tracked file the generator left unchanged, in a folder in the middle of the tree.
QString pickFile(const QString &repo)
{
    const QString committed = QStringLiteral("line %1 of the synthetic file").arg(3);
    QDir dir(repo);
    for (;;) {
        const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        if (folders.isEmpty())
            break;
        dir.cd(folders.at(folders.size() / 2));
    }
    const QStringList files = dir.entryList({QStringLiteral("f*.txt")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        if (name.contains(QLatin1Char('-')))
            continue;
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(committed.toUtf8()))
            return dir.filePath(name);
    }
    qFatal("no unchanged tracked file under %s", qPrintable(dir.path()));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void expandTo(FileTreeView &view, const QString &repo, const QString &file)
{
    QString folder = file.section(QLatin1Char('/'), 0, -2);
    QStringList chain;
    while (folder.size() > repo.size()) {
        chain.prepend(folder);
        folder = folder.section(QLatin1Char('/'), 0, -2);
    }
    for (const QString &path : chain)
        view.expand(view.treeModel()->indexForPath(path));
}

} // namespace

int main(int argc, char **argv)
{
    t_uiThread = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // the log file goes to a test location
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"repo", "Committed repository folder (bench/generate_repository.sh).", "dir"});
    parser.addOption({"runs", "Measured runs (medians reported).", "n", "3"});
    parser.addHelpOption();
    parser.process(app);
    const QString repo = QDir(parser.value("repo")).absolutePath();
    const int runs = std::max(1, parser.value("runs").toInt());
    if (!QFileInfo::exists(repo + "/.git"))
        qFatal("no repository at %s", qPrintable(repo));

    TestServices services;
    // A clock that never moves: the folder watcher's batches and the auto-refresh never start a
    // refresh of their own beside the measured one, which is started as the watcher would.
    FakeClock still;
    RepositoryViewModel model(std::make_shared<GitRunner>(), services.logger(), services.prefs(), still);
    FileTreeSettings settings(services.prefs());
    // Bound as the window binds it: to the repository's own tree model.
    FileTreeView view(settings, model.fileTreeModel());
    view.resize(320, 900);
    view.show();

    QElapsedTimer sinceLoad;
    sinceLoad.start();
    model.loadRepository(repo);
    waitFor(&model.loader(), SIGNAL(loadFinished(bool)));
    if (!model.hasRepository())
        qFatal("load failed: %s", qPrintable(model.errorMessage()));
    const double loadMs = double(sinceLoad.nsecsElapsed()) / 1e6;

    const QString file = pickFile(repo);
    // The committed text, whatever an interrupted run left in the file.
    const GitResult shown = GitRunner().run(repo, {"show", "HEAD:" + file.mid(repo.size() + 1)});
    if (!shown.ok())
        qFatal("%s is not committed", qPrintable(file));
    const QByteArray committed = shown.out;
    writeFile(file, committed);

    expandTo(view, repo, file);
    view.setSelectedPath(file);
    view.scrollTo(view.treeModel()->indexForPath(file));
    QCoreApplication::processEvents();

    // One refresh first, so the page cache and git's index stat data are as warm as they get.
    model.refresh();
    waitFor(&model.loader(), SIGNAL(refreshFinished(bool)));
    Background::finish();

    std::vector<RunFigures> figures;
    for (int i = 0; i < runs * 2; ++i) {
        // Even runs change the file, odd ones put it back: each refresh flips one row's status.
        writeFile(file, i % 2 == 0 ? committed + "changed by the benchmark\n" : committed);
        const int scroll = view.verticalScrollBar()->value();

        RunFigures run;
        auto probe = std::make_unique<QObject>();
        run.model.watch(*view.treeModel(), probe.get());
        QElapsedTimer clock;
        double applyStart = 0;
        Allocations applyFrom;
        // Publishing starts when the rows begin to take the new tree (they are edited before the
        // new snapshot is announced), or at the announcement when no row changed.
        const auto applyStarts = [&] {
            if (applyStart != 0)
                return;
            applyStart = double(clock.nsecsElapsed()) / 1e6;
            applyFrom = Allocations::now();
        };
        FileTreeModel &rows = model.fileTreeModel();
        QObject::connect(&rows, &QAbstractItemModel::dataChanged, probe.get(), applyStarts);
        QObject::connect(&rows, &QAbstractItemModel::rowsAboutToBeInserted, probe.get(), applyStarts);
        QObject::connect(&rows, &QAbstractItemModel::rowsAboutToBeRemoved, probe.get(), applyStarts);
        QObject::connect(&rows, &QAbstractItemModel::modelAboutToBeReset, probe.get(), applyStarts);
        model.whenChanged(RepositorySnapshot::treePart, probe.get(), applyStarts);
        // What git alone takes to find the change, with the index as warm as the refresh will find it.
        // Read as the window reads, without rewriting the index: a rewrite would be a change the
        // watcher answers with a whole refresh, which this loop does not replay.
        QElapsedTimer statusClock;
        statusClock.start();
        GitRunner::Options readOnly;
        readOnly.background = true;
        if (!GitRunner().run(repo, {"status", "--porcelain=v1", "-z"}, readOnly).ok())
            qFatal("git status failed");
        run.statusMs = double(statusClock.nsecsElapsed()) / 1e6;

        const Allocations from = Allocations::now();
        clock.start();
        model.watch().handleFileChanges({file});
        waitFor(&model.loader(), SIGNAL(refreshFinished(bool)));
        // The view lays its rows out and draws them at its next paint: that is part of showing the change.
        view.viewport()->repaint();
        run.totalMs = double(clock.nsecsElapsed()) / 1e6;
        run.applyMs = run.totalMs - applyStart;
        run.allocations = Allocations::now() - from;
        run.applyAllocations = Allocations::now() - applyFrom;

        const QModelIndex current = view.selectionModel()->currentIndex();
        run.selectionKept = current.isValid() && current.data(FileTreeModel::PathRole).toString() == file;
        const QModelIndex parent = view.treeModel()->indexForPath(file).parent();
        run.expansionKept = parent.isValid() && view.isExpanded(parent);
        run.scrollKept = view.verticalScrollBar()->value() == scroll;
        // The previous tree is freed on the pool: let that end before the next run counts.
        Background::finish();
        probe.reset(); // what the whole refresh tells the tree is not this run's
        QElapsedTimer wholeClock;
        wholeClock.start();
        model.refresh();
        waitFor(&model.loader(), SIGNAL(refreshFinished(bool)));
        run.wholeMs = double(wholeClock.nsecsElapsed()) / 1e6;
        Background::finish();
        figures.push_back(run);
        std::fprintf(stderr,
                     "run %d: %.1f ms (UI %.2f ms), whole %.1f ms, git status %.1f ms, %llu allocations (UI %llu), resets %d, inserted %lld, "
                     "removed %lld, changed %lld rows in %d ranges\n",
                     i + 1, run.totalMs, run.applyMs, run.wholeMs, run.statusMs, static_cast<unsigned long long>(run.allocations.count),
                     static_cast<unsigned long long>(run.applyAllocations.uiCount), run.model.resets,
                     static_cast<long long>(run.model.inserted), static_cast<long long>(run.model.removed),
                     static_cast<long long>(run.model.changedRows), run.model.changedRanges);
    }
    writeFile(file, committed);

    auto med = [&](auto field) {
        std::vector<double> values;
        for (const RunFigures &run : figures)
            values.push_back(double(field(run)));
        return median(values);
    };
    auto all = [&](auto test) {
        return std::all_of(figures.begin(), figures.end(), test);
    };
    std::printf("repository                         %s\n", qPrintable(repo));
    std::printf("changed file                       %s\n", qPrintable(file.mid(repo.size() + 1)));
    std::printf("load (for reference)               %9.1f ms\n", loadMs);
    std::printf("refreshes                          %d (medians)\n", int(figures.size()));
    const double changedMs = med([](const RunFigures &r) { return r.totalMs; });
    const double statusMs = med([](const RunFigures &r) { return r.statusMs; });
    std::printf("change seen -> tree applied        %9.1f ms   (%.2fx git status; goal <= 0.30x)\n", changedMs,
                changedMs / statusMs);
    std::printf("whole refresh (for reference)      %9.1f ms   (%.2fx git status)\n",
                med([](const RunFigures &r) { return r.wholeMs; }),
                med([](const RunFigures &r) { return r.wholeMs; }) / statusMs);
    std::printf("git status alone                   %9.1f ms\n", statusMs);
    std::printf("  of which UI thread, publishing   %9.2f ms   (and drawing the tree)\n", med([](const RunFigures &r) { return r.applyMs; }));
    std::printf("allocations, all threads           %9.0f (%.1f MB)\n",
                med([](const RunFigures &r) { return r.allocations.count; }),
                med([](const RunFigures &r) { return r.allocations.bytes; }) / 1e6);
    std::printf("allocations, UI thread             %9.0f (%.1f MB)\n",
                med([](const RunFigures &r) { return r.allocations.uiCount; }),
                med([](const RunFigures &r) { return r.allocations.uiBytes; }) / 1e6);
    std::printf("allocations, UI thread publishing  %9.0f (%.1f MB)\n",
                med([](const RunFigures &r) { return r.applyAllocations.uiCount; }),
                med([](const RunFigures &r) { return r.applyAllocations.uiBytes; }) / 1e6);
    // A reset drops every row the view had: it touches the whole tree.
    std::printf("model resets                       %9.0f%s\n", med([](const RunFigures &r) { return r.model.resets; }),
                all([](const RunFigures &r) { return r.model.resets == 0; }) ? "" : "   (every row touched)");
    std::printf("rows inserted / removed            %9.0f / %.0f\n",
                med([](const RunFigures &r) { return r.model.inserted; }),
                med([](const RunFigures &r) { return r.model.removed; }));
    std::printf("rows changed (dataChanged ranges)  %9.0f (%.0f)\n",
                med([](const RunFigures &r) { return r.model.changedRows; }),
                med([](const RunFigures &r) { return r.model.changedRanges; }));
    std::printf("selection / expansion / scroll kept %s / %s / %s\n",
                all([](const RunFigures &r) { return r.selectionKept; }) ? "yes" : "no",
                all([](const RunFigures &r) { return r.expansionKept; }) ? "yes" : "no",
                all([](const RunFigures &r) { return r.scrollKept; }) ? "yes" : "no");
    return 0;
}
