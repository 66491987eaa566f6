// A repository that git stopped in the middle of a merge, a rebase, a pick or revert sequence,
// am or a bisect: what is under way is named, conflicted files never go in with their markers,
// conflict markers are read as git reads them, and the steps git takes go on as its own.
#include "Git/Repository.h"
#include "ViewModels/MainWindow/StatusBarPresenter.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct StoppedOperation {
    const char *name;
    GitOperation operation;
    /// Leaves a.txt conflicted (both sides changed it), with b.txt committed and unchanged.
    bool (*stop)(GitRepoFixture &repo);
    /// What git prepared as the message of the commit that finishes it (its first line).
    const char *prepared;
    /// Whose the finishing commit is: the picked commit's author stays its author.
    const char *author;
    /// The commit the operation brings in, which a Skip or Abort names (none for a patch), and
    /// its subject.
    const char *brought;
    const char *subject;
};

// The side brought in is another author's commit.
void commitAsPicked(GitRepoFixture &repo, const char *subject)
{
    repo.git({"-c", "user.name=Picked Author", "-c", "user.email=picked@example.com", "commit", "-q", "-a", "-m",
              subject});
}

// "other" changes a.txt as another author; main changes it too, and HEAD is left on main.
void divergeOnA(GitRepoFixture &repo)
{
    repo.git({"checkout", "-q", "-b", "other"});
    repo.write("a.txt", "theirs\n");
    commitAsPicked(repo, "theirs");
    repo.git({"checkout", "-q", "main"});
    repo.write("a.txt", "ours\n");
    repo.commitAll("ours");
}

bool stopMerge(GitRepoFixture &repo) { return repo.mergeWithConflictOn("a.txt"); }

bool stopRebase(GitRepoFixture &repo)
{
    divergeOnA(repo);
    repo.git({"checkout", "-q", "other"});
    return !repo.tryGit({"rebase", "-q", "main"}).ok();
}

bool stopCherryPick(GitRepoFixture &repo)
{
    divergeOnA(repo);
    return !repo.tryGit({"cherry-pick", "other"}).ok();
}

bool stopRevert(GitRepoFixture &repo)
{
    repo.write("a.txt", "reverted\n");
    repo.commitAll("to revert");
    repo.write("a.txt", "after\n");
    repo.commitAll("after");
    return !repo.tryGit({"revert", "--no-edit", "HEAD~1"}).ok();
}

bool stopAm(GitRepoFixture &repo)
{
    divergeOnA(repo);
    const QString patch = repo.path() + "/.git/theirs.patch";
    repo.git({"format-patch", "-1", "--output=" + patch, "other"});
    return !repo.tryGit({"am", "-3", "-q", "--", patch}).ok();
}

const StoppedOperation kStopped[] = {
    {"merge", GitOperation::merge, stopMerge, "Merge branch 'other'", "Fixture Author", "other", "theirs"},
    {"rebase", GitOperation::rebase, stopRebase, "theirs", "Picked Author", "other", "theirs"},
    {"cherry_pick", GitOperation::cherryPick, stopCherryPick, "theirs", "Picked Author", "other", "theirs"},
    {"revert", GitOperation::revert, stopRevert, "Revert \"to revert\"", "Fixture Author", "HEAD~1", "to revert"},
    {"am", GitOperation::am, stopAm, "theirs", "Picked Author", nullptr, "theirs"},
};

class StoppedOperationTest : public ::testing::TestWithParam<StoppedOperation> {
protected:
    void SetUp() override
    {
        repo.write("a.txt", "base\n");
        repo.write("b.txt", "b\n");
        repo.commitAll("base");
        ASSERT_TRUE(GetParam().stop(repo)) << "git did not stop on the conflict";
        repository = openedAt(repo.path());
    }

    GitRepoFixture repo;
    Repository repository{std::make_shared<GitRunner>(), QString()};
};

