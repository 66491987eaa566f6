#include <Services/CommitMessageGenerator.h>
#include <Services/Preferences.h>
#include <support/GitRepoFixture.h>
#include <support/TestFiles.h>
#include <support/ScriptedPrompter.h>
#include <support/TestServices.h>
#include <support/WaitUntil.h>
#include "ViewModels/MainWindow/CommitDialogViewModel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Window {
    QString message;
    QStringList committed;
    bool everyRow = false; ///< what the commit was told of the files beside the rows
    bool closed = false;
};

CommitDialogViewModel::Setup setupFor(Window &w, QStringList rows, QSet<QString> chosen)
{
    CommitDialogViewModel::Setup s;
    s.modifiedFiles = std::move(rows);
    s.selectedFilesForCommit = std::move(chosen);
    s.message = {[&w] { return w.message; }, [&w](const QString &m) { w.message = m; }};
    s.onCommit = [&w](const QStringList &files, bool everyRow) {
        w.committed = files;
        w.everyRow = everyRow;
    };
    s.onClose = [&w] { w.closed = true; };
    return s;
}

class CommitDialogModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.filePath("prefs.json"));
        services = std::make_unique<TestServices>(*prefs);
    }
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TestServices> services;
};

} // namespace

TEST_F(CommitDialogModel, StartSelectionIsTheSidebarChoiceAmongTheRowsElseEveryRow)
{
    struct Case {
        const char *name;
        QSet<QString> chosen;
        QStringList checked;
        QString count;
    };
    const QStringList rows = {"/r/a", "/r/b", "/r/c"};
    const QList<Case> cases = {
        {"no sidebar choice: all rows", {}, rows, "3 of 3 selected"},
        {"sidebar choice", {"/r/c", "/r/a"}, {"/r/a", "/r/c"}, "2 of 3 selected"},
        {"stale choice outside the rows is dropped", {"/r/b", "/r/old"}, {"/r/b"}, "1 of 3 selected"},
    };
    for (const Case &c : cases) {
        Window w;
        CommitDialogViewModel model(setupFor(w, rows, c.chosen), *services);
        EXPECT_EQ(model.checkedFiles(), c.checked) << c.name;
        EXPECT_EQ(model.countText(), c.count) << c.name;
    }
}

// An untracked file may hold a key: only the user's own tick, in the sidebar or here, takes it
// into a commit or into what the AI helper reads. Template backups likewise.
TEST_F(CommitDialogModel, UntrackedFilesAndTemplateBackupsStartUntickedUnlessTheUserTickedThem)
{
    const QStringList rows = {"/r/a", "/r/b", "/r/deploy-notes.txt", "/r/.env",
                              "/r/.zeltoworks/template-backups/backup-1/customization-request.txt"};
    const QHash<QString, FileStatus> statusOf = {
        {"/r/a", FileStatus::modified}, {"/r/b", FileStatus::added},
        {"/r/deploy-notes.txt", FileStatus::untracked}, {"/r/.env", FileStatus::untracked},
        {"/r/.zeltoworks/template-backups/backup-1/customization-request.txt", FileStatus::added}};
    struct Case {
        const char *name;
        QSet<QString> chosen;
        QStringList checked;
    };
    const QList<Case> cases = {
        {"no sidebar choice: the tracked rows", {}, {"/r/a", "/r/b"}},
        {"a sidebar choice of tracked files only", {"/r/a"}, {"/r/a"}},
        {"an untracked file the user ticked", {"/r/a", "/r/.env"}, {"/r/a", "/r/.env"}},
    };
    for (const Case &c : cases) {
        Window w;
        CommitDialogViewModel::Setup setup = setupFor(w, rows, c.chosen);
        setup.statusOf = statusOf;
        CommitDialogViewModel model(std::move(setup), *services);
        EXPECT_EQ(model.checkedFiles(), c.checked) << c.name;
        // A refresh that brings a new untracked row leaves it unticked as well.
        QHash<QString, FileStatus> more = statusOf;
        more.insert("/r/token.txt", FileStatus::untracked);
        model.setRows(rows + QStringList{"/r/token.txt"}, more, {}, GitOperation::none);
        EXPECT_EQ(model.checkedFiles(), c.checked) << c.name << ", after a refresh";
        model.setChecked("/r/deploy-notes.txt", true);
        EXPECT_TRUE(model.isChecked("/r/deploy-notes.txt")) << "the user ticks it";
    }
}

