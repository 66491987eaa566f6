/*
 * Exercises the topic board on two levels. The static helpers are fed plain values: a hand-built
 * file tree, topic names and colours. The rest runs a real board over a temporary Git repository,
 * where changes to folders come back through the repository model, so tests poll with waitUntil
 * before they look at the result. Board, repository model, clock and services are shared by one
 * fixture, and their declaration order matters both for construction and for teardown.
 */
#include <support/WaitUntil.h>
#include "ViewModels/ZeltoMode/TopicBoardModel.h"

#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "support/FakeClock.h"
#include "support/TestServices.h"

#include <Platform/Background.h>
#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList names(const QList<TopicBlock> &topics)
{
    QStringList out;
    for (const TopicBlock &t : topics)
        out << t.name;
    return out;
}

} // namespace

// Topics are derived from the tree alone, with no repository. Of the five top-level entries, the
// hidden folder and the plain file drop out. The rest sort by character code, which puts capitals
// first: Zebra, alpha, src.
TEST(TopicBoard, TopicsAreTheVisibleTopLevelFoldersWithTheirFileCounts)
{
    // Children are optional: nullopt is a folder whose contents are not listed, an empty list is a
    // folder with nothing in it.
    const auto folder = [](const QString &url, std::optional<QList<FileItem>> children) {
        return FileItem(url, true, false, std::nullopt, HiddenFromStatus::no, std::move(children));
    };
    const FileItem file(QStringLiteral("/p/a.txt"));
    const FileItem nested = folder(QStringLiteral("/p/src/lib"), QList<FileItem>{file, file});
    const QList<FileItem> tree = {
        folder(QStringLiteral("/p/src"), QList<FileItem>{file, nested}),
        folder(QStringLiteral("/p/.hidden"), QList<FileItem>{}),
        folder(QStringLiteral("/p/alpha"), std::nullopt),
        folder(QStringLiteral("/p/Zebra"), QList<FileItem>{}),
        file,
    };
    const QList<TopicBlock> topics = TopicBoardModel::topicsFrom(tree);
    EXPECT_EQ(names(topics), (QStringList{QStringLiteral("Zebra"), QStringLiteral("alpha"), QStringLiteral("src")}));
    // The count goes down through subfolders and leaves the folders themselves out: src holds one
    // file plus lib with two, so 1 + 2 = 3.
    EXPECT_EQ(topics.at(2).fileCount, 3);
    // A folder with unlisted children counts as zero files rather than being dropped from the
    // board.
    EXPECT_EQ(topics.at(1).fileCount, 0);

    // The last row, misc, covers the fallback icon for a name that matches no known kind.
    const struct {
        const char *name;
        const char *icon;
    } icons[] = {{"api-specs", "doc.text.fill"}, {"Resources", "photo.on.rectangle"}, {"OpenSource", "curlybraces"},
                 {"tests", "testtube.2"},        {"docs", "book.fill"},              {"misc", "folder.fill"}};
    for (const auto &row : icons)
        EXPECT_EQ(TopicBoardModel::iconFor(QString::fromUtf8(row.name)), QString::fromUtf8(row.icon)) << row.name;
    // The colour must depend on the name alone, so that asking again for the same topic gives the
    // same tile.
    EXPECT_EQ(TopicBoardModel::colorFor(QStringLiteral("src")), TopicBoardModel::colorFor(QStringLiteral("src")));
}

// A repository whose one topic, "notes", the board shows.
class TopicBoardWithNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        repo.write(QStringLiteral("notes/today.md"), "hi\n");
        repo.commitAll(QStringLiteral("first"));
        repository.loadRepository(repo.path());
        // Loading finishes in the background, so the fixture waits until the committed folder
        // shows. A test body can then rely on "notes" being present; if it never appears, the
        // fatal assertion keeps the body from running.
        ASSERT_TRUE(waitUntil([&] { return names(board.topics()).contains(QStringLiteral("notes")); }));
    }

    GitRepoFixture repo;
    FakeClock clock;
    TestServices services;
    // Goes after the repository model and before the services: the model's work still on the
    // pool (a refresh it stopped) logs to the services, so it ends before they go.
    struct WaitForWork {
        ~WaitForWork() { Background::finish(); }
    } waitForWork;
    // Holds references into services and clock, and the board below is built on it. Members are
    // destroyed in reverse order, so the board goes first and the repository model next; moving
    // either above what it uses would break construction.
    RepositoryViewModel repository{std::make_shared<GitRunner>(), services.logger(), services.prefs(), clock};
    TopicBoardModel board{repository};
};

