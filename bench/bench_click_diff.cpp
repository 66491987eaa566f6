// Clicking a changed file: the time from the diff view's load request to its loaded result,
// for the first and the last changed path of every kind git status reports (modified, staged,
// staged and modified again, renamed, added, untracked), as the window's diff view model runs it.
//
//   bench_click_diff --repo DIR [--runs N] [--no-status]
//
// DIR is a repository bench/generate_repository.sh made (or any working tree with changes).
// Each path is clicked N times; the median and the slowest click are printed in milliseconds,
// beside the median of one `git diff --cached -- PATH` on its own: the floor any diff of the
// path that reads the index cannot go below on this machine at this moment.
#include "ViewModels/Diff/DiffViewModel.h"

#include "Git/Repository.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The first and the last path git status reports for each two-letter code, in path order.
QMap<QByteArray, QPair<QString, QString>> samplePaths(const QString &repo)
{
    const GitResult status = GitRunner().run(repo, {"status", "--porcelain=v1", "-z"});
    if (!status.ok())
        qFatal("git status failed in %s", qPrintable(repo));
    QMap<QByteArray, QPair<QString, QString>> samples;
    const QList<QByteArray> records = status.out.split('\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray &record = records.at(i);
        if (record.size() < 4)
            continue;
        const QByteArray code = record.left(2);
        const QString path = QString::fromUtf8(record.mid(3));
        if (code.contains('R') || code.contains('C'))
            ++i; // the old path follows
        auto it = samples.find(code);
        if (it == samples.end())
            samples.insert(code, {path, path});
        else
            it->second = path;
    }
    return samples;
}

double clickOnce(DiffViewModel &model)
{
    QEventLoop loop;
    QElapsedTimer clock;
    const QMetaObject::Connection done = QObject::connect(&model, &DiffViewModel::loaded, &loop, &QEventLoop::quit);
    clock.start();
    model.load();
    loop.exec();
    QObject::disconnect(done);
    if (model.result().errorMessage)
        std::fprintf(stderr, "  %s: %s\n", qPrintable(model.filePath()), qPrintable(*model.result().errorMessage));
    return double(clock.nsecsElapsed()) / 1e6;
}

double gitFloor(const QString &repo, const QString &path)
{
    GitRunner::Options plain;
    plain.userAction = true; // git alone, without the configuration read before it
    QElapsedTimer clock;
    clock.start();
    GitRunner().run(repo, {"diff", "--cached", "--", path}, plain);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"repo", "Working tree with changes (bench/generate_repository.sh).", "dir"});
    parser.addOption({"runs", "Clicks per path (median reported).", "n", "5"});
    parser.addOption({"no-status", "Click without the status a load reads first."});
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet("repo"))
        parser.showHelp(1);
    const QString repo = QDir(parser.value("repo")).absolutePath();
    const int runs = std::max(1, parser.value("runs").toInt());

    const QMap<QByteArray, QPair<QString, QString>> samples = samplePaths(repo);
    // Opened once, as the window opens it when the repository loads.
    auto repository = std::make_shared<Repository>(std::make_shared<GitRunner>(), repo);
    if (!repository->open())
        qFatal("%s is not a git working tree", qPrintable(repo));
    // The load reads the status, and a click starts from what it found (a rename's old path);
    // --no-status measures a click without it, as before any status was read.
    if (!parser.isSet("no-status") && !repository->getStatus())
        qFatal("git status failed in %s", qPrintable(repo));
    std::printf("%-6s %-44s %10s %10s %14s\n", "code", "path", "median ms", "max ms", "git floor ms");
    for (auto it = samples.cbegin(); it != samples.cend(); ++it) {
        const QStringList paths = it->first == it->second ? QStringList{it->first} : QStringList{it->first, it->second};
        for (const QString &path : paths) {
            DiffViewModel model(repo + QLatin1Char('/') + path, DiffViewModel::repositoryDiff(repository));
            std::vector<double> times;
            std::vector<double> floors;
            for (int run = 0; run < runs; ++run) {
                times.push_back(clickOnce(model));
                floors.push_back(gitFloor(repo, path));
            }
            std::printf("\"%s\"  %-44s %10.1f %10.1f %14.1f\n", it.key().constData(), qPrintable(path), median(times),
                        *std::max_element(times.begin(), times.end()), median(floors));
        }
    }
    return 0;
}