// The sheet takes every refresh while it is open. One that found what the rows already say must
// not reset them: a reset throws away where the user had scrolled in a long list.
TEST_F(CommitDialogModel, ARefreshThatFoundTheSameRowsLeavesThemAndTheTicksAlone)
{
    Window w;
    const QStringList rows = {"/r/a", "/r/b"};
    const QHash<QString, FileStatus> statusOf = {{"/r/a", FileStatus::modified}, {"/r/b", FileStatus::untracked}};
    CommitDialogViewModel model(setupFor(w, rows, {}), *services);
    model.setRows(rows, statusOf, {}, GitOperation::none);
    model.setChecked("/r/b", false);
    QSignalSpy resets(&model, &CommitDialogViewModel::rowsChanged);

    model.markRowsStale();
    EXPECT_FALSE(model.rowsCurrent());
    model.setRows(rows, statusOf, {}, GitOperation::none);
    EXPECT_TRUE(model.rowsCurrent());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.checkedFiles(), QStringList{"/r/a"});

    // Anything that differs is taken, the ticks of rows still there kept.
    struct Case {
        const char *name;
        QStringList rows;
        QHash<QString, FileStatus> statusOf;
        GitOperation operation;
    };
    const QList<Case> changes = {
        {"a row more", {"/r/a", "/r/b", "/r/c"}, {{"/r/c", FileStatus::modified}}, GitOperation::none},
        {"a status changed", rows, {{"/r/a", FileStatus::deleted}}, GitOperation::none},
        {"a merge began", rows, statusOf, GitOperation::merge},
    };
    for (const Case &c : changes) {
        model.setRows(rows, statusOf, {}, GitOperation::none);
        const qsizetype before = resets.count();
        model.setRows(c.rows, c.statusOf, {}, c.operation);
        EXPECT_EQ(resets.count(), before + 1) << c.name;
        EXPECT_FALSE(model.isChecked("/r/b")) << c.name;
    }
}

// A row names its file inside the repository, and a rename by both its names.
TEST_F(CommitDialogModel, RowsNameTheFileAndARenameByBothNames)
{
    Window w;
    CommitDialogViewModel::Setup setup =
        setupFor(w, {"/r/src/format.js", "/r/docs/old.md", "/r/src/app.py", "/elsewhere/x"}, {});
    setup.repositoryPath = QStringLiteral("/r");
    setup.statusOf = {{"/r/src/format.js", FileStatus::renamed}, {"/r/docs/old.md", FileStatus::deleted},
                      {"/r/src/app.py", FileStatus::modified}};
    setup.renamedFrom = {{"src/format.js", "src/helpers.js"}};
    CommitDialogViewModel model(std::move(setup), *services);
    const struct {
        const char *file;
        const char *path;
        const char *kind;
    } rows[] = {
        {"/r/src/format.js", "src/helpers.js \u2192 src/format.js", "Renamed"},
        {"/r/docs/old.md", "docs/old.md", "Deleted"},
        {"/r/src/app.py", "src/app.py", "Modified"},
        {"/elsewhere/x", "/elsewhere/x", ""},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(model.rowPath(row.file).toStdString(), row.path);
        EXPECT_EQ(model.rowKind(row.file).toStdString(), row.kind);
    }
}

