/*
 * Checks how repository state is published as whole, unchanging snapshots, and how two snapshots
 * are compared to tell views which parts to redraw. The first test edits one field at a time and
 * compares, the second drives a store with a listener that records each announcement. The last
 * runs a real git repository through load, refresh and close on the view model, counting the
 * announcements and checking that each snapshot agrees with itself.
 */
#include "Pipeline/RepositorySnapshot.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "support/FileItemNames.h"
#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using S = RepositorySnapshot;

// Each field counts toward its own part, and only toward it: a view that shows the field
// redraws when it changes, and no other view does.
TEST(RepositorySnapshotTest, EachFieldChangesItsOwnPart)
{
    // Each edit must leave a value other than the default one, since it is compared with a default
    // snapshot. An empty FileChangeSummary or UpstreamState is enough: an optional that holds an
    // empty value differs from one that holds nothing. A new field needs a row here with the part
    // it belongs to.
    const struct {
        const char *field;
        std::function<void(S &)> edit;
        S::Parts part;
    } cases[] = {
        {"repository", [](S &s) { s.repository = std::make_shared<Repository>(std::make_shared<GitRunner>(), "/r"); }, S::repositoryPart},
        {"path", [](S &s) { s.path = "/r"; }, S::repositoryPart},
        {"name", [](S &s) { s.name = "other"; }, S::repositoryPart},
        {"logo", [](S &s) { s.logo = QImage(1, 1, QImage::Format_ARGB32); }, S::repositoryPart},
        {"tree", [](S &s) { s.fileTree = {FileItem{}}; }, S::treePart},
        {"shown tree", [](S &s) { s.filteredFileTree = {FileItem{}}; }, S::treePart},
        {"modified only", [](S &s) { s.showModifiedOnly = true; }, S::treePart},
        {"revealed plans", [](S &s) { s.revealedPlanFiles = {"/r/specs/.plans"}; }, S::treePart},
        {"changes", [](S &s) { s.changedFiles = {FileItem{}}; }, S::changesPart},
        {"summary", [](S &s) { s.summary = FileChangeSummary{}; }, S::changesPart},
        {"submodules", [](S &s) { s.hasSubmodules = true; }, S::changesPart},
        {"branch", [](S &s) { s.currentBranch = "main"; }, S::branchesPart},
        {"branches", [](S &s) { s.availableBranches = {"main"}; }, S::branchesPart},
        {"remote branches", [](S &s) { s.remoteBranches = {"origin/x"}; }, S::branchesPart},
        {"upstream", [](S &s) { s.upstream = UpstreamState{}; }, S::branchesPart},
        {"operation", [](S &s) { s.operation = GitOperation::merge; }, S::branchesPart},
        {"url", [](S &s) { s.url = "https://example.com/r"; }, S::branchesPart},
        {"user", [](S &s) { s.userName = "U"; }, S::detailsPart},
        {"notice", [](S &s) { s.gitNotice = "n"; }, S::detailsPart},
        {"error", [](S &s) { s.errorMessage = "e"; }, S::detailsPart},
        {"sessions", [](S &s) { s.claudeSessions = {ClaudeSession{}}; }, S::detailsPart},
        {"agent changes", [](S &s) { s.hasClaudeChanges = true; }, S::detailsPart},
        {"loading", [](S &s) { s.isLoading = true; }, S::activityPart},
        {"refreshing", [](S &s) { s.isRefreshing = true; }, S::activityPart},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        const S before;
        S after = before;
        c.edit(after);
        EXPECT_EQ(S::differences(before, after), c.part);
        // The edited snapshot is compared with itself, so a part reported merely because a field
        // is set would show up here.
        EXPECT_EQ(S::differences(after, after), S::Parts());
    }

    // A list handed on unchanged is no change; the same rows in a list read again are.
    S read;
    read.fileTree = {FileItem{}};
    // Copying the snapshot copies its QList, which shares its data with the original until one of
    // them is written to. Only isRefreshing is then set, so the tree must not be reported.
    S handedOn = read;
    handedOn.isRefreshing = true;
    EXPECT_EQ(S::differences(read, handedOn), S::Parts(S::activityPart));
    S readAgain = read;
    // A list built anew has its own data, though its single row is the same as before.
    readAgain.fileTree = QList<FileItem>{FileItem{}};
    EXPECT_EQ(S::differences(read, readAgain), S::Parts(S::treePart));
}

