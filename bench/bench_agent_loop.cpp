// An agent's loop on a large repository: it writes a file, stages it, commits it, then stages
// files one by one. Each step's refresh (from the watcher's word to the snapshot published) is
// set beside what git alone takes to answer the same question: `git status -- <file>` for a
// write, `git diff-index --cached HEAD` for a stage or a commit, and `git status` for a refresh
// of everything, printed once for reference.
//
// Then a burst: files staged one after another by another program, at most ten a second, the
// window told of each index write as the watcher tells it; it reports how many refreshes ran,
// how far behind the last write the window fell, and throughout, the longest time the window's
// thread went without handling its events (the window's view models included, not its widgets).
//
//   bench_agent_loop --repo DIR [--rounds N] [--adds N] [--burst N]
//
// DIR is a committed repository (bench/generate_repository.sh makes one). The commits and files
// the loop makes are taken back at the end: HEAD returns where it was, the files go.
#include "support/FakeClock.h"
#include "support/TestServices.h"
#include "Git/GitRunner.h"
#include "Platform/Background.h"
#include "Services/Logger.h"
#include "Pipeline/RepositoryLoader.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "WindowManagement/AppState.h"
#include "Pipeline/RepositoryWatch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <time.h>
#include <vector>

namespace {

void waitFor(QObject *sender, const char *signal)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    loop.exec();
}

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Read as the window reads: git never rewrites the index for it.
double gitMs(const QString &repo, const QStringList &args)
{
    GitRunner::Options readOnly;
    readOnly.background = true;
    QElapsedTimer clock;
    clock.start();
    const GitResult result = GitRunner().run(repo, args, readOnly);
    if (!result.ok())
        qFatal("git %s failed: %s", qPrintable(args.join(' ')), result.err.constData());
    return msSince(clock);
}

void agentGit(const QString &repo, const QStringList &args)
{
    const QStringList identity{"-c", "user.name=Agent", "-c", "user.email=agent@example.com"};
    const GitResult result = GitRunner().run(repo, identity + args);
    if (!result.ok())
        qFatal("git %s failed: %s", qPrintable(args.join(' ')), result.err.constData());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// How the last published refresh read: its log line's last words.
QString lastRefreshKind(const Logger &logger)
{
    const QList<LogEntry> entries = logger.entries();
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->message.startsWith(QLatin1String("Refreshed:")))
            return it->message.section(QLatin1Char('('), -1).chopped(1);
    }
    return QStringLiteral("?");
}

