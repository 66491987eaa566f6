// A working copy with a very large number of changes, as an agent that unpacked an archive
// or generated a cache leaves it: the whole window opened on it, measuring what the user
// feels once the repository model has published its tree and change summary.
//
//   bench_change_summary [--repo DIR] [--files N] [--runs N]
//
// Without DIR/.git the repository is generated: a folder holding one committed file, then N
// untracked files (default 100,000) beside it, so git lists each of them (an untracked folder
// would be listed as one entry).
//
// Per phase (the publish after opening, a refresh finding the same changes, scrolling the
// panel's list, clicking its last file and a refresh with that file selected, switching the
// sidebar to its Changes view and a refresh there), two figures:
// the longest event-loop stall (wall time between two ticks of a 1 ms timer) and the main
// thread's CPU time in its longest event. On a busy machine the first includes waiting for a
// core (the idle baseline shows how much); the second is the work itself. Events over 20 ms
// are listed by receiver, so a stall can be named. Also: the panel alone, a new summary until
// drawn.
#include "ContentView.h"
#include "WindowManagement/AppState.h"
#include "Git/Repository.h"
#include "Services/AnthropicClient.h"
#include "Services/AppServices.h"
#include "support/TestServices.h"
#include "Services/Logger.h"
#include "Services/NetworkActivityTracker.h"
#include "Services/NotificationCenter.h"
#include "Services/Preferences.h"
#include "Services/SpecTemplateManager.h"
#include "Services/TokenUsageTracker.h"
#include "Views/Common/WidgetPrompter.h"

#include <Platform/Clock.h>
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"
#include "ViewModels/Tree/ChangeSummaryLayout.h"
#include "Views/Tree/FileChangeSummaryView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>

namespace {

void gitOrDie(const QString &dir, const QStringList &args)
{
    const GitResult result = GitRunner().run(dir, args, GitRunner::Options());
    if (!result.ok())
        qFatal("%s", qPrintable(GitRunner::failureMessage(QStringLiteral("git ") + args.first(), dir, result)));
}

void generate(const QString &root, int files)
{
    std::fprintf(stderr, "generating %d untracked files under %s/inbox ...\n", files, qPrintable(root));
    QDir().mkpath(root + "/inbox");
    QFile readme(root + "/inbox/README.md");
    if (!readme.open(QIODevice::WriteOnly) || readme.write("bench\n") != 6)
        qFatal("cannot write README.md");
    readme.close();
    gitOrDie(root, {"init", "-q", "-b", "main"});
    gitOrDie(root, {"add", "--", "inbox/README.md"});
    gitOrDie(root, {"-c", "user.name=Bench", "-c", "user.email=bench@example.com", "-c", "commit.gpgsign=false",
                    "commit", "-q", "-m", "start"});
    for (int i = 0; i < files; ++i) {
        QFile f(QStringLiteral("%1/inbox/part-%2.json").arg(root).arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write("{}\n") != 3)
            qFatal("cannot write %s", qPrintable(f.fileName()));
    }
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// The longest time the event loop could not run: the largest gap between two ticks of a
/// 1 ms timer, counted only while `armed` is true.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (armed)
                worst = std::max(worst, ms(m_sinceTick));
            m_sinceTick.restart();
        });
        m_sinceTick.start();
        m_timer.start();
    }
    bool armed = false;
    double worst = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
};

/// Times every event the main thread dispatches (outermost only), in wall and CPU time, so a
/// stall can be named: the receiver's class and object name and the event's type.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    struct Slow {
        double wallMs = 0;
        double cpuMs = 0;
        QString what;
    };
    QList<Slow> slowest;    ///< events over kListMs since the last take(), longest first
    double worstCpuMs = 0;  ///< CPU time of the costliest event since the last take()

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0) {
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        // Named before dispatch: the receiver may be deleted by its own event.
        const char *className = receiver->metaObject()->className();
        const QString objectName = receiver->objectName();
        const int type = int(event->type());
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuMs();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const double cpu = threadCpuMs() - cpuStart;
        const double took = ms(wall);
        worstCpuMs = std::max(worstCpuMs, cpu);
        if (took >= kListMs) {
            slowest.append({took, cpu, QStringLiteral("%1 \"%2\" event %3").arg(QLatin1String(className), objectName).arg(type)});
            std::sort(slowest.begin(), slowest.end(), [](const Slow &a, const Slow &b) { return a.wallMs > b.wallMs; });
            if (slowest.size() > 3)
                slowest.resize(3);
        }
        return result;
    }

    /// Lists the slow events of `phase` and starts the next phase; returns the worst CPU time.
    double take(const char *phase)
    {
        for (const Slow &slow : std::as_const(slowest))
            std::fprintf(stderr, "    %s: %.1f ms (CPU %.1f ms) in %s\n", phase, slow.wallMs, slow.cpuMs,
                         qPrintable(slow.what));
        slowest.clear();
        return std::exchange(worstCpuMs, 0);
    }