TEST_F(CommitDialogModel, CommitNeedsATrimmedMessageAndACheckedFile)
{
    Window w;
    CommitDialogViewModel model(setupFor(w, {"/r/a", "/r/b"}, {}), *services);
    EXPECT_FALSE(model.canCommit());
    model.setMessage(" \n\t ");
    EXPECT_FALSE(model.canCommit());
    model.commit();
    EXPECT_TRUE(w.committed.isEmpty());

    model.setMessage("Fix the parser");
    EXPECT_EQ(w.message, "Fix the parser");
    EXPECT_TRUE(model.canCommit());
    model.setChecked("/r/a", false);
    model.setChecked("/r/b", false);
    EXPECT_EQ(model.countText(), "0 of 2 selected");
    EXPECT_FALSE(model.canCommit());

    model.setChecked("/r/b", true);
    model.commit();
    EXPECT_EQ(w.committed, QStringList{"/r/b"});
    EXPECT_FALSE(w.everyRow) << "a row left out: git is to be given the paths";
    model.setChecked("/r/a", true);
    model.commit();
    EXPECT_EQ(w.committed, (QStringList{"/r/a", "/r/b"}));
    EXPECT_TRUE(w.everyRow);
    EXPECT_FALSE(w.closed);   // the window closes it after a successful commit
    model.close();
    EXPECT_TRUE(w.closed);
}

TEST_F(CommitDialogModel, PersonalNotesJoinTheMessageOnlyInTwoPhaseMode)
{
    Window w;
    CommitDialogViewModel model(setupFor(w, {"/r/a"}, {}), *services);
    model.setMessage("y");
    model.setPersonalNotes("x");
    EXPECT_TRUE(model.notesVisible());
    EXPECT_EQ(model.combinedMessage(), "x\n\ny");
    model.commit();
    EXPECT_EQ(w.message, "x\n\ny");
    // The message now begins with the notes: they are cleared.
    EXPECT_TRUE(model.personalNotes().isEmpty());

    prefs->setValue("twoPhaseCommit", false);
    model.setPersonalNotes("x");
    EXPECT_FALSE(model.notesVisible());
    EXPECT_EQ(model.combinedMessage(), w.message);
}

TEST_F(CommitDialogModel, GenerationIsOfferedOnlyWithAKeyAndAIEnabled)
{
    struct Generator : CommitMessageGenerator {
        bool authenticated = false;
        int calls = 0;
        bool isAuthenticated() const override { return authenticated; }
        void generateCommitMessage(const QString &, QObject *, Done) override { ++calls; }
    } generator;
    Window w;
    CommitDialogViewModel::Setup s = setupFor(w, {"/r/a"}, {});
    s.generator = &generator;
    CommitDialogViewModel model(s, *services);
    EXPECT_FALSE(model.generateVisible());
    generator.authenticated = true;
    EXPECT_TRUE(model.generateVisible());
    prefs->setValue("enableAICommitMessages", false);
    EXPECT_FALSE(model.generateVisible());

    // Without an open repository nothing is generated, also not on appearing.
    prefs->setValue("enableAICommitMessages", true);
    model.appeared();
    model.generateCommitMessage();
    EXPECT_EQ(generator.calls, 0);
    EXPECT_FALSE(model.isGenerating());
}