TEST_P(StoppedOperationTest, AConflictedFileIsNeverCommittedWithItsMarkersAndTheIndexStaysUntouched)
{
    RepositoryActions actions = repository.actions();
    EXPECT_EQ(actions.operationInProgress(), GetParam().operation);
    EXPECT_EQ(valueOf(actions.unmergedPaths()), QStringList{"a.txt"});
    const QString head = QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out);
    const QByteArray index = repo.indexBytes();

    // Ticked on its own, or beside a clean change: refused before anything is staged.
    repo.write("b.txt", "b changed\n");
    for (const QStringList &ticked : {QStringList{repo.absolutePath("a.txt")},
                                      QStringList{repo.absolutePath("a.txt"), repo.absolutePath("b.txt")},
                                      QStringList{repo.absolutePath("b.txt")}}) {
        const QString text = failureText(actions.commit(ticked, "m"));
        EXPECT_TRUE(text.contains("a.txt is still conflicted")) << text.toStdString();
        EXPECT_EQ(repo.indexBytes(), index);
        EXPECT_EQ(QString::fromUtf8(repo.git({"rev-parse", "HEAD"}).out), head);
    }
    // Staging it by other means is refused the same way.
    EXPECT_TRUE(failureText(actions.add({repo.absolutePath("a.txt")})).contains("still conflicted"));

    // Marking it resolved waits for the markers to go.
    const QString marked = failureText(actions.markResolved(repo.absolutePath("a.txt")));
    EXPECT_TRUE(marked.contains("still has conflict markers")) << marked.toStdString();
    EXPECT_EQ(repo.indexBytes(), index);
    EXPECT_TRUE(failureText(actions.markResolved(repo.absolutePath("b.txt"))).contains("is not conflicted"));

    repo.write("a.txt", "both, resolved\n");
    ASSERT_TRUE(succeeded(actions.markResolved(repo.absolutePath("a.txt"))));
    EXPECT_TRUE(valueOf(actions.unmergedPaths()).isEmpty());

    // Git takes no commit of some paths mid-operation: the ticked files are staged and the
    // whole index goes in, the resolution included.
    ASSERT_TRUE(succeeded(actions.commit({repo.absolutePath("b.txt")}, "Resolved")));
    EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}).out, "both, resolved\n");
    EXPECT_EQ(repo.git({"show", "HEAD:b.txt"}).out, "b changed\n");
    if (GetParam().operation == GitOperation::merge) {
        EXPECT_EQ(actions.operationInProgress(), GitOperation::none);
        EXPECT_EQ(repo.git({"rev-list", "--parents", "-n1", "HEAD"}).out.split(' ').size(), 3) << "not a merge commit";
    }
}

TEST_P(StoppedOperationTest, TheCommitOffersGitsMessageAndFinishesTheOperationAsGitsOwnContinue)
{
    RepositoryActions actions = repository.actions();
    ASSERT_EQ(actions.operationInProgress(), GetParam().operation);
    const QString prepared = actions.preparedMessage();
    EXPECT_EQ(prepared.section('\n', 0, 0), QString::fromUtf8(GetParam().prepared)) << prepared.toStdString();
    EXPECT_FALSE(prepared.contains("# Conflicts")) << prepared.toStdString();

    repo.write("a.txt", "resolved\n");
    ASSERT_TRUE(succeeded(actions.markResolved(repo.absolutePath("a.txt"))));
    const QString edited = prepared + "\n\nEdited in the dialog.";
    ASSERT_TRUE(succeeded(actions.commit({repo.absolutePath("a.txt")}, edited)));

    EXPECT_EQ(actions.operationInProgress(), GitOperation::none);
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "-1", "--format=%B"}).out).trimmed(), edited);
    EXPECT_EQ(QString::fromUtf8(repo.git({"log", "-1", "--format=%an"}).out).trimmed(),
              QString::fromUtf8(GetParam().author));
    EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}).out, "resolved\n");
}