private:
    static constexpr double kListMs = 20;
    int m_depth = 0;
};

TimedApplication &timedApp()
{
    return *static_cast<TimedApplication *>(QCoreApplication::instance());
}

/// Runs the event loop for `durationMs` so the window finishes whatever was queued.
void settle(int durationMs)
{
    QEventLoop loop;
    QTimer::singleShot(durationMs, &loop, &QEventLoop::quit);
    loop.exec();
}

/// The same probe on an idle event loop: what the machine's scheduling alone costs.
double idleStallMs(int durationMs)
{
    StallProbe probe;
    probe.armed = true;
    settle(durationMs);
    return probe.worst;
}

/// What touching fresh memory costs here, per 4 KiB page: on some virtual machines a page
/// fault costs a hundred times what it does on bare hardware, and any step that allocates
/// megabytes pays it.
double pageFaultUs()
{
    constexpr size_t kBytes = 16 << 20;
    QElapsedTimer t;
    t.start();
    auto *bytes = static_cast<volatile char *>(std::malloc(kBytes)); // above the mmap threshold: fresh pages
    for (size_t i = 0; i < kBytes; i += 4096)
        bytes[i] = 1;
    const double took = ms(t);
    std::free(const_cast<char *>(bytes));
    return took * 1000.0 / double(kBytes / 4096);
}

struct Phase {
    const char *name;
    double stallMs = 0; ///< worst run
    double cpuMs = 0;   ///< worst run
};

enum PhaseIndex { kPublish, kRefresh, kScroll, kSelect, kSelectedRefresh, kChangesView, kChangesRefresh, kPhaseCount };

/// One window opened on `repo`, through every phase; keeps the worst figures in `phases`.
void measureWindow(AppState &appState, const AppServices &services, const QString &repo, Phase *phases, int run)
{
    ContentView window(appState, services);
    window.resize(1440, 900);
    window.show();
    settle(200);
    RepositoryViewModel &model = window.model().repositoryViewModel();
    StallProbe probe;
    const auto endPhase = [&](PhaseIndex index) {
        Phase &phase = phases[index];
        const double cpu = timedApp().take(phase.name);
        phase.stallMs = std::max(phase.stallMs, probe.worst);
        phase.cpuMs = std::max(phase.cpuMs, cpu);
        std::fprintf(stderr, "  run %d, %-24s longest stall %7.1f ms, longest event CPU %7.1f ms\n", run, phase.name,
                     probe.worst, cpu);
        probe.worst = 0;
    };

    // Opening: only what follows the publish counts (loading itself runs off the UI thread).
    QElapsedTimer clock;
    QEventLoop loaded;
    model.whenChanged(RepositorySnapshot::changesPart, &loaded, [&] {
        if (!probe.armed && model.fileChangeSummary()) {
            std::fprintf(stderr, "  run %d: %lld untracked files published %.0f ms after opening\n", run,
                         static_cast<long long>(model.fileChangeSummary()->untrackedFiles.size()), ms(clock));
            timedApp().take("loading");
            probe.worst = 0;
            probe.armed = true;
        }
    });
    QObject::connect(&model.loader(), &RepositoryLoader::loadFinished, &loaded, [&](bool ok) {
        if (!ok)
            qFatal("load failed: %s", qPrintable(model.errorMessage()));
        loaded.quit();
    });
    clock.start();
    window.openRepository(repo);
    loaded.exec();
    settle(1000);
    endPhase(kPublish);

    // A refresh that finds the same changes: what every write elsewhere in the tree causes.
    const auto refresh = [&] {
        QEventLoop refreshed;
        QObject::connect(&model.loader(), &RepositoryLoader::refreshFinished, &refreshed, [&] { refreshed.quit(); });
        model.refresh();
        refreshed.exec();
        settle(500);
    };
    refresh();
    endPhase(kRefresh);

    // The panel's list from top to bottom, one step per event-loop turn.
    if (auto *panel = window.findChild<FileChangeSummaryView *>()) {
        for (QScrollBar *bar : panel->findChildren<QScrollBar *>()) {
            if (bar->orientation() != Qt::Vertical || bar->maximum() == 0)
                continue;
            for (int step = 0; step <= 20; ++step) {
                bar->setValue(bar->maximum() * step / 20);
                settle(5);
            }
        }
    }
    endPhase(kScroll);

    // The user picks the last file of the panel's list: the tree, the navigator and the detail
    // view follow it, and every later refresh looks it up again.
    if (auto *panel = window.findChild<FileChangeSummaryView *>()) {
        QListView *list = panel->list();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        list->scrollTo(last);
        settle(50);
        const QPointF at = list->visualRect(last).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &click);
        }
    }
    settle(500);
    endPhase(kSelect);
    refresh();
    endPhase(kSelectedRefresh);

    // The sidebar's Changes view: the tree lists every change, the untracked ones in a group.
    model.setShowModifiedOnly(true);
    settle(500);
    endPhase(kChangesView);
    refresh();
    endPhase(kChangesRefresh);
    model.setShowModifiedOnly(false);
    probe.armed = false;
}