TEST_F(CommitDialogModel, TheGeneratedMessageIsAskedWithWhatALinkPointsToNeverWhatItLeadsTo)
{
    struct Generator : CommitMessageGenerator {
        QString diff;
        bool isAuthenticated() const override { return true; }
        void generateCommitMessage(const QString &text, QObject *, Done) override { diff = text; }
    } generator;
    GitRepoFixture repo;
    repo.write("kept.txt", "one\n");
    repo.commitAll("base");
    QTemporaryDir outside;
    const QString secret = TestFiles::write(outside.filePath("id_rsa"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    ASSERT_TRUE(QFile::link(secret, repo.absolutePath("notes.txt")));
    repo.write("kept.txt", "two\n");

    Window w;
    CommitDialogViewModel::Setup s = setupFor(w, {repo.absolutePath("notes.txt"), repo.absolutePath("kept.txt")}, {});
    s.repositoryPath = repo.path();
    s.generator = &generator;
    CommitDialogViewModel model(s, *services);
    model.generateCommitMessage();
    ASSERT_TRUE(waitUntil([&] { return !generator.diff.isEmpty(); }));
    EXPECT_TRUE(generator.diff.contains("+" + secret)) << generator.diff.toStdString();
    EXPECT_TRUE(generator.diff.contains("+two")) << generator.diff.toStdString();
    EXPECT_FALSE(generator.diff.contains("PRIVATE KEY")) << generator.diff.toStdString();
}

// A merge stopped on a conflict: the conflicted row cannot be ticked until its markers are gone
// and it is marked resolved, and the merge cannot be committed before.
TEST_F(CommitDialogModel, AConflictedRowIsTickedOnlyOnceMarkedResolved)
{
    GitRepoFixture repo;
    repo.write("a.txt", "base\n");
    repo.write("b.txt", "b\n");
    repo.commitAll("base");
    ASSERT_TRUE(repo.mergeWithConflictOn("a.txt"));
    repo.write("b.txt", "b changed\n");
    auto repository = std::make_shared<Repository>(repo.path());
    ASSERT_TRUE(repository->open().ok());

    Window w;
    w.message = "Merge other";
    const QString a = repo.absolutePath("a.txt");
    const QString b = repo.absolutePath("b.txt");
    CommitDialogViewModel::Setup setup = setupFor(w, {a, b}, {a, b});
    setup.repositoryPath = repo.path();
    setup.statusOf = {{a, FileStatus::conflicted}, {b, FileStatus::modified}};
    setup.operation = GitOperation::merge;
    setup.repository = repository;
    CommitDialogViewModel model(std::move(setup), *services);

    EXPECT_TRUE(model.operationNotice().startsWith("A merge is in progress")) << model.operationNotice().toStdString();
    EXPECT_EQ(model.checkedFiles(), QStringList{b});
    model.setChecked(a, true);
    EXPECT_FALSE(model.isChecked(a));
    EXPECT_FALSE(model.canCommit());

    {
        ScriptedPrompter prompter;
        prompter.answerAlert(0);
        model.markResolved(a);
        ASSERT_TRUE(waitUntil([&] { return !model.isMarkingResolved(); }));
        ASSERT_EQ(prompter.questions().size(), 1);
        EXPECT_TRUE(prompter.questions().at(0).message.contains("conflict markers"));
        EXPECT_TRUE(model.isConflicted(a));
    }

    repo.write("a.txt", "resolved\n");
    model.markResolved(a);
    ASSERT_TRUE(waitUntil([&] { return !model.isMarkingResolved(); }));
    EXPECT_FALSE(model.isConflicted(a));
    EXPECT_EQ(model.checkedFiles(), (QStringList{a, b}));
    EXPECT_TRUE(model.canCommit());
    model.setChecked(a, false);
    model.setChecked(b, false);
    EXPECT_TRUE(model.canCommit()) << "a merge can be finished with what it staged alone";
}

// Finishing what git stopped in, the dialog offers git's own message unless something was typed;
// a bisect says where the commit lands.
TEST_F(CommitDialogModel, TheDialogOffersGitsPreparedMessageAndKeepsWhatWasTyped)
{
    GitRepoFixture repo;
    repo.write("a.txt", "base\n");
    repo.commitAll("base");
    ASSERT_TRUE(repo.mergeWithConflictOn("a.txt"));
    auto repository = std::make_shared<Repository>(repo.path());
    ASSERT_TRUE(repository->open().ok());
    const QString a = repo.absolutePath("a.txt");

    for (const QString &typed : {QString(), QStringLiteral("typed before")}) {
        Window w;
        w.message = typed;
        CommitDialogViewModel::Setup setup = setupFor(w, {a}, {a});
        setup.repositoryPath = repo.path();
        setup.statusOf = {{a, FileStatus::conflicted}};
        setup.operation = GitOperation::merge;
        setup.repository = repository;
        CommitDialogViewModel model(std::move(setup), *services);
        model.appeared();
        if (typed.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return !w.message.isEmpty(); }));
        }
        EXPECT_EQ(w.message, typed.isEmpty() ? QStringLiteral("Merge branch 'other'") : typed);
    }

    Window w;
    CommitDialogViewModel::Setup setup = setupFor(w, {a}, {a});
    setup.operation = GitOperation::bisect;
    CommitDialogViewModel bisecting(std::move(setup), *services);
    EXPECT_TRUE(bisecting.operationNotice().contains("lands there, on no branch")) << bisecting.operationNotice().toStdString();
}