// The way out is the button beside the text, and the question before it names what it drops:
// the commit the operation brings in (the patch, for am), exactly as git holds it.
TEST_P(StoppedOperationTest, TheWindowNamesWhatAnAbortDropsAndGitAbortsOnlyWhatWasNamed)
{
    RepositoryActions actions = repository.actions();
    const OperationStop stop = actions.operationStop();
    const QString advice = StatusBarPresenter::operationText(stop);
    EXPECT_TRUE(advice.startsWith(RepositoryActions::operationText(GetParam().operation))) << advice.toStdString();
    EXPECT_TRUE(advice.contains("Abort drops")) << advice.toStdString();
    EXPECT_FALSE(advice.contains("terminal")) << advice.toStdString();

    const QString commit = GetParam().brought
        ? QString::fromUtf8(repo.git({"rev-parse", "--short", GetParam().brought}).out).trimmed()
        : QString();
    EXPECT_EQ(stop.commit, commit);
    EXPECT_EQ(stop.subject, QString::fromUtf8(GetParam().subject));
    const QString named = GetParam().operation == GitOperation::am
        ? QStringLiteral("the patch '%1'").arg(GetParam().subject)
        : QStringLiteral("'%1' (%2)").arg(GetParam().subject, commit);
    EXPECT_EQ(StatusBarPresenter::stoppedWork(stop), named);
    const std::optional<StatusBarPresenter::StepQuestion> skip = StatusBarPresenter::stepQuestion(stop, OperationStep::skip);
    ASSERT_TRUE(skip.has_value());
    EXPECT_EQ(skip->title, "Skip " + named + "?");
    const std::optional<StatusBarPresenter::StepQuestion> abort = StatusBarPresenter::stepQuestion(stop, OperationStep::abort);
    ASSERT_TRUE(abort.has_value());
    EXPECT_TRUE(abort->title.startsWith("Abort the ")) << abort->title.toStdString();
    EXPECT_FALSE(StatusBarPresenter::stepQuestion(stop, OperationStep::continueIt).has_value());

    // A stop other than the one asked about is refused: what is dropped is what was named.
    OperationStop other = stop;
    other.subject = "another commit";
    const QByteArray head = repo.git({"rev-parse", "HEAD"}).out;
    EXPECT_TRUE(failureText(actions.resumeOperation(OperationStep::abort, other)).contains("moved on"));
    EXPECT_EQ(actions.operationInProgress(), GetParam().operation);
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}).out, head);

    ASSERT_TRUE(succeeded(actions.resumeOperation(OperationStep::abort, stop)));
    EXPECT_EQ(repository.actions().operationInProgress(), GitOperation::none);
}

// Whatever the operation, it stays on the branch it began on: every way of moving the tree is
// refused with its name, and nothing changes.
TEST_P(StoppedOperationTest, EveryBranchMoveIsRefusedWithTheOperationNamed)
{
    repo.git({"branch", "elsewhere", "HEAD~1"});
    const QByteArray index = repo.indexBytes();
    const QByteArray head = repo.git({"rev-parse", "HEAD"}).out;
    RepositoryActions actions = repository.actions();
    const QString name = RepositoryActions::operationText(GetParam().operation);
    EXPECT_TRUE(failureText(actions.switchToBranch("elsewhere")).contains(name));
    EXPECT_TRUE(failureText(actions.createBranch("fresh")).contains(name));
    EXPECT_FALSE(repo.tryGit({"rev-parse", "-q", "--verify", "refs/heads/fresh"}).ok());
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}).out, head);
    EXPECT_EQ(repo.indexBytes(), index);
    EXPECT_EQ(actions.operationInProgress(), GetParam().operation);
}

INSTANTIATE_TEST_SUITE_P(Operations, StoppedOperationTest, ::testing::ValuesIn(kStopped),
                         [](const ::testing::TestParamInfo<StoppedOperation> &info) { return std::string(info.param.name); });

namespace {

// An interactive rebase of `repo` whose list `edit` (a sed script) rewrote; false when git did not stop.
bool rebaseStopping(GitRepoFixture &repo, const QString &onto, const QString &edit)
{
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_SEQUENCE_EDITOR", "sed -i -e '" + edit + "'");
    env.insert("GIT_EDITOR", ":");
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(repo.path());
    git.start("git", {"rebase", "-q", "-i", onto});
    git.waitForFinished(60000);
    return QFileInfo::exists(repo.path() + "/.git/rebase-merge");
}

} // namespace

