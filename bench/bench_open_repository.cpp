// Opening a large repository: time from loadRepository() to the published tree and
// summary, compared in the same run with `git status --porcelain=v1 -z` plus a plain
// `find` walk of the same tree; peak memory; the longest event-loop stall during a load.
//
//   bench_open_repository [--repo DIR] [--runs N] [--files N] [--memory]
//
// Without DIR/.git the synthetic repository is generated first: N files (100,000 unless
// given) in folders of 20, committed, then 1% of them modified and as many untracked files
// added. --memory loads once and prints the resident-set growth the loaded repository holds,
// per file (run it on its own: the figure is of a fresh process).
#include "support/TestServices.h"
#include "Git/Repository.h"
#include "Services/Logger.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>

namespace {

constexpr int kSubFolders = 100;    // folders per top-level folder
constexpr int kFilesPerFolder = 20;

// 100,000 files by default: 50 x 100 = 5,000 folders of 20 files.
int g_files = 100000;

int folderCount()
{
    return (g_files + kFilesPerFolder - 1) / kFilesPerFolder;
}

QString filePath(const QString &root, int folder, int file)
{
    return QStringLiteral("%1/pkg%2/mod%3/file%4.txt")
        .arg(root)
        .arg(folder / kSubFolders, 3, 10, QLatin1Char('0'))
        .arg(folder % kSubFolders, 3, 10, QLatin1Char('0'))
        .arg(file, 2, 10, QLatin1Char('0'));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void gitOrDie(const QString &dir, const QStringList &args)
{
    GitRunner::Options options;
    const GitResult result = GitRunner().run(dir, args, options);
    if (!result.ok())
        qFatal("%s", qPrintable(GitRunner::failureMessage(QStringLiteral("git ") + args.first(), dir, result)));
}

void generate(const QString &root)
{
    const int folders = folderCount();
    std::fprintf(stderr, "generating %d files in %d folders under %s ...\n", g_files, folders, qPrintable(root));
    QDir().mkpath(root);
    for (int folder = 0, made = 0; folder < folders; ++folder) {
        QDir().mkpath(filePath(root, folder, 0).section(QLatin1Char('/'), 0, -2));
        for (int file = 0; file < kFilesPerFolder && made < g_files; ++file, ++made)
            writeFile(filePath(root, folder, file), QByteArray("line one\nline two\n"));
    }
    gitOrDie(root, {"init", "-q", "-b", "main"});
    gitOrDie(root, {"add", "-A"});
    gitOrDie(root, {"-c", "user.name=Bench", "-c", "user.email=bench@example.com", "-c", "commit.gpgsign=false",
                    "commit", "-q", "-m", "synthetic tree"});
    // Spread the changes: every fifth folder gets one modified and one untracked file (1% of
    // the files each).
    for (int folder = 0; folder < folders; folder += 5) {
        writeFile(filePath(root, folder, 0), QByteArray("changed\n"));
        writeFile(filePath(root, folder, 0).replace(QStringLiteral("file00"), QStringLiteral("new")),
                  QByteArray("untracked\n"));
    }
}

// What the process holds in memory now (resident set), in bytes.
double rssBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

qsizetype countFiles(const QList<FileItem> &items)
{
    qsizetype files = 0;
    for (const FileItem &item : items)
        files += item.children ? countFiles(*item.children) : 1;
    return files;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct LoadFigures {
    double publishedMs = 0; // tree and summary published
    double doneMs = 0;      // the whole load (branches, user, remote) published
    double maxStallMs = 0;
    double stallAtMs = 0;   // when the longest stall ended, from the start of the load
    qsizetype topLevelItems = 0;
};

// `whileLoaded` runs once the load finished, with the model still holding the repository.
LoadFigures measureLoad(const QString &repo, const std::function<void(const RepositoryViewModel &)> &whileLoaded = {})
{
    LoadFigures figures;
    TestServices services;
    RepositoryViewModel model(std::make_shared<GitRunner>(), services.logger(), services.prefs());
    QElapsedTimer clock;
    QEventLoop loop;

    // The probe: a 1 ms timer; the longest gap between two ticks is the longest time the
    // event loop could not run.
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = double(sinceTick.nsecsElapsed()) / 1e6;
        if (gap > figures.maxStallMs) {
            figures.maxStallMs = gap;
            figures.stallAtMs = double(clock.nsecsElapsed()) / 1e6;
        }
        sinceTick.restart();
    });
    model.whenChanged(RepositorySnapshot::changesPart, &loop, [&] {
        figures.publishedMs = double(clock.nsecsElapsed()) / 1e6;
        figures.topLevelItems = model.fileTree().size();
    });
    QObject::connect(&model.loader(), &RepositoryLoader::loadFinished, [&](bool ok) {
        if (!ok)
            qFatal("load failed: %s", qPrintable(model.errorMessage()));
        figures.doneMs = double(clock.nsecsElapsed()) / 1e6;
        if (whileLoaded)
            whileLoaded(model);
        loop.quit();
    });
    probe.start();
    sinceTick.start();
    clock.start();
    model.loadRepository(repo);
    loop.exec();
    probe.stop();
    return figures;
}

// The same probe on an idle event loop: what the machine's scheduling alone costs.
double idleStallMs(int durationMs)
{
    double worst = 0;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worst = std::max(worst, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QEventLoop loop;
    QTimer::singleShot(durationMs, &loop, &QEventLoop::quit);
    probe.start();
    sinceTick.start();
    loop.exec();
    return worst;
}

double timeGitStatus(const QString &repo)
{
    QElapsedTimer t;
    t.start();
    const GitResult result = GitRunner().run(repo, {"status", "--porcelain=v1", "-z"});
    if (!result.ok())
        qFatal("git status failed");
    return double(t.nsecsElapsed()) / 1e6;
}

double timeFind(const QString &repo)
{
    QElapsedTimer t;
    t.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {repo, "-mindepth", "1", "-name", ".*", "-prune", "-o", "-print"});
    if (!find.waitForFinished(-1) || find.exitCode() != 0)
        qFatal("find failed");
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // the log file goes to a test location
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"repo", "Repository folder (generated when it holds no .git).", "dir",
                      QDir::temp().filePath("zw-bench-repo")});
    parser.addOption({"runs", "Measured runs (median reported).", "n", "5"});
    parser.addOption({"files", "Files of a generated repository.", "n", "100000"});
    parser.addOption({"memory", "Only the memory a loaded repository holds: one load in this fresh process, "
                                "its resident-set growth in all and per file."});
    parser.addHelpOption();
    parser.process(app);
    const QString repo = QDir(parser.value("repo")).absolutePath();
    const int runs = std::max(1, parser.value("runs").toInt());
    g_files = std::max(1, parser.value("files").toInt());

    if (!QFileInfo::exists(repo + "/.git"))
        generate(repo);

    if (parser.isSet("memory")) {
        // Nothing loaded before: the growth is what one open repository costs, including
        // what the load freed but the allocator kept.
        const double before = rssBytes();
        double after = 0;
        double trimmed = 0;
        qsizetype files = 0;
        measureLoad(repo, [&](const RepositoryViewModel &model) {
            after = rssBytes();
            files = countFiles(model.fileTree());
            // What of it the allocator holds free: the rest is what the loaded tree uses.
            malloc_trim(0);
            trimmed = rssBytes();
        });
        const double growth = after - before;
        std::printf("repository                       %s (%lld files in the tree)\n", qPrintable(repo),
                    static_cast<long long>(files));
        std::printf("RSS before load                  %8.1f MB\n", before / 1e6);
        std::printf("RSS after load                   %8.1f MB\n", after / 1e6);
        std::printf("RSS growth                       %8.1f MB\n", growth / 1e6);
        std::printf("RSS growth per file              %8.1f bytes   (goal <= 300)\n", files ? growth / double(files) : 0.0);
        std::printf("RSS held free by the allocator   %8.1f MB   (returned by malloc_trim after measuring)\n",
                    (after - trimmed) / 1e6);
        std::printf("peak RSS                         %8.1f MB\n", peakRssMb());
        return 0;
    }

    // Warm the page cache and git's index stat data the same way for both sides.
    timeGitStatus(repo);
    timeFind(repo);
    measureLoad(repo);

    std::vector<double> floors, gits, finds, published, done, stalls;
    qsizetype topLevel = 0;
    for (int i = 0; i < runs; ++i) {
        const double git = timeGitStatus(repo);
        const double find = timeFind(repo);
        gits.push_back(git);
        finds.push_back(find);
        floors.push_back(git + find);
        const LoadFigures load = measureLoad(repo);
        published.push_back(load.publishedMs);
        done.push_back(load.doneMs);
        stalls.push_back(load.maxStallMs);
        std::fprintf(stderr, "run %d: published %.1f ms, longest stall %.1f ms ending at %.1f ms\n", i + 1,
                     load.publishedMs, load.maxStallMs, load.stallAtMs);
        topLevel = load.topLevelItems;
    }

    const double idle = idleStallMs(int(median(done)));
    const double floor = median(floors);
    const double load = median(published);
    std::printf("repository                       %s (%lld top-level items)\n", qPrintable(repo),
                static_cast<long long>(topLevel));
    std::printf("runs                             %d (medians)\n", runs);
    std::printf("git status --porcelain=v1 -z     %8.1f ms\n", median(gits));
    std::printf("find (hidden pruned)             %8.1f ms\n", median(finds));
    std::printf("floor (git status + find)        %8.1f ms\n", floor);
    std::printf("load -> tree and summary         %8.1f ms\n", load);
    std::printf("load -> complete                 %8.1f ms\n", median(done));
    std::printf("ratio (tree and summary / floor) %8.2f x   (goal <= 1.50)\n", load / floor);
    std::printf("max event-loop stall             %8.1f ms   (worst run; goal <= 50)\n",
                *std::max_element(stalls.begin(), stalls.end()));
    std::printf("idle event-loop stall (baseline) %8.1f ms   (same probe, nothing loading)\n", idle);
    std::printf("peak RSS                         %8.1f MB   (goal < 150)\n", peakRssMb());
    return 0;
}
