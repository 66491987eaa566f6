// Committing many changed files through the window, as a user does: Commit opens the sheet,
// which reads the status afresh and lists every change; the AI input is read for them all; the
// message is typed and Commit pressed. Printed: the time until the sheet lists the changes, the
// time to read the AI input (one text for every file, within its cap) beside the old way of one
// diff per file (timed on a sample and scaled), the time until the commit has landed and the
// window shows no change, the longest the UI thread went without answering a 10 ms timer
// during each step, and the process's memory before and after: resident, and the anonymous part
// that the program itself holds.
//
//   bench_commit_many_files [--files N] [--sample M]
//
// The repository is made in a temporary folder: N files (default 20,000) in folders of 100,
// committed, then every one changed.
#include "support/TestServices.h"
#include "ContentView.h"
#include "Git/Repository.h"
#include "Platform/Allocator.h"
#include "Platform/Background.h"
#include "Services/Preferences.h"
#include "ViewModels/MainWindow/CommitDialogViewModel.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Views/MainWindow/CommitDialog.h"
#include "WindowManagement/AppState.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <unistd.h>

namespace {

struct Memory {
    double resident = 0;  ///< everything resident, the program's own code pages included
    double anonymous = 0; ///< the heap, stacks and other memory no file backs
};

/// What /proc says of this process now. Code pages of the libraries a window used stay resident
/// after it closed, but they are shared and the kernel can drop them; what the program holds
/// is its anonymous memory.
Memory memoryNow()
{
    QFile status(QStringLiteral("/proc/self/status"));
    Memory m;
    if (!status.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == "VmRSS:")
            m.resident = fields.at(1).toDouble() / 1024.0;
        else if (fields.at(0) == "RssAnon:")
            m.anonymous = fields.at(1).toDouble() / 1024.0;
    }
    return m;
}

void git(const QString &repo, const QStringList &args)
{
    // Making the repository is not what is measured: on a loaded machine it may take minutes.
    GitRunner::Options options;
    options.timeoutMs = 30 * 60 * 1000;
    const GitResult result = GitRunner().run(repo, args, options);
    if (!result.ok())
        qFatal("git %s failed: %s", qPrintable(args.join(' ')), result.err.constData());
}

// The longest the UI thread went without running a 10 ms timer, while `done` was false.
struct StallMeter {
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;
    StallMeter()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, since.restart());
        });
    }
    void start()
    {
        longest = 0;
        since.start();
        timer.start();
    }
    qint64 stop()
    {
        timer.stop();
        return longest;
    }
};

/// One measured figure beside its goal, and whether it met it.
void report(const char *what, double value, const char *unit, double goal)
{
    std::printf("%-52s %9.0f %s   goal <= %.0f %s   %s\n", what, value, unit, goal, unit,
                value <= goal ? "met" : "MISSED");
}

