// Anyone who can run git in the repository, an agent included, can mark an entry skip-worktree
// or assume-unchanged, and git's own status then says nothing of its file. The reads still
// compare those files with the index and say which bit hid them; a commit takes one only when
// the user ticked it.
#include "Git/Repository.h"
#include "Pipeline/RefreshWork.h"
#include "Pipeline/FileChangeList.h"

#include "Services/Logger.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A committed file per case, its bits set, then its file changed as the case says.
struct Case {
    const char *file;
    QStringList bits; // update-index options
    const char *change; // "edit", "delete" or "none"
    std::optional<FileStatus> status;
    HiddenFromStatus hidden;
};

const Case kCases[] = {
    {"skip.txt", {"--skip-worktree"}, "edit", FileStatus::modified, HiddenFromStatus::skipWorktree},
    {"assume.txt", {"--assume-unchanged"}, "edit", FileStatus::modified, HiddenFromStatus::assumeUnchanged},
    {"both.txt", {"--skip-worktree", "--assume-unchanged"}, "edit", FileStatus::modified, HiddenFromStatus::both},
    // What skip-worktree means in a sparse checkout: the file is not there, and that is no change.
    {"sparse.txt", {"--skip-worktree"}, "delete", std::nullopt, HiddenFromStatus::no},
    {"assume-gone.txt", {"--assume-unchanged"}, "delete", FileStatus::deleted, HiddenFromStatus::assumeUnchanged},
    {"untouched.txt", {"--skip-worktree"}, "none", std::nullopt, HiddenFromStatus::no},
    {"plain.txt", {}, "edit", FileStatus::modified, HiddenFromStatus::no},
};

void prepare(GitRepoFixture &fixture)
{
    for (const Case &c : kCases)
        fixture.write(QString::fromUtf8(c.file), QByteArray(c.file) + "\n");
    fixture.commitAll(QStringLiteral("start"));
    // One run per bit: update-index applies only the last bit option it is given.
    for (const Case &c : kCases) {
        for (const QString &bit : c.bits)
            fixture.git({QStringLiteral("update-index"), bit, QString::fromUtf8(c.file)});
    }
}

void change(GitRepoFixture &fixture, const Case &c)
{
    const QString file = QString::fromUtf8(c.file);
    if (QByteArray(c.change) == "edit")
        fixture.write(file, QByteArray(c.file) + " changed by the agent\n");
    else if (QByteArray(c.change) == "delete")
        fixture.remove(file);
}

} // namespace

TEST(HiddenFromStatus, AChangeTheIndexBitsHideFromGitIsStillShownWithTheBitNamed)
{
    GitRepoFixture fixture;
    prepare(fixture);
    for (const Case &c : kCases)
        change(fixture, c);
    // The fault this guards against: git itself says nothing of the hidden ones.
    const QByteArray gits = fixture.git({QStringLiteral("status"), QStringLiteral("--porcelain")}).out;
    ASSERT_FALSE(gits.contains("skip.txt")) << gits.constData();

    Repository repository(std::make_shared<GitRunner>(), fixture.path());
    ASSERT_TRUE(repository.open());
    repository.setBackground(true);
    const StatusMap whole = valueOf(repository.getStatus());
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.file);
        const QString file = QString::fromUtf8(c.file);
        const auto found = whole.constFind(file);
        EXPECT_EQ(found == whole.constEnd() ? std::nullopt : std::optional<FileStatus>(*found), c.status);
        EXPECT_EQ(whole.hidden.value(file, HiddenFromStatus::no), c.hidden);
        // A read of the one path says the same as the whole read.
        const StatusMap one = valueOf(repository.getStatusOf({file}));
        EXPECT_EQ(one.value(file, FileStatus::unmodified), c.status.value_or(FileStatus::unmodified));
        EXPECT_EQ(one.hidden.value(file, HiddenFromStatus::no), c.hidden);
    }

    // The words every list shows.
    const QList<FileItem> items = FileChangeList::items(whole, fixture.path());
    QStringList kinds;
    for (const FileItem &item : items)
        kinds << item.name() + QStringLiteral(": ") + FileChangeList::kindText(item.fileStatus, item.hiddenFromStatus);
    EXPECT_EQ(kinds, (QStringList{
                         "assume-gone.txt: Deleted, hidden from git status by assume-unchanged",
                         "assume.txt: Modified, hidden from git status by assume-unchanged",
                         "both.txt: Modified, hidden from git status by skip-worktree and assume-unchanged",
                         "plain.txt: Modified",
                         "skip.txt: Modified, hidden from git status by skip-worktree",
                     }));
    const FileChangeSummary summary = FileChangeList::summary(items, {});
    EXPECT_EQ(summary.hidden.value(fixture.absolutePath(QStringLiteral("skip.txt"))), HiddenFromStatus::skipWorktree);
    EXPECT_FALSE(summary.hidden.contains(fixture.absolutePath(QStringLiteral("plain.txt"))));
    // Only the user's own tick takes one into a commit.
    for (const FileItem &item : items)
        EXPECT_EQ(ticksOnlyByHand(item.url(), item.fileStatus, item.hiddenFromStatus),
                  item.hiddenFromStatus != HiddenFromStatus::no)
            << item.name().toStdString();
}