// Every state git stops a rebase in without a conflict (an edit step with nothing to commit, a
// failed exec, a pick that became empty) says why, and offers what git takes there: Continue,
// Skip and Abort each do as git's own command does.
TEST(RepositoryResolve, ARebaseStoppedWithoutAConflictSaysWhyAndGoesOnAsGitDoes)
{
    const struct {
        const char *name;
        QString edit;
        bool emptyPick;
        StopReason reason;
        const char *said;
        OperationStep step;
        QString log; ///< subjects after the step, newest first
    } cases[] = {
        {"edit, continue", "1s/^pick/edit/", false, StopReason::editStep, "edit", OperationStep::continueIt,
         "third\nsecond\nbase\n"},
        {"edit, abort", "1s/^pick/edit/", false, StopReason::editStep, "edit", OperationStep::abort,
         "third\nsecond\nbase\n"},
        {"exec failed, continue", "1a exec false", false, StopReason::execFailed, "the command \u201cfalse\u201d",
         OperationStep::continueIt, "third\nsecond\nbase\n"},
        {"exec failed, skip", "1a exec false", false, StopReason::execFailed, "failed", OperationStep::skip,
         "third\nsecond\nbase\n"},
        {"pick became empty, continue", "", true, StopReason::becameEmpty, "changes nothing any more",
         OperationStep::continueIt, "x\ny\nbase\n"},
        {"pick became empty, skip", "", true, StopReason::becameEmpty, "changes nothing any more", OperationStep::skip,
         "x\ny\nbase\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "a\n");
        repo.commitAll("base");
        QString onto = "HEAD~2";
        if (c.emptyPick) {
            // The same change reached main another way: picked onto it, it changes nothing.
            repo.git({"checkout", "-q", "-b", "side"});
            repo.write("a.txt", "x\n");
            repo.commitAll("side x");
            repo.git({"checkout", "-q", "main"});
            repo.write("a.txt", "y\n");
            repo.commitAll("y");
            repo.write("a.txt", "x\n");
            repo.commitAll("x");
            repo.git({"checkout", "-q", "side"});
            onto = "main";
        } else {
            repo.write("b.txt", "b\n");
            repo.commitAll("second");
            repo.write("c.txt", "c\n");
            repo.commitAll("third");
        }
        ASSERT_TRUE(rebaseStopping(repo, onto, c.emptyPick ? QString("s/^x/x/") : c.edit));
        Repository repository = openedAt(repo.path());
        RepositoryActions actions = repository.actions();
        const OperationStop stop = actions.operationStop();
        EXPECT_EQ(stop.operation, GitOperation::rebase);
        EXPECT_EQ(int(stop.reason), int(c.reason)) << stop.step.toStdString();
        const QString said = StatusBarPresenter::operationText(stop);
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        EXPECT_FALSE(said.contains("resolve each conflict")) << said.toStdString();
        EXPECT_EQ(StatusBarPresenter::steps(stop),
                  (QList<OperationStep>{OperationStep::continueIt, OperationStep::skip, OperationStep::abort}));

        ASSERT_TRUE(succeeded(actions.resumeOperation(c.step)));
        EXPECT_EQ(actions.operationInProgress(), GitOperation::none);
        EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), c.log);
        EXPECT_FALSE(succeeded(actions.resumeOperation(OperationStep::continueIt))); // nothing waits any more
    }
}