template <typename Pred>
bool waitFor(Pred done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // As the application itself sets it up.
    Allocator::keepHeapPadded();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"files", "changed files", "N", "20000"});
    parser.addOption({"sample", "files diffed one by one for the old way", "M", "500"});
    parser.addHelpOption();
    parser.process(app);
    const int files = parser.value("files").toInt();
    const int sample = std::min(files, parser.value("sample").toInt());

    TestServices services;
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    QDir().mkpath(repo);
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"config", "user.name", "Bench"});
    git(repo, {"config", "user.email", "bench@example.com"});
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString rel = QStringLiteral("d%1/f%2.txt").arg(i / 100, 3, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
        QDir().mkpath(repo + '/' + rel.section('/', 0, 0));
        QFile f(repo + '/' + rel);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(rel));
        f.write(QByteArray("line one of ") + rel.toUtf8() + "\nline two\nline three\n");
        paths << repo + '/' + rel;
    }
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "base"});
    for (const QString &path : std::as_const(paths)) {
        QFile f(path);
        if (!f.open(QIODevice::Append))
            qFatal("cannot change %s", qPrintable(path));
        f.write("a changed line\n");
    }
    std::printf("%d changed files\n", files);

    // The AI input: the old way (one diff per file), on a sample, scaled.
    {
        Repository repository(std::make_shared<GitRunner>(), repo);
        if (!repository.open())
            qFatal("open failed");
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < sample; ++i)
            static_cast<void>(repository.diff().getDiff(paths.at(i), RenameOrigins{}));
        const double perFile = double(t.elapsed()) / sample;
        std::printf("AI input, one git diff per file: %.1f ms a file, %.1f s for %d files (scaled from %d)\n", perFile,
                    perFile * files / 1000.0, files, sample);
        t.restart();
        const GitOutcome<QString> text = repository.diff().changesText(paths, CommitDialogViewModel::kMaxAIInputBytes);
        std::printf("AI input, one text for all: %lld ms, %lld bytes (cap %lld)\n", qint64(t.elapsed()),
                    qint64(text ? text.value().toUtf8().size() : -1), CommitDialogViewModel::kMaxAIInputBytes);
    }

    services.prefs().setValue("OperationMode", "Code Mode");
    services.prefs().setValue("autoRefreshInterval", 0);
    AppState state(services.prefs());
    const Memory start = memoryNow();
    Memory withRepository;
    {
        ContentView view(state, services);
        view.show();
        MainWindowViewModel &model = view.model();
        StallMeter stall;
        QElapsedTimer t;
        t.start();
        model.repositoryViewModel().loadRepository(repo);
        if (!waitFor([&] { return model.repositoryViewModel().changedFiles().size() == files; }, 600000))
            qFatal("the changes never showed");
        std::printf("repository loaded: %lld ms\n", qint64(t.elapsed()));
        withRepository = memoryNow();

        stall.start();
        t.restart();
        // Two clicks, All and then Commit: the window answers between them.
        model.repositoryViewModel().selectAllModifiedFiles();
        QCoreApplication::processEvents();
        model.beginCommit();
        CommitDialog *dialog = nullptr;
        if (!waitFor([&] {
                dialog = view.findChild<CommitDialog *>();
                return dialog && dialog->isVisible() && dialog->viewModel().rowsCurrent();
            },
                     600000))
            qFatal("the commit sheet never listed the changes");
        const qint64 opened = t.elapsed();
        const qint64 openStall = stall.stop();
        std::printf("commit sheet open with %lld rows\n", qint64(dialog->viewModel().modifiedFiles().size()));
        report("the sheet lists the changes", double(opened), "ms", 3000);
        report("longest UI stall while it opens", double(openStall), "ms", 100);

        dialog->findChild<QPlainTextEdit *>("messageEditor")->setPlainText("Change every file");
        stall.start();
        t.restart();
        QTest::mouseClick(dialog->findChild<QPushButton *>("commitButton"), Qt::LeftButton);
        if (!waitFor([&] { return !model.showingCommitDialog() && model.repositoryViewModel().changedFiles().isEmpty(); },
                     600000))
            qFatal("the commit never landed");
        const qint64 landed = t.elapsed();
        const qint64 commitStall = stall.stop();
        report("the commit landed and the window shows no change", double(landed), "ms", 10000);
        report("longest UI stall during the commit", double(commitStall), "ms", 100);
        // What follows the commit (the sheet going, the refresh's tree) is measured as well.
        stall.start();
        waitFor([] { return false; }, 2000);
        report("longest UI stall in the 2 s after", double(stall.stop()), "ms", 100);
        // The window stays open with its repository, as it does for a user: what the commit
        // left behind is measured against the window before Commit was pressed.
        Background::finish();
        QCoreApplication::processEvents();
        const Memory committed = memoryNow();
        std::printf("memory with the window open: %.0f MB before the commit, %.0f MB after it (anonymous %.0f, %.0f)\n",
                    withRepository.resident, committed.resident, withRepository.anonymous, committed.anonymous);
        report("memory after the commit, above before it", committed.resident - withRepository.resident, "MB", 20);
    }
    // The window's own cleanup runs after it is gone, partly on a worker.
    QCoreApplication::processEvents();
    Background::finish();
    const Memory end = memoryNow();
    std::printf("resident memory: %.0f MB at start, %.0f MB with the repository open, %.0f MB after the window closed\n",
                start.resident, withRepository.resident, end.resident);
    std::printf("anonymous memory: %.0f MB at start, %.0f MB with the repository open, %.0f MB after the window closed\n",
                start.anonymous, withRepository.anonymous, end.anonymous);
    std::printf("resident memory after the window closed, above the start: %.0f MB\n", end.resident - start.resident);
    std::printf("memory the program holds after the window closed, above the start: %.0f MB\n",
                end.anonymous - start.anonymous);
    // What of it the allocator only keeps for reuse, and what something still holds.
    ::malloc_trim(0);
    std::printf("after the allocator gave back what it keeps free: %.0f MB above the start\n",
                memoryNow().anonymous - start.anonymous);
    return 0;
}