TEST(HiddenFromStatus, AnAgentsEditOfAHiddenFileReachesTheRefreshThatFollowsIt)
{
    GitRepoFixture fixture;
    prepare(fixture);
    Repository repository(std::make_shared<GitRunner>(), fixture.path());
    ASSERT_TRUE(repository.open());
    repository.setBackground(true);
    QTemporaryDir logs;
    Logger logger{logs.path(), false};
    const auto shown = RefreshWork::run(RefreshWork::Request{repository, nullptr, std::nullopt, false, {}, std::nullopt},
                                        logger);
    ASSERT_FALSE(shown->failure);
    EXPECT_TRUE(shown->changes.isEmpty());

    fixture.write(QStringLiteral("skip.txt"), "changed by the agent\n");
    auto base = std::make_shared<const RefreshWork::Base>(RefreshWork::Base{shown->tree, shown->status});
    const auto read = RefreshWork::run(RefreshWork::Request{repository, base,
                                                            QStringList{fixture.absolutePath(QStringLiteral("skip.txt"))},
                                                            false, {}, std::nullopt},
                                       logger);
    ASSERT_FALSE(read->failure);
    EXPECT_TRUE(read->scoped);
    ASSERT_EQ(read->changes.size(), 1);
    EXPECT_EQ(read->changes.at(0).name(), QStringLiteral("skip.txt"));
    EXPECT_EQ(read->changes.at(0).fileStatus, FileStatus::modified);
    EXPECT_EQ(read->changes.at(0).hiddenFromStatus, HiddenFromStatus::skipWorktree);
    const FileItem *row = FileTreeBuilder::find(read->tree.items, fixture.path(), QStringLiteral("skip.txt"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->hiddenFromStatus, HiddenFromStatus::skipWorktree);
    EXPECT_TRUE(row->isModified);
}

TEST(HiddenFromStatus, ACommitOfATickedHiddenFileTakesItsContent)
{
    GitRepoFixture fixture;
    prepare(fixture);
    for (const Case &c : kCases)
        change(fixture, c);
    Repository repository(std::make_shared<GitRunner>(), fixture.path());
    ASSERT_TRUE(repository.open());
    const QStringList ticked{fixture.absolutePath(QStringLiteral("skip.txt")),
                             fixture.absolutePath(QStringLiteral("assume.txt"))};
    const GitOutcome<> made = repository.actions().commit(ticked, QStringLiteral("Take the hidden edits"));
    ASSERT_TRUE(made) << made.failure().text.toStdString();
    const QString committed = QString::fromUtf8(
        fixture.git({QStringLiteral("show"), QStringLiteral("--name-only"), QStringLiteral("--format="), QStringLiteral("HEAD")})
            .out);
    EXPECT_EQ(committed.split(u'\n', Qt::SkipEmptyParts), (QStringList{"assume.txt", "skip.txt"}));
    EXPECT_EQ(fixture.git({QStringLiteral("show"), QStringLiteral("HEAD:skip.txt")}).out,
              QByteArray("skip.txt changed by the agent\n"));
    // What was not ticked stays as it was, bits and all.
    const StatusMap after = valueOf(repository.getStatus());
    EXPECT_FALSE(after.contains(QStringLiteral("skip.txt")));
    EXPECT_EQ(after.hidden.value(QStringLiteral("both.txt")), HiddenFromStatus::both);
}