TEST(RepositorySnapshotTest, AStoreSwapsInEachUpdateWholeAndAnnouncesWhatDiffersOnce)
{
    std::vector<S::Parts> heard;
    std::vector<std::shared_ptr<const S>> replaced;
    // The listener has to reach the store it is being handed to, so it goes through this pointer,
    // which is filled in before the first update. The listener captures by reference, so what it
    // uses is declared before the store and outlives it.
    SnapshotStore *self = nullptr;
    SnapshotStore store([&](S::Parts parts, std::shared_ptr<const S> before) {
        heard.push_back(parts);
        replaced.push_back(before);
        // A listener that changes something while hearing of the first change.
        if (parts == S::Parts(S::activityPart))
            self->update([](S &s) { s.errorMessage = "later"; });
    });
    self = &store;

    const std::shared_ptr<const S> first = store.current();
    // Three fields of three different parts change in one call, so the listener must hear one
    // value with three flags, not three calls.
    store.update([](S &s) {
        s.name = "r";
        s.fileTree = {FileItem{}};
        s.currentBranch = "main";
    });
    ASSERT_EQ(heard.size(), 1u) << "one update, one announcement";
    EXPECT_EQ(heard.back(), S::repositoryPart | S::treePart | S::branchesPart);
    // This compares pointers: the listener receives the very snapshot that was current before, not
    // an equal copy.
    EXPECT_EQ(replaced.back(), first);
    EXPECT_TRUE(first->name.isEmpty()) << "a snapshot handed out is never changed";
    EXPECT_EQ(store.current()->name, "r");

    heard.clear();
    store.update([](S &s) { s.name = "r"; });
    EXPECT_TRUE(heard.empty()) << "an update that changes nothing is not announced";

    // The listener records activityPart first and then updates the error from within the call,
    // which announces detailsPart. That second value does not match its condition, so the nesting
    // ends there, and both entries are in place when this update returns.
    store.update([](S &s) { s.isLoading = true; });
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], S::Parts(S::activityPart));
    EXPECT_EQ(heard[1], S::Parts(S::detailsPart));
    EXPECT_EQ(store.current()->errorMessage, "later");
}

class RepositorySnapshotModelTest : public RepositoryViewModelFixture {};

TEST_F(RepositorySnapshotModelTest, ALoadARefreshAndACloseEachPublishTheirStateInOneSnapshot)

{
    GitRepoFixture repo;
    repo.write("a.txt", "a\n");
    repo.commitAll("first");
    // The edit after the commit gives the load one modified file to find.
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
            changed << item.url();
        QStringList summarised;
        // Without a summary the list stays empty, so the snapshot must then list no changed files
        // either. This is the state a close leaves.
        if (now->summary)
            summarised = now->summary->modifiedFiles + now->summary->newFiles + now->summary->untrackedFiles
                         + now->summary->deletedFiles + now->summary->renamedFiles;
        // The summary groups paths by kind while changedFiles has its own order, so both are
        // sorted before they are compared.
        summarised.sort();
        changed.sort();
        EXPECT_EQ(changed.join(u' ').toStdString(), summarised.join(u' ').toStdString());
        // A repository and a filled tree must come and go together: neither a repository with an
        // empty tree nor a tree left over after a close may be published.
        EXPECT_EQ(now->repository == nullptr, now->fileTree.isEmpty());
    });

    QSignalSpy announced(model.get(), &RepositoryViewModel::snapshotChanged);
    ASSERT_TRUE(load(repo.path()));
    EXPECT_EQ(changeAnnouncements, 1);
    // The start of the load, and all it read at once.
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[0].first().value<S::Parts>(), S::Parts(S::activityPart));
    // The activity flag belongs here as well, because isLoading goes back to false in the same
    // snapshot that brings the data.
    const S::Parts result = announced[1].first().value<S::Parts>();
    EXPECT_TRUE(result & S::repositoryPart && result & S::treePart && result & S::changesPart
                && result & S::branchesPart && result & S::detailsPart && result & S::activityPart);
    // Kept past the refresh below, to show that the later snapshot replaces this one and does not
    // alter it.
    const std::shared_ptr<const S> loaded = model->snapshot();
    EXPECT_EQ(loaded->path, repo.path());
    EXPECT_EQ(loaded->currentBranch, "main");
    EXPECT_FALSE(loaded->isLoading);
    EXPECT_EQ(itemNames(loaded->changedFiles), QStringList{"a.txt"});

    repo.write("b.txt", "new\n");
    announced.clear();
    ASSERT_TRUE(refresh());
    // The spy was cleared but this counter was not: one from the load and one from the refresh,
    // which finds the untracked b.txt.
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
    // A close has no separate start to announce, so one signal carries everything. The slot
    // connected above checks this snapshot too, with no repository, tree, changes or summary.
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