// A generation that does not answer can be stopped: the dialog stops waiting, what is typed
// stays, and a late reply changes nothing.
TEST_F(CommitDialogModel, AGenerationCanBeStoppedAndItsLateReplyIsDropped)
{
    struct Generator : CommitMessageGenerator {
        QPointer<QObject> context;
        Done done;
        bool isAuthenticated() const override { return true; }
        void generateCommitMessage(const QString &, QObject *to, Done reply) override
        {
            context = to;
            done = std::move(reply);
        }
    } generator;
    GitRepoFixture repo;
    repo.write("a.txt", "one\n");
    repo.commitAll("base");
    repo.write("a.txt", "two\n");

    Window w;
    CommitDialogViewModel::Setup s = setupFor(w, {repo.absolutePath("a.txt")}, {});
    s.repositoryPath = repo.path();
    s.generator = &generator;
    CommitDialogViewModel model(s, *services);
    model.generateCommitMessage();
    ASSERT_TRUE(waitUntil([&] { return bool(generator.done); }));
    EXPECT_TRUE(model.isGenerating());
    model.setMessage("typed meanwhile");
    model.cancelGeneration();
    EXPECT_FALSE(model.isGenerating());
    EXPECT_TRUE(model.generateVisible());
    // The generator keeps its promise: no reply once the context it was given is gone.
    EXPECT_TRUE(generator.context.isNull());
    EXPECT_EQ(model.message(), "typed meanwhile");
}

// What changed inside a submodule is its own repository's to commit: the row says so and
// starts unticked, whether the dialog opens with it or a fresh status brings it.
TEST_F(CommitDialogModel, ASubmoduleRowStartsUntickedAndSaysWhereItIsCommitted)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("sub"));
    TestFiles::write(root.filePath(".gitmodules"), "[submodule \"sub\"]\n\tpath = sub\n");
    const QString file = root.filePath("a.txt");
    const QString sub = root.filePath("sub");
    const QString newFolder = root.filePath("sub"); // the same folder, listed as untracked
    Window w;
    CommitDialogViewModel::Setup setup = setupFor(w, {file, sub}, {});
    setup.repositoryPath = root.path();
    setup.statusOf = {{file, FileStatus::modified}, {sub, FileStatus::modified}};
    CommitDialogViewModel model(std::move(setup), *services);
    EXPECT_EQ(model.checkedFiles(), QStringList{file});
    EXPECT_TRUE(model.isSubmodule(sub));
    EXPECT_TRUE(model.rowKind(sub).startsWith("Submodule")) << model.rowKind(sub).toStdString();
    model.setChecked(sub, true);
    EXPECT_EQ(model.checkedFiles(), (QStringList{file, sub})) << "ticked by hand, its new commit is recorded";

    model.setRows({file}, {{file, FileStatus::modified}}, {}, GitOperation::none);
    model.setRows({file, sub}, {{file, FileStatus::modified}, {sub, FileStatus::modified}}, {}, GitOperation::none);
    EXPECT_EQ(model.checkedFiles(), QStringList{file}) << "a submodule row a fresh status brings";

    // An untracked folder is the parent's own to add.
    model.setRows({file, newFolder}, {{file, FileStatus::modified}, {newFolder, FileStatus::untracked}}, {},
                  GitOperation::none);
    EXPECT_FALSE(model.isSubmodule(newFolder));
}