// "git am" without a three-way fallback stops when the patch does not apply: nothing of it is in
// the tree or the index, so Continue is git's only once something is staged in its place. The
// window says which patch and offers exactly the steps git takes from there.
TEST(RepositoryResolve, AnAmPatchThatDidNotApplyIsNamedAndGoesOnAsGitTakesIt)
{
    const struct {
        const char *name;
        bool stageByHand;
        OperationStep step;
        const char *log; ///< subjects after the step, newest first
    } cases[] = {
        {"skipped", false, OperationStep::skip, "ours\nbase\n"},
        {"aborted", false, OperationStep::abort, "ours\nbase\n"},
        {"applied by hand, continued", true, OperationStep::continueIt, "theirs\nours\nbase\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "base\n");
        repo.commitAll("base");
        divergeOnA(repo);
        const QString patch = repo.path() + "/.git/theirs.patch";
        repo.git({"format-patch", "-1", "--output=" + patch, "other"});
        ASSERT_FALSE(repo.tryGit({"am", "-q", "--", patch}).ok());
        if (c.stageByHand) {
            repo.write("a.txt", "ours and theirs\n");
            repo.git({"add", "a.txt"});
        }
        Repository repository = openedAt(repo.path());
        RepositoryActions actions = repository.actions();
        const OperationStop stop = actions.operationStop();
        EXPECT_EQ(stop.operation, GitOperation::am);
        EXPECT_EQ(int(stop.reason), int(StopReason::patchFailed));
        EXPECT_EQ(stop.step, "theirs");
        const QString said = StatusBarPresenter::operationText(stop);
        EXPECT_TRUE(said.startsWith("git am stopped: the patch \u201ctheirs\u201d did not apply")) << said.toStdString();
        const QList<OperationStep> steps = StatusBarPresenter::steps(stop);
        EXPECT_EQ(steps.contains(OperationStep::continueIt), c.stageByHand);
        EXPECT_TRUE(steps.contains(OperationStep::skip) && steps.contains(OperationStep::abort));
        if (!c.stageByHand) {
            // Git refuses it just the same: nothing to commit in the patch's place.
            EXPECT_FALSE(succeeded(actions.resumeOperation(OperationStep::continueIt)));
            EXPECT_FALSE(repo.tryGit({"am", "--continue"}).ok());
            EXPECT_EQ(actions.operationInProgress(), GitOperation::am);
        }

        ASSERT_TRUE(succeeded(actions.resumeOperation(c.step)));
        EXPECT_EQ(actions.operationInProgress(), GitOperation::none);
        EXPECT_EQ(QString::fromUtf8(repo.git({"log", "--format=%s"}).out), c.log);
    }
}

// A stash applied with conflicts leaves no mark of an operation, and the stash stays in the list.
// The window says they are conflicts outside any operation, offers no step git has not got, names
// the stash only as a possible source, and the way out it names is one git takes.
TEST(RepositoryResolve, ConflictsOutsideAnOperationSayWhatGitTakesAndMentionAStashOnlyWhileOneIsListed)
{
    GitRepoFixture repo;
    repo.write("a.txt", "base\n");
    repo.write("b.txt", "b\n");
    repo.commitAll("base");
    repo.write("a.txt", "stashed\n");
    repo.write("b.txt", "b stashed\n");
    repo.git({"stash", "-q"});
    repo.write("a.txt", "ours\n");
    repo.commitAll("ours");
    ASSERT_FALSE(repo.tryGit({"stash", "pop"}).ok());
    Repository repository = openedAt(repo.path());
    RepositoryActions actions = repository.actions();
    ASSERT_EQ(valueOf(actions.unmergedPaths()), QStringList{"a.txt"});

    OperationStop stop = actions.operationStop();
    EXPECT_EQ(stop.operation, GitOperation::none);
    EXPECT_TRUE(stop.stashListed);
    EXPECT_TRUE(StatusBarPresenter::steps(stop).isEmpty());
    EXPECT_EQ(StatusBarPresenter::operationText(stop, false), "");
    QString said = StatusBarPresenter::operationText(stop, true);
    EXPECT_TRUE(said.startsWith("Conflicts outside a merge, rebase or pick")) << said.toStdString();
    EXPECT_TRUE(said.contains("stays in the stash list until you drop it")) << said.toStdString();
    // The way back it names puts the tree back as it was, and the stash stays listed.
    static const QRegularExpression back(QStringLiteral("\"git (reset [^\"]+)\""));
    const QRegularExpressionMatch reset = back.match(said);
    ASSERT_TRUE(reset.hasMatch()) << said.toStdString();
    ASSERT_TRUE(repo.tryGit(reset.captured(1).split(' ')).ok());
    EXPECT_TRUE(valueOf(actions.unmergedPaths()).isEmpty());
    EXPECT_EQ(repo.git({"status", "--porcelain"}).out, "");
    EXPECT_EQ(repo.git({"stash", "list"}).out.count('\n'), 1);

    // Applied and then dropped: the conflicts stay, the stash is gone and is not mentioned.
    ASSERT_FALSE(repo.tryGit({"stash", "apply"}).ok());
    repo.git({"stash", "drop", "-q"});
    stop = actions.operationStop();
    EXPECT_FALSE(stop.stashListed);
    said = StatusBarPresenter::operationText(stop, true);
    EXPECT_TRUE(said.startsWith("Conflicts outside a merge, rebase or pick")) << said.toStdString();
    EXPECT_FALSE(said.contains("stash")) << said.toStdString();
    // Resolving is marking it resolved, as the text says.
    repo.write("a.txt", "ours and stashed\n");
    ASSERT_TRUE(succeeded(actions.markResolved(repo.absolutePath("a.txt"))));
    EXPECT_TRUE(valueOf(actions.unmergedPaths()).isEmpty());

    // An operation under way keeps its own words, whatever the stash list holds.
    repo.git({"stash", "-q"});
    ASSERT_TRUE(repo.mergeWithConflictOn("c.txt"));
    stop = actions.operationStop();
    EXPECT_EQ(StatusBarPresenter::operationText(stop, true), StatusBarPresenter::operationText(GitOperation::merge));
}

TEST(RepositoryResolve, ABisectIsNamedAndACommitThereIsAnOrdinaryOne)
{
    GitRepoFixture repo;
    repo.write("a.txt", "1\n");
    repo.commitAll("one");
    repo.write("a.txt", "2\n");
    repo.commitAll("two");
    repo.write("a.txt", "3\n");
    repo.commitAll("three");
    repo.git({"bisect", "start", "HEAD", "HEAD~2"});
    Repository repository = openedAt(repo.path());
    RepositoryActions actions = repository.actions();
    EXPECT_EQ(actions.operationInProgress(), GitOperation::bisect);
    EXPECT_TRUE(actions.preparedMessage().isEmpty());

    repo.write("b.txt", "b\n");
    ASSERT_TRUE(succeeded(actions.commit({repo.absolutePath("b.txt")}, "on the tested commit")));
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}).out, "on the tested commit\n");
    EXPECT_EQ(actions.operationInProgress(), GitOperation::bisect);
}