/// The panel alone: a new summary of `summary` until it has been drawn.
double measurePanel(Preferences &prefs, const FileChangeSummary &summary)
{
    ChangeSummaryLayout placement(prefs);
    FileChangeSummaryView panel(placement);
    panel.resize(300, 400);
    panel.show();
    settle(50);
    QElapsedTimer t;
    t.start();
    panel.setSummary(summary);
    panel.repaint();
    QCoreApplication::processEvents();
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TimedApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"repo", "Repository folder (generated when it holds no .git).", "dir",
                      QDir::temp().filePath("zw-bench-changes")});
    parser.addOption({"files", "Untracked files to generate.", "n", "100000"});
    parser.addOption({"runs", "Measured runs.", "n", "3"});
    parser.addHelpOption();
    parser.process(app);
    const QString repo = QDir(parser.value("repo")).absolutePath();
    const int runs = std::max(1, parser.value("runs").toInt());
    if (!QFileInfo::exists(repo + "/.git"))
        generate(repo, std::max(1, parser.value("files").toInt()));

    QTemporaryDir scratch;
    Preferences prefs(scratch.filePath("preferences.json"));
    AppState appState(prefs);
    TestServices testServices(prefs);
    const AppServices &services = testServices.services();

    Phase phases[kPhaseCount] = {{"publish after opening"}, {"refresh"}, {"scrolling the panel"},
                                 {"selecting the last file"}, {"refresh, file selected"},
                                 {"switch to Changes view"}, {"refresh in Changes view"}};
    for (int run = 1; run <= runs; ++run)
        measureWindow(appState, services, repo, phases, run);

    FileChangeSummary summary;
    for (const QFileInfo &info : QDir(repo + "/inbox").entryInfoList(QDir::Files, QDir::Name)) {
        if (info.fileName() != QLatin1String("README.md"))
            summary.untrackedFiles << info.absoluteFilePath();
    }
    std::vector<double> panel;
    for (int i = 0; i < runs; ++i)
        panel.push_back(measurePanel(prefs, summary));
    std::sort(panel.begin(), panel.end());

    std::printf("repository %s: %lld untracked files; %d runs, worst run shown; goal: no stall over 50 ms\n",
                qPrintable(repo), static_cast<long long>(summary.untrackedFiles.size()), runs);
    std::printf("%-26s %18s %22s\n", "phase", "longest stall", "longest event (CPU)");
    for (const Phase &phase : phases)
        std::printf("%-26s %15.1f ms %19.1f ms\n", phase.name, phase.stallMs, phase.cpuMs);
    std::printf("%-26s %15.1f ms   (same probe, nothing happening)\n", "idle event loop", idleStallMs(3000));
    std::printf("fresh memory: %.2f us per 4 KiB page\n", pageFaultUs());
    std::printf("panel alone: new summary -> drawn %8.1f ms (median)\n", panel[panel.size() / 2]);
    std::printf("peak RSS %.1f MB\n", peakRssMb());
    return 0;
}
