/*
 * Brings a repository into states that need somebody else's work: a file edited by another
 * program, an upstream that is ahead, or a remote branch that clashes with uncommitted changes.
 * The remotes are bare repositories in temporary folders, filled through a second clone that plays
 * the other author. Once the git commands have succeeded, the window's own model is asked to
 * update or to track the branch, so the picture shows the application's real response. The git
 * commands run one after another, and the first failure ends the step before the model is asked
 * for anything.
 */
#include "ScreenshotChangeSteps.h"

#include "ContentView.h"
#include "Git/GitRunner.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Reports a failure on standard error and returns false, which lets callers chain commands with &&
// and stop at the first one that fails.
bool runGit(const QString &folder, const QStringList &args)
{
    // Stands in for the user's terminal, whose remote here is a folder: a git of its own, apart
    // from the application's.
    GitRunner::Options options;
    // The remotes are reached by a folder path, so git's file transport has to be allowed for this
    // runner.
    options.extraTransports = {QStringLiteral("file")};
    const GitResult result = GitRunner().run(folder, args, options);
    if (!result.ok())
        std::fprintf(stderr, "screenshot: git %s failed in %s: %s\n", qPrintable(args.join(QLatin1Char(' '))),
                     qPrintable(folder), result.err.constData());
    return result.ok();
}

// The file is opened for appending, so its content stays and the new line goes to the end; a file
// that cannot be opened is left alone without a message.
void appendOutside(const QString &path)
{
    // A plain write, not the application's own save: the watcher must see a stranger's edit.
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write("\n// Edited outside ZeltoWorks.\n");
}

void fetchBehind(MainWindowViewModel &model, const QString &root)
{
    // The remote lives as long as the application: the picture is taken before it quits.
    static QTemporaryDir remotes;
    const QString bare = remotes.filePath(QStringLiteral("origin.git"));
    const QString other = remotes.filePath(QStringLiteral("other"));
    // These options set the author for a single command, so the commit does not depend on a
    // configured git user. They belong to git itself and must stand before the word commit, hence
    // identity comes first in the list.
    const QStringList identity{QStringLiteral("-c"), QStringLiteral("user.name=Other Author"), QStringLiteral("-c"),
                               QStringLiteral("user.email=other@example.com")};
    // The repository needs a main branch and no remote called origin yet. The push with -u makes
    // origin/main the upstream while both sides are equal; the clone then pushes one empty commit.
    // The repository has not fetched that commit, so it is the update that discovers being one
    // behind.
    const bool ready = runGit(root, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), bare})
        && runGit(root, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), bare})
        && runGit(root, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"),
                         QStringLiteral("main")})
        && runGit(remotes.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("-b"),
                                   QStringLiteral("main"), bare, other})
        && runGit(other, identity + QStringList{QStringLiteral("commit"), QStringLiteral("-q"),
                                                QStringLiteral("--allow-empty"), QStringLiteral("-m"),
                                                QStringLiteral("Someone else's work")})
        && runGit(other, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("HEAD")});
    if (ready)
        model.performGitUpdate();
}

void trackRefusedRemote(MainWindowViewModel &model, const QString &root, const QString &branch)
{
    // A remote whose branch has its own version of the file the uncommitted work deleted.
    static QTemporaryDir remotes;
    const QString bare = remotes.filePath(QStringLiteral("origin.git"));
    const QString other = remotes.filePath(QStringLiteral("other"));
    // This file has to be tracked on main and deleted, but not committed as deleted, in the
    // working tree; otherwise there is nothing for the remote branch to clash with.
    const QString deleted = QStringLiteral("docs/old-notes.md");
    const QStringList identity{QStringLiteral("-c"), QStringLiteral("user.name=Other Author"), QStringLiteral("-c"),
                               QStringLiteral("user.email=other@example.com")};
    // The clone creates the branch, changes the file there and pushes it. The closing fetch gives
    // the repository its origin/ reference for that branch, which the tracking request below
    // names.
    const bool ready = runGit(root, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), bare})
        && runGit(root, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), bare})
        && runGit(root, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")})
        && runGit(remotes.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("-b"),
                                   QStringLiteral("main"), bare, other})
        && runGit(other, {QStringLiteral("switch"), QStringLiteral("-q"), QStringLiteral("-c"), branch})
        && [&] {
               // The file object goes out of scope when the lambda returns, which writes the text
               // to disk before the commit runs. The commit uses -a, which takes in changes to
               // tracked files only.
               QFile notes(QDir(other).filePath(deleted));
               return notes.open(QIODevice::Append) && notes.write("\nStill read on the remote branch.\n") > 0;
           }()
        && runGit(other, identity + QStringList{QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-a"),
                                                QStringLiteral("-m"), QStringLiteral("Keep the old notes")})
        && runGit(other, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), branch})
        && runGit(root, {QStringLiteral("fetch"), QStringLiteral("-q"), QStringLiteral("origin")});
    if (ready)
        model.repositoryViewModel().trackRemoteBranch(QStringLiteral("origin/") + branch);
}

} // namespace

namespace ScreenshotChangeSteps {

// Expects the bare name, without "=" and argument. The names here and the branches in run have to
// match: a name missing here is not recognised as a step, and one missing there does nothing.
bool has(const QString &name)
{
    return name == QLatin1String("outside-edit") || name == QLatin1String("fetch-behind")
        || name == QLatin1String("track-remote-refused");
}

void run(ContentView &view, const QString &name, const QString &root, const QString &argument)
{
    // The argument is a path relative to the repository here and a branch name for
    // track-remote-refused; fetch-behind ignores it.
    if (name == QLatin1String("outside-edit"))
        appendOutside(QDir(root).filePath(argument));
    else if (name == QLatin1String("fetch-behind"))
        fetchBehind(view.model(), root);
    else if (name == QLatin1String("track-remote-refused"))
        trackRefusedRemote(view.model(), root, argument);
}

} // namespace ScreenshotChangeSteps