TEST(RepositoryResolve, ConflictMarkersAreWholeLinesOfSevenAtTheStartOfALine)
{
    const struct {
        const char *text;
        QList<int> lines;
    } cases[] = {
        {"<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> other\n", {1, 3, 5}},
        {"<<<<<<< HEAD\nours\n||||||| base\nbase\n=======\ntheirs\n>>>>>>> other\n", {1, 3, 5, 7}},
        {"text\n>>>>>>> other", {2}},
        {"<<<<<<<\n", {1}},
        {"<<<<<<<\r\n", {1}},
        {"|||||||\tbase\n", {1}},
        {"Title\n=======\n", {2}},           // git's own check reads it as a separator too
        {"Title\n=====\n", {}},              // a heading of another length is text
        {"a <<<<<<< b\n", {}},                // not at the start of a line
        {"<<<<<<<< eight\n", {}},
        {"<<<<<<<<\n", {}},
        {"=======x\n", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        QList<int> lines;
        for (const RepositoryActions::MarkerLine &marker : RepositoryActions::conflictMarkers(c.text))
            lines << marker.line;
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(RepositoryActions::hasConflictMarkers(c.text), !c.lines.isEmpty()) << c.text;
    }
}

// Every conflict style git writes (merge, diff3, zdiff3): a file is resolved only once no marker
// of any kind is left, as git's own check (diff --check) reads them: with one marker line removed,
// or all but one, Mark Resolved names what is left, and git agrees that it is a marker.
TEST(RepositoryResolve, AnyMarkerLeftOfAnyConflictStyleKeepsTheFileConflicted)
{
    for (const char *style : {"merge", "diff3", "zdiff3"}) {
        SCOPED_TRACE(style);
        GitRepoFixture repo;
        repo.git({"config", "merge.conflictStyle", style});
        repo.write("a.txt", "1\nbase\n3\n");
        repo.commitAll("base");
        repo.git({"checkout", "-q", "-b", "other"});
        repo.write("a.txt", "1\ntheirs\n3\n");
        repo.commitAll("theirs");
        repo.git({"checkout", "-q", "main"});
        repo.write("a.txt", "1\nours\n3\n");
        repo.commitAll("ours");
        ASSERT_FALSE(repo.tryGit({"merge", "-q", "other"}).ok());
        Repository repository = openedAt(repo.path());
        RepositoryActions actions = repository.actions();
        const QByteArray conflicted = TestFiles::read(repo.absolutePath("a.txt"));
        QList<QByteArray> lines = conflicted.split('\n');
        QList<int> markers;
        for (const RepositoryActions::MarkerLine &marker : RepositoryActions::conflictMarkers(conflicted))
            markers << marker.line - 1;
        ASSERT_EQ(markers.size(), QByteArray(style) == "merge" ? 3 : 4) << conflicted.toStdString();
        // One marker removed, and every marker but one removed (ours and theirs deleted leave
        // the base and the separator): what is left is found, and named.
        QList<std::pair<QList<int>, int>> cuts; // lines removed, a marker line left
        for (const int marker : markers) {
            cuts.append({{marker}, markers.at(marker == markers.first() ? 1 : 0)});
            QList<int> others = markers;
            others.removeOne(marker);
            cuts.append({others, marker});
        }
        for (const auto &[removed, kept] : cuts) {
            QList<QByteArray> left;
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (!removed.contains(int(i)))
                    left << lines.at(i);
            const QByteArray text = left.join('\n');
            SCOPED_TRACE(text.toStdString());
            repo.write("a.txt", text);
            const QString marked = failureText(actions.markResolved(repo.absolutePath("a.txt")));
            EXPECT_TRUE(marked.contains("still has conflict markers")) << marked.toStdString();
            EXPECT_TRUE(marked.contains(QString::fromUtf8(lines.at(kept)))) << marked.toStdString();
            EXPECT_EQ(valueOf(actions.unmergedPaths()), QStringList{"a.txt"});
            // Git's own check finds a leftover marker in the same text.
            const GitResult check = repo.tryGit({"diff", "--no-index", "--check", "/dev/null", "a.txt"});
            EXPECT_TRUE(check.out.contains("leftover conflict marker")) << check.out.toStdString();
        }
        QList<QByteArray> none;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (!markers.contains(int(i)))
                none << lines.at(i);
        repo.write("a.txt", none.join('\n'));
        EXPECT_TRUE(succeeded(actions.markResolved(repo.absolutePath("a.txt"))));
        EXPECT_TRUE(valueOf(actions.unmergedPaths()).isEmpty());
    }
}

// Lines that only look like markers (a test fixture about merges) can be kept, but only as the
// user saw them named: a line added since is asked about again.
TEST(RepositoryResolve, MarkerLinesTheUserChoseToKeepAreStagedAsTheyAre)
{
    GitRepoFixture repo;
    repo.write("a.txt", "base\n");
    repo.commitAll("base");
    ASSERT_TRUE(repo.mergeWithConflictOn("a.txt"));
    Repository repository = openedAt(repo.path());
    RepositoryActions actions = repository.actions();
    const QByteArray fixture = "A fixture:\n<<<<<<< ours\n=======\n>>>>>>> theirs\n";
    repo.write("a.txt", fixture);
    const GitOutcome<QList<RepositoryActions::MarkerLine>> shown = actions.conflictMarkerLines(repo.absolutePath("a.txt"));
    ASSERT_TRUE(shown.ok());
    ASSERT_EQ(shown.value().size(), 3);
    EXPECT_EQ(shown.value().first(), (RepositoryActions::MarkerLine{2, "<<<<<<< ours"}));
    EXPECT_FALSE(succeeded(actions.markResolved(repo.absolutePath("a.txt"))));

    repo.write("a.txt", fixture + "||||||| added since\n");
    EXPECT_FALSE(succeeded(actions.markResolved(repo.absolutePath("a.txt"), shown.value())));
    EXPECT_EQ(valueOf(actions.unmergedPaths()), QStringList{"a.txt"});

    repo.write("a.txt", fixture);
    ASSERT_TRUE(succeeded(actions.markResolved(repo.absolutePath("a.txt"), shown.value())));
    EXPECT_TRUE(valueOf(actions.unmergedPaths()).isEmpty());
    ASSERT_TRUE(succeeded(actions.commit({repo.absolutePath("a.txt")}, "Merge with a fixture")));
    EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}).out, fixture);
}