// Every tile's text is legible on its colour: at least the 4.5:1 contrast of body text.
TEST(TopicBoard, TileTextStandsOutOnEveryTileColour)
{
    // The colours are sampled through 200 made-up names instead of being listed here, so a colour
    // added later is checked as soon as one of these names lands on it.
    QSet<QString> colours;
    for (int i = 0; i < 200; ++i)
        colours.insert(TopicBoardModel::colorFor(QStringLiteral("topic-%1").arg(i)));
    // Guards the loop below against passing on a single constant colour.
    ASSERT_GE(colours.size(), 2);
    for (const QString &colour : colours) {
        const QString ink = TopicBoardModel::inkOn(colour);
        EXPECT_GE(TopicBoardModel::contrast(ink, colour), 4.5) << colour.toStdString() << " with " << ink.toStdString();
    }
    EXPECT_EQ(TopicBoardModel::inkOn(QStringLiteral("#1E1E1E")), QStringLiteral("#FFFFFF")) << "a dark tile keeps white";
    // Black on white fixes the scale of the formula: (1.0 + 0.05) / (0.0 + 0.05) = 21, the largest
    // ratio there is. Without it, a wrongly scaled contrast() could satisfy the 4.5 limit above.
    EXPECT_NEAR(TopicBoardModel::contrast(QStringLiteral("#000000"), QStringLiteral("#FFFFFF")), 21.0, 0.01);
}

// The committed "notes" has no changes, and Git does not track an empty folder such as "ideas", so
// neither would survive a changes-only filter. The board must therefore take its topics from the
// unfiltered tree.
TEST_F(TopicBoardWithNotes, TopicsStayAndNewOnesShowWhileTheSidebarListsChangesOnly)
{
    repository.setShowModifiedOnly(true);
    EXPECT_TRUE(names(board.topics()).contains(QStringLiteral("notes")));
    board.createTopic(QStringLiteral("ideas"));
    ASSERT_TRUE(waitUntil([&] { return names(board.topics()).contains(QStringLiteral("ideas")); }));
}

