// The window's nested background work on a pool that has no thread to spare.
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Git/Repository.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"
#include "support/WaitUntil.h"

#include <Platform/Background.h>

#include <gtest/gtest.h>

#include <optional>

namespace {
class OneThreadPoolTest : public RepositoryViewModelFixture {
protected:
    void SetUp() override
    {
        m_threads = Background::pool()->maxThreadCount();
        Background::pool()->setMaxThreadCount(1);
        RepositoryViewModelFixture::SetUp();
    }
    void TearDown() override
    {
        RepositoryViewModelFixture::TearDown();
        Background::pool()->setMaxThreadCount(m_threads);
    }

private:
    int m_threads = 0;
};
} // namespace

// A load runs the folder walk and git's status beside the open check, a refresh the walk beside
// the status, and a diff reads the index beside the last commit and searches for a rename beside
// the comparison: each as pieces of a job that already holds the pool's only thread. They still
// finish, one after the other.
TEST_F(OneThreadPoolTest, LoadRefreshAndDiffFinishWhenTheJobHoldsTheOnlyThread)
{
    GitRepoFixture f;
    f.write("a.txt", "one\ntwo\nthree\nfour\n");
    f.write("b.txt", "b\n");
    f.commitAll("base");
    f.git({"mv", "--", "a.txt", "moved.txt"});
    f.write("b.txt", "b changed\n");

    ASSERT_TRUE(load(f.path()));
    EXPECT_TRUE(refresh());

    const std::shared_ptr<const Repository> repository = model->repository();
    ASSERT_TRUE(repository);
    QObject receiver;
    std::optional<QString> renamed;
    std::optional<QString> modified;
    // Without a status the rename is searched for beside the comparison.
    Background::run(
        &receiver,
        [repository, path = f.absolutePath("moved.txt")] {
            return valueOf(repository->diff().getDiff(path)).notices.join(QLatin1Char('\n'));
        },
        [&renamed](const QString &notices) { renamed = notices; });
    Background::run(
        &receiver,
        [repository, path = f.absolutePath("b.txt")] { return valueOf(repository->diff().getDiff(path)).text; },
        [&modified](const QString &text) { modified = text; });
    ASSERT_TRUE(waitUntil([&] { return renamed && modified; }));
    EXPECT_EQ(*renamed, QStringLiteral("Renamed from a.txt, with its content unchanged."));
    EXPECT_TRUE(modified->contains(QStringLiteral("+b changed"))) << modified->toStdString();
}