TEST(RepositoryResolve, MarkResolvedReadsTheMarkersGitWroteBySizeAndEncoding)
{
    const struct {
        const char *name;
        const char *attributes;
        QStringEncoder::Encoding encoding;
        const char *resolved; ///< what the user leaves: no marker in git's reading
    } cases[] = {
        {"seven, UTF-8", "", QStringEncoder::Utf8, "resolved\n"},
        {"twelve", "*.txt conflict-marker-size=12\n", QStringEncoder::Utf8,
         "<<<<<<< seven are text at twelve\nresolved\n"},
        {"UTF-16LE", "*.txt working-tree-encoding=UTF-16LE text\n", QStringEncoder::Utf16LE, "resolved\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        const auto encoded = [&c](const char *text) -> QByteArray {
            QStringEncoder encoder(c.encoding);
            return encoder.encode(QString::fromUtf8(text));
        };
        repo.write(".gitattributes", c.attributes);
        repo.write("a.txt", encoded("base\n"));
        repo.commitAll("base");
        repo.git({"checkout", "-q", "-b", "other"});
        repo.write("a.txt", encoded("theirs\n"));
        repo.commitAll("theirs");
        repo.git({"checkout", "-q", "main"});
        repo.write("a.txt", encoded("ours\n"));
        repo.commitAll("ours");
        ASSERT_FALSE(repo.tryGit({"merge", "-q", "other"}).ok());
        Repository repository = openedAt(repo.path());
        RepositoryActions actions = repository.actions();

        // The file as git's merge left it.
        const QString marked = failureText(actions.markResolved(repo.absolutePath("a.txt")));
        EXPECT_TRUE(marked.contains("still has conflict markers")) << marked.toStdString();
        EXPECT_EQ(valueOf(actions.unmergedPaths()), QStringList{"a.txt"});

        repo.write("a.txt", encoded(c.resolved));
        EXPECT_TRUE(succeeded(actions.markResolved(repo.absolutePath("a.txt"))));
        EXPECT_TRUE(valueOf(actions.unmergedPaths()).isEmpty());
        EXPECT_EQ(repo.git({"show", ":a.txt"}).out, QByteArray(c.resolved));
    }
}

} // namespace

