// Compares Repository::getStatus (run + parse) with git status alone on a generated tree.
// Usage: RepositoryStatusBench [FILES] [FOLDERS] [CHANGES] [ROUNDS]  (default 100000 5000 1000 5)
#include "Git/Repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Failures go to stderr, so stdout carries only the figures.
bool runGit(const QString &dir, const QStringList &args)
{
    const GitResult result = GitRunner().run(dir, args);
    if (!result.ok())
        std::fprintf(stderr, "%s\n", qPrintable(GitRunner::failureMessage("git " + args.join(' '), dir, result)));
    return result.ok();
}

// Takes a copy, so sorting leaves the caller's order alone. `values` must not be empty; an even
// count gives the upper of the middle two (index 2 of 4).
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = args.size() > 1 ? args[1].toInt() : 100000;
    const int folders = args.size() > 2 ? args[2].toInt() : 5000;
    const int changes = args.size() > 3 ? args[3].toInt() : 1000;
    const int rounds = args.size() > 4 ? args[4].toInt() : 5;

    // Set before the first git run, since child processes inherit the environment: the user's own
    // git settings then cannot sway the timings.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    QTemporaryDir tree;
    const QString root = tree.path();

    QElapsedTimer setup;
    setup.start();
    runGit(root, {"init", "-q", "-b", "main"});
    // With the global configuration shut out, the commit below needs an identity from the
    // repository itself.
    runGit(root, {"config", "user.name", "Bench"});
    runGit(root, {"config", "user.email", "bench@example.com"});
    for (int i = 0; i < folders; ++i)
        QDir().mkpath(QStringLiteral("%1/d%2/e%3").arg(root).arg(i / 100).arg(i));
    // Deals files round the folders in turn, so `folders` must not be 0. With 5000 folders, file
    // 12345 goes to folder 2345: d23/e2345/f12345.txt.
    auto fileName = [&](int i) {
        const int folder = i % folders;
        return QStringLiteral("%1/d%2/e%3/f%4.txt").arg(root).arg(folder / 100).arg(folder).arg(i);
    };
    for (int i = 0; i < files; ++i) {
        QFile f(fileName(i));
        f.open(QIODevice::WriteOnly);
        f.write("line\n");
    }
    runGit(root, {"add", "-A"});
    runGit(root, {"commit", "-q", "-m", "base"});
    // Spreads the edits evenly over the file numbers: 100000 files and 1000 changes give a step of
    // 100, so files 0, 100, up to 99900.
    for (int i = 0; i < changes; ++i) {
        QFile f(fileName(i * (files / std::max(changes, 1))));
        f.open(QIODevice::Append);
        f.write("changed\n");
    }
    std::printf("tree: %d files in %d folders, %d changes (built in %.1f s)\n", files, folders, changes,
                setup.elapsed() / 1000.0);

    Repository repo(std::make_shared<GitRunner>(), root);
    if (const GitOutcome<> opened = repo.open(); !opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.detail()));
        return 1;
    }
    std::vector<double> gitOnly, viaRepository;
    int entries = 0;
    // Both ways are timed in each round, so a slow spell of the machine weighs on both series.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        GitRunner().run(root, {"status", "--porcelain=v1", "-z"});
        gitOnly.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // A failed status counts as 0 entries; the count printed is the last round's.
        entries = repo.getStatus().valueOr({}).size();
        viaRepository.push_back(t.nsecsElapsed() / 1e6);
    }
    const double a = median(gitOnly), b = median(viaRepository);
    std::printf("git status --porcelain=v1 -z: %.1f ms (median of %d)\n", a, rounds);
    // A ratio of 1.20 means getStatus took 20% longer than git alone.
    std::printf("Repository::getStatus:       %.1f ms, %d entries (ratio %.2f)\n", b, entries, b / a);
    return 0;
}