TEST_F(TopicBoardWithNotes, CreatesRenamesAndRemovesTopicsAndRefusesNamesOutsideTheProject)
{
    QSignalSpy failed(&board, &TopicBoardModel::failed);

    // The surrounding spaces are trimmed before the folder is made: the board is expected to show
    // "ideas".
    board.createTopic(QStringLiteral("  ideas "));
    ASSERT_TRUE(waitUntil([&] { return names(board.topics()).contains(QStringLiteral("ideas")); }));
    board.renameTopic(QStringLiteral("ideas"), QStringLiteral("plans"));
    ASSERT_TRUE(waitUntil([&] { return names(board.topics()).contains(QStringLiteral("plans")); }));
    // Checked on disk as well, since a rename must move the folder and not leave the old one
    // beside the new.
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath(QStringLiteral("ideas"))));

    // Each of the five names is refused once by createTopic and once by renameTopic, which gives
    // the 10 failures counted below. The count is read without waiting, so a refused name has to
    // be reported before the call returns.
    for (const char *bad : {"..", ".", "a/b", "../outside", ".secret"}) {
        board.createTopic(QString::fromUtf8(bad));
        board.renameTopic(QStringLiteral("plans"), QString::fromUtf8(bad));
    }
    EXPECT_EQ(failed.size(), 10);
    EXPECT_TRUE(failed.first().at(1).toString().contains(QStringLiteral("cannot be a topic name")));
    EXPECT_FALSE(QFileInfo::exists(QDir(repo.path()).filePath(QStringLiteral("../outside"))));

    board.removeTopic(QStringLiteral("plans"));
    ASSERT_TRUE(waitUntil([&] { return !names(board.topics()).contains(QStringLiteral("plans")); }));
    EXPECT_FALSE(QFileInfo::exists(repo.absolutePath(QStringLiteral("plans"))));
    // Still 10 after the removal: a successful operation reports nothing.
    EXPECT_EQ(failed.size(), 10) << failed.last().at(1).toString().toStdString();

    // An existing name is reported, not overwritten.
    failed.clear();
    board.createTopic(QStringLiteral("notes"));
    // Unlike a refused name, this failure comes later: wait() succeeds on a signal that arrives
    // while it runs, so the error must be emitted after createTopic has returned.
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.first().at(1).toString().contains(QStringLiteral("already exists")));

    // A folder made, renamed or removed outside the application shows through the folder
    // watcher's own refresh.
    const auto shows = [&](const QStringList &wanted, const QStringList &gone) {
        return waitUntil([&] {
            clock.advance(500); // the watcher's batching delay
            const QStringList now = names(board.topics());
            return std::all_of(wanted.begin(), wanted.end(), [&](const QString &n) { return now.contains(n); })
                && std::none_of(gone.begin(), gone.end(), [&](const QString &n) { return now.contains(n); });
        });
    };
    // These three steps go through QDir and not through the board, so nothing but the watcher can
    // bring them to the list.
    QDir(repo.path()).mkdir(QStringLiteral("external"));
    EXPECT_TRUE(shows({"external"}, {}));
    QDir(repo.path()).rename(QStringLiteral("external"), QStringLiteral("moved"));
    EXPECT_TRUE(shows({"moved"}, {"external"}));
    QDir(repo.path()).rmdir(QStringLiteral("moved"));
    EXPECT_TRUE(shows({}, {"moved"}));
}

// The answer is set before each question, since the prompter replies from its script. nullopt
// stands for a cancelled dialog, and blank text for one confirmed without a name.
TEST_F(TopicBoardWithNotes, NamesAreAskedThroughThePrompterAndACancelOrABlankNameChangesNothing)
{
    ScriptedPrompter prompter;
    QSignalSpy failed(&board, &TopicBoardModel::failed);

    prompter.answerText(std::nullopt);
    board.askNewTopic(prompter);
    prompter.answerText(QStringLiteral("   "));
    board.askNewTopic(prompter);
    // Looks at the question from the blank attempt, the latest one asked.
    EXPECT_EQ(prompter.lastQuestion().title, QStringLiteral("Create New Topic"));
    EXPECT_EQ(prompter.lastQuestion().message, QStringLiteral("Enter a name for the new topic:"));
    EXPECT_EQ(prompter.lastQuestion().buttons, QStringList{QStringLiteral("Create")});
    EXPECT_EQ(prompter.lastQuestion().placeholder, QStringLiteral("topic-name"));
    prompter.answerText(QStringLiteral("ideas"));
    board.askNewTopic(prompter);
    ASSERT_TRUE(waitUntil([&] { return names(board.topics()).contains(QStringLiteral("ideas")); }));

    // The cancelled rename must leave "ideas" in place; the second rename below starts from that
    // same folder and would fail otherwise.
    prompter.answerText(std::nullopt);
    board.askRenameTopic(prompter, QStringLiteral("ideas"));
    EXPECT_EQ(prompter.lastQuestion().message, QStringLiteral("New name for ideas:"));
    EXPECT_EQ(prompter.lastQuestion().initialText, QStringLiteral("ideas"));
    prompter.answerText(QStringLiteral("plans"));
    board.askRenameTopic(prompter, QStringLiteral("ideas"));
    ASSERT_TRUE(waitUntil([&] { return names(board.topics()).contains(QStringLiteral("plans")); }));
    EXPECT_FALSE(names(board.topics()).contains(QStringLiteral("ideas")));
    // Covers the whole test: neither a cancel nor a blank name counts as a failure, so the user
    // sees no error for backing out.
    EXPECT_TRUE(failed.isEmpty());
}