namespace {

// On main, a sequence of three picks from "side" stopped on its first, a conflict on a.txt,
// resolved and staged; "other" is where main began.
void stopPickSequence(GitRepoFixture &repo)
{
    repo.git({"branch", "other"});
    repo.git({"checkout", "-q", "-b", "side"});
    repo.write("a.txt", "theirs\n");
    repo.commitAll("side a");
    repo.write("c.txt", "c\n");
    repo.commitAll("side c");
    repo.write("d.txt", "d\n");
    repo.commitAll("side d");
    repo.git({"checkout", "-q", "main"});
    repo.write("a.txt", "ours\n");
    repo.commitAll("ours");
    EXPECT_FALSE(repo.tryGit({"cherry-pick", "main..side"}).ok());
    repo.write("a.txt", "resolved\n");
    repo.git({"add", "--", "a.txt"});
}

// The same with reverts: the first of two conflicts, resolved and staged.
void stopRevertSequence(GitRepoFixture &repo)
{
    repo.git({"branch", "other"});
    repo.write("a.txt", "x\n");
    repo.commitAll("x");
    repo.write("a.txt", "y\n");
    repo.commitAll("y");
    repo.write("z.txt", "z\n");
    repo.commitAll("z");
    EXPECT_FALSE(repo.tryGit({"revert", "--no-edit", "HEAD~2", "HEAD"}).ok());
    repo.write("a.txt", "resolved\n");
    repo.git({"add", "--", "a.txt"});
}

} // namespace

// A sequence of picks or reverts is under way for as long as git keeps its list, also between
// two steps (the current one committed) and after something dropped the current step's own
// marks: the window names it, offers what git takes there, and no branch move carries it off.
TEST(RepositoryResolve, APickOrRevertSequenceStaysInProgressUntilGitEndsItAndPinsTheBranch)
{
    const struct {
        const char *name;
        void (*stop)(GitRepoFixture &repo);
        GitOperation operation;
        QStringList then; ///< what happens after the stop, before the app looks
    } cases[] = {
        {"picks, resolved and staged", stopPickSequence, GitOperation::cherryPick, {}},
        {"picks, the current step committed", stopPickSequence, GitOperation::cherryPick,
         {"commit", "-q", "--no-edit"}},
        {"picks, the current step's marks dropped", stopPickSequence, GitOperation::cherryPick,
         {"update-ref", "-d", "CHERRY_PICK_HEAD"}},
        {"reverts, resolved and staged", stopRevertSequence, GitOperation::revert, {}},
        {"reverts, the current step committed", stopRevertSequence, GitOperation::revert,
         {"commit", "-q", "--no-edit"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        repo.write("a.txt", "base\n");
        repo.write("b.txt", "b\n");
        repo.commitAll("base");
        c.stop(repo);
        if (!c.then.isEmpty())
            repo.git(c.then);
        ASSERT_TRUE(QFileInfo::exists(repo.path() + "/.git/sequencer/todo"));
        Repository repository = openedAt(repo.path());
        RepositoryActions actions = repository.actions();

        const OperationStop stop = actions.operationStop();
        EXPECT_EQ(stop.operation, c.operation);
        EXPECT_EQ(StatusBarPresenter::steps(stop),
                  (QList<OperationStep>{OperationStep::continueIt, OperationStep::skip, OperationStep::abort}));
        const QString said = StatusBarPresenter::operationText(stop);
        EXPECT_TRUE(said.startsWith(RepositoryActions::operationText(c.operation))) << said.toStdString();

        const QByteArray index = repo.indexBytes();
        const QByteArray head = repo.git({"rev-parse", "HEAD"}).out;
        const QString refused = failureText(actions.switchToBranch("other"));
        EXPECT_TRUE(refused.contains(RepositoryActions::operationText(c.operation))) << refused.toStdString();
        EXPECT_TRUE(refused.contains("--abort")) << refused.toStdString();
        EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}).out, "refs/heads/main\n");
        EXPECT_EQ(repo.git({"rev-parse", "HEAD"}).out, head);
        EXPECT_EQ(repo.indexBytes(), index);
        EXPECT_TRUE(QFileInfo::exists(repo.path() + "/.git/sequencer/todo"));

        // Once git says it is over, the branch moves again.
        ASSERT_TRUE(succeeded(actions.resumeOperation(OperationStep::abort)));
        EXPECT_EQ(actions.operationInProgress(), GitOperation::none);
        EXPECT_TRUE(succeeded(actions.switchToBranch("other")));
    }
}