double threadCpuMs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between two turns of the window's event loop while armed: a timer that asks
// to run every millisecond runs late by as long as the thread was held. Of each gap, the time
// the thread itself worked (its CPU time) is the window's own stall; the rest is the system
// running other threads, which on a machine with fewer cores than busy threads it may.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = msSince(m_clock);
            const double cpu = threadCpuMs();
            m_longestGap = std::max(m_longestGap, now - m_last);
            m_longestWork = std::max(m_longestWork, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void arm()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void disarm() { m_timer.stop(); }
    double longestGapMs() const { return m_longestGap; }
    double longestWorkMs() const { return m_longestWork; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longestGap = 0;
    double m_longestWork = 0;
};

struct Step {
    double ms = 0;
    double floorMs = 0;
    QString kind;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"repo", "Committed repository folder (bench/generate_repository.sh).", "dir"});
    parser.addOption({"rounds", "Rounds of write, stage, commit.", "n", "3"});
    parser.addOption({"adds", "Files staged one by one afterwards.", "n", "100"});
    parser.addOption({"burst", "Files another program stages at most ten a second, last.", "n", "100"});
    parser.addHelpOption();
    parser.process(app);
    const QString repo = QDir(parser.value("repo")).absolutePath();
    const int rounds = std::max(1, parser.value("rounds").toInt());
    const int adds = std::max(0, parser.value("adds").toInt());
    const int burst = std::max(0, parser.value("burst").toInt());
    if (!QFileInfo::exists(repo + "/.git"))
        qFatal("no repository at %s", qPrintable(repo));
    const GitResult start = GitRunner().run(repo, {"rev-parse", "HEAD"});
    if (!start.ok())
        qFatal("no commit in %s", qPrintable(repo));
    const QString startCommit = QString::fromLatin1(start.out.trimmed());

    TestServices services;
    // A clock that never moves: nothing starts a refresh beside the ones the loop starts.
    FakeClock still;
    // The window's own model, so that what the window's thread does with each refresh (the
    // tree's rows, the navigation through the changes, the editor's disk check) is in the
    // stalls measured; only the widgets are left out.
    const AppServices windowServices = services.withClock(still);
    AppState appState(services.prefs());
    MainWindowViewModel window(appState, windowServices);
    RepositoryViewModel &model = window.repositoryViewModel();
    model.loadRepository(repo);
    waitFor(&model.loader(), SIGNAL(loadFinished(bool)));
    if (!model.hasRepository())
        qFatal("load failed: %s", qPrintable(model.errorMessage()));
    // Armed only while the window waits for a refresh: the loop's own git runs hold the thread
    // on purpose.
    StallWatch stalls;
    const auto refreshed = [&](const std::function<void()> &tell) {
        QElapsedTimer clock;
        clock.start();
        stalls.arm();
        tell();
        waitFor(&model.loader(), SIGNAL(refreshFinished(bool)));
        stalls.disarm();
        const double ms = msSince(clock);
        Background::finish();
        return ms;
    };
    // The whole refresh the loop starts from, and the floor of everything.
    const double wholeMs = refreshed([&] { model.refresh(); });
    const double statusMs = gitMs(repo, {"status", "--porcelain=v1", "-z"});
    const QStringList stagedFloor{"diff-index", "--cached", "-z", "--name-only", "HEAD", "--"};

    RepositoryWatch &watch = model.watch();
    const QString folder = QStringLiteral("agent-work");
    QStringList made;
    std::vector<Step> writes, stages, commits, manyStages;
    for (int round = 0; round < rounds; ++round) {
        const QString rel = folder + QStringLiteral("/round%1.txt").arg(round);
        const QString path = repo + QLatin1Char('/') + rel;
        made << rel;
        writeFile(path, "written by the agent\n");
        Step write;
        write.floorMs = gitMs(repo, {"status", "--porcelain=v1", "-z", "--", rel});
        write.ms = refreshed([&] { watch.handleFileChanges({path}); });
        write.kind = lastRefreshKind(services.logger());
        writes.push_back(write);

        agentGit(repo, {"add", "--", rel});
        Step stage;
        stage.floorMs = gitMs(repo, stagedFloor);
        stage.ms = refreshed([&] { watch.refsChanged(); });
        stage.kind = lastRefreshKind(services.logger());
        stages.push_back(stage);

        // Its own file only: what else the repository has staged stays staged.
        agentGit(repo, {"commit", "-q", "--no-verify", "-m", QStringLiteral("round %1").arg(round), "--", rel});
        Step commit;
        commit.floorMs = gitMs(repo, stagedFloor);
        commit.ms = refreshed([&] { watch.refsChanged(); });
        commit.kind = lastRefreshKind(services.logger());
        commits.push_back(commit);
        std::fprintf(stderr, "round %d: write %.1f ms (%s), add %.1f ms (%s), commit %.1f ms (%s)\n", round, write.ms,
                     qPrintable(write.kind), stage.ms, qPrintable(stage.kind), commit.ms, qPrintable(commit.kind));
    }
    // Files written in a folder of their own and shown once, to be staged afterwards.
    const auto writtenAndShown = [&](const QString &name, int count) {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString rel = folder + QStringLiteral("/%1/f%2.txt").arg(name).arg(i);
            writeFile(repo + QLatin1Char('/') + rel, name.toUtf8() + ' ' + QByteArray::number(i) + '\n');
            files << rel;
        }
        made += files;
        if (count > 0)
            refreshed([&] { watch.handleFileChanges({repo + QLatin1Char('/') + folder + QLatin1Char('/') + name}); });
        return files;
    };
    const QStringList many = writtenAndShown(QStringLiteral("many"), adds);
    for (const QString &rel : many) {
        agentGit(repo, {"add", "--", rel});
        Step stage;
        stage.floorMs = gitMs(repo, stagedFloor);
        stage.ms = refreshed([&] { watch.refsChanged(); });
        stage.kind = lastRefreshKind(services.logger());
        manyStages.push_back(stage);
    }

    // The burst: another program stages files one after another, no faster than ten a second,
    // and the window hears of each index write. Each refresh notes how many writes had ended
    // when it started; the last write is shown by the first refresh that starts after it.
    struct BurstRefresh {
        int writesBefore = 0;
        bool ended = false;
        bool published = false;
    };
    std::vector<BurstRefresh> burstRefreshes;
    double lastShownAfterMs = 0;
    int mostRunningAtOnce = 0;
    if (burst > 0) {
        const QStringList files = writtenAndShown(QStringLiteral("burst"), burst);
        std::atomic<int> writes{0};
        QElapsedTimer sinceLast;
        int running = 0;
        QEventLoop loop;
        const QMetaObject::Connection started =
            QObject::connect(&model.loader(), &RepositoryLoader::refreshStarted, [&](bool) {
                burstRefreshes.push_back({writes.load(), false, false});
                mostRunningAtOnce = std::max(mostRunningAtOnce, ++running);
            });
        const QMetaObject::Connection ended =
            QObject::connect(&model.loader(), &RepositoryLoader::refreshEnded, [&](bool published) {
                --running;
                BurstRefresh &last = burstRefreshes.back();
                last.ended = true;
                last.published = published;
                if (published && last.writesBefore == burst) {
                    lastShownAfterMs = msSince(sinceLast);
                    loop.quit();
                }
            });
        stalls.arm();
        std::thread agent([&] {
            for (const QString &rel : files) {
                const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                agentGit(repo, {"add", "--", rel});
                QMetaObject::invokeMethod(&watch, [&, done = writes.load() + 1] {
                    writes = done;
                    if (done == burst)
                        sinceLast.start();
                    watch.refsChanged();
                }, Qt::QueuedConnection);
                std::this_thread::sleep_until(next);
            }
        });
        loop.exec();
        stalls.disarm();
        agent.join();
        QObject::disconnect(started);
        QObject::disconnect(ended);
        Background::finish();
    }

    // The repository as it was: HEAD back, the files the loop made unstaged and gone.
    agentGit(repo, {"reset", "-q", "--soft", startCommit});
    agentGit(repo, QStringList{"reset", "-q", "--"} + made);
    QDir(repo + QLatin1Char('/') + folder).removeRecursively();

    const auto report = [](const char *name, const std::vector<Step> &steps) {
        std::vector<double> ms, floors, ratios;
        QStringList kinds;
        for (const Step &step : steps) {
            ms.push_back(step.ms);
            floors.push_back(step.floorMs);
            ratios.push_back(step.ms / std::max(step.floorMs, 0.001));
            if (!kinds.contains(step.kind))
                kinds << step.kind;
        }
        if (steps.empty())
            return;
        std::printf("%-22s %9.1f ms   git's floor %8.1f ms   ratio %6.2fx   (%s; medians of %zu)\n", name, median(ms),
                    median(floors), median(ratios), qPrintable(kinds.join(QStringLiteral(", "))), steps.size());
    };
    const auto ofStatus = [statusMs](const char *name, const std::vector<Step> &steps) {
        std::vector<double> ms;
        for (const Step &step : steps)
            ms.push_back(step.ms);
        if (!ms.empty())
            std::printf("%-22s %9.1f ms   git status    %8.1f ms   ratio %6.2fx   (of a whole status)\n", name,
                        median(ms), statusMs, median(ms) / statusMs);
    };
    std::printf("repository             %s\n", qPrintable(repo));
    std::printf("whole refresh          %9.1f ms   git status    %8.1f ms   ratio %6.2fx\n", wholeMs, statusMs,
                wholeMs / statusMs);
    report("write a file", writes);
    report("stage it", stages);
    report("commit it", commits);
    report("stage one of many", manyStages);
    ofStatus("stage it", stages);
    ofStatus("commit it", commits);
    ofStatus("stage one of many", manyStages);
    if (burst > 0) {
        // Refreshes that started after the last write, up to the one that showed it.
        int after = 0;
        for (const BurstRefresh &refresh : burstRefreshes)
            after += refresh.writesBefore == burst ? 1 : 0;
        int dropped = 0;
        for (const BurstRefresh &refresh : burstRefreshes)
            dropped += refresh.ended && !refresh.published ? 1 : 0;
        std::printf("burst of %d stages       %zu refreshes (%d dropped), at most %d running at once; the last write "
                    "shown %.1f ms after it, by refresh %d of those started after it\n",
                    burst, burstRefreshes.size(), dropped, mostRunningAtOnce, lastShownAfterMs, after);
    }
    std::printf("window's thread          longest stall %.1f ms of its own work, longest wait between two turns "
                "%.1f ms, while refreshes ran\n",
                stalls.longestWorkMs(), stalls.longestGapMs());
    return 0;
}
