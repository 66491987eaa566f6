#include "ViewModels/MainWindow/RepositorySnapshot.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "support/FileItemNames.h"
#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace {

using S = RepositorySnapshot;

TEST(SnapshotBatchTest, MarksInsideHoldsGoOutOnceAndMarksInsideAnAnnouncementGoOutAfterIt)
{
    std::vector<S::Parts> heard;
    SnapshotBatch *self = nullptr;
    SnapshotBatch batch([&](S::Parts parts) {
        heard.push_back(parts);
        // A listener that changes something while hearing of the first change.
        if (parts == S::Parts(S::activityPart))
            self->mark(S::detailsPart);
    });
    self = &batch;

    batch.mark(S::treePart);
    ASSERT_EQ(heard.size(), 1u) << "a mark outside any hold goes out at once";
    EXPECT_EQ(heard.back(), S::Parts(S::treePart));

    heard.clear();
    {
        const SnapshotBatch::Hold outer = batch.hold();
        batch.mark(S::repositoryPart);
        {
            const SnapshotBatch::Hold inner = batch.hold();
            batch.mark(S::changesPart);
        }
        EXPECT_TRUE(heard.empty()) << "an inner hold ending keeps the outer one's marks";
        batch.mark(S::branchesPart);
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard.back(), S::repositoryPart | S::changesPart | S::branchesPart);

    heard.clear();
    {
        const SnapshotBatch::Hold nothingMarked = batch.hold();
    }
    EXPECT_TRUE(heard.empty()) << "a hold without marks announces nothing";

    batch.mark(S::activityPart);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], S::Parts(S::activityPart));
    EXPECT_EQ(heard[1], S::Parts(S::detailsPart));
}

class RepositorySnapshotTest : public RepositoryViewModelFixture {};

TEST_F(RepositorySnapshotTest, ALoadARefreshAndACloseEachPublishTheirStateInOneSnapshot)
{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    repo.write("a.txt", "changed\n");

    // Every snapshot announced with new changes must agree with itself: the tree, the changes
    // and the summary of one read, never the tree of one and the summary of another.
    int changeAnnouncements = 0;
    QObject::connect(model.get(), &RepositoryViewModel::snapshotChanged, model.get(), [&](S::Parts parts) {
        if (!(parts & S::changesPart))
            return;
        ++changeAnnouncements;
        const std::shared_ptr<const S> now = model->snapshot();
        QStringList changed;
        for (const FileItem &item : now->changedFiles)
            changed << item.url;
        QStringList summarised;
        if (now->summary)
            summarised = now->summary->modifiedFiles + now->summary->newFiles + now->summary->untrackedFiles
                         + now->summary->deletedFiles + now->summary->renamedFiles;
        summarised.sort();
        changed.sort();
        EXPECT_EQ(changed.join(u' ').toStdString(), summarised.join(u' ').toStdString());
        EXPECT_EQ(now->repository == nullptr, now->fileTree.isEmpty());
    });

    QSignalSpy announced(model.get(), &RepositoryViewModel::snapshotChanged);
    ASSERT_TRUE(load(repo.path()));
    EXPECT_EQ(changeAnnouncements, 1);
    // The start of the load, what it read, and the branches and details read after it.
    EXPECT_LE(announced.size(), 3);
    const std::shared_ptr<const S> loaded = model->snapshot();
    EXPECT_EQ(loaded->path, repo.path());
    EXPECT_EQ(loaded->currentBranch, "main");
    EXPECT_FALSE(loaded->isLoading);
    EXPECT_EQ(itemNames(loaded->changedFiles), QStringList{"a.txt"});

    repo.write("b.txt", "new\n");
    announced.clear();
    ASSERT_TRUE(refresh());
    EXPECT_EQ(changeAnnouncements, 2);
    // Its start, and its result with its end; the details it published again, as they were, are
    // no change for the views that show them.
    ASSERT_EQ(announced.size(), 2);
    for (const QList<QVariant> &parts : announced)
        EXPECT_FALSE(parts.first().value<S::Parts>() & S::detailsPart);
    EXPECT_EQ(itemNames(model->snapshot()->changedFiles), (QStringList{"a.txt", "b.txt"}));
    // A snapshot handed out is never changed after: the one taken after the load still shows
    // what the load read.
    EXPECT_EQ(itemNames(loaded->changedFiles), QStringList{"a.txt"});

    announced.clear();
    model->closeRepository();
    ASSERT_EQ(announced.size(), 1);
    const S::Parts closed = announced.first().first().value<S::Parts>();
    EXPECT_TRUE(closed & S::repositoryPart && closed & S::treePart && closed & S::changesPart
                && closed & S::branchesPart);
    const std::shared_ptr<const S> empty = model->snapshot();
    EXPECT_EQ(empty->repository, nullptr);
    EXPECT_TRUE(empty->fileTree.isEmpty() && empty->changedFiles.isEmpty() && empty->currentBranch.isEmpty());
    EXPECT_FALSE(empty->summary.has_value());
}

} // namespace
