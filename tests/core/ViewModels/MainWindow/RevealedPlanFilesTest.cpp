#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"
#include "support/RepositoryViewModelFixture.h"
#include "Pipeline/FileTreeBuilder.h"

#include "Services/Preferences.h"
#include "support/FakeClock.h"
#include "support/GitRepoFixture.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The relative paths of every item of `items`, depth first, folders marked with a "/".
QStringList planTreePaths(const QList<FileItem> &items, const QString &root)
{
    QStringList out;
    for (const FileItem &item : items) {
        out << item.url().mid(root.size() + 1) + (item.isDirectory ? QStringLiteral("/") : QString());
        if (item.children)
            out << planTreePaths(*item.children, root);
    }
    return out;
}

void writePlanFile(const QString &path)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("# plan\n");
}

} // namespace

TEST(RevealedPlanFolders, ASpecsFoldersPlansAreListedExactlyWhileRevealed)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char *rel : {"specs/.plans/plan-1.md", "spec/.plans/plan-2.md", "docs/specs/.plans/plan-3.md",
                            "notes/.plans/plan-4.md", "Specs/.plans/plan-5.md", "specs/user-spec-1.md",
                            // A plain file of that name is no plan folder: the hidden-files rule decides.
                            "other/spec/.plans"})
        writePlanFile(root + QLatin1Char('/') + QString::fromUtf8(rel));

    const struct {
        const char *name;
        bool showHidden;
        QSet<QString> revealed;
        QStringList plansListed; // the ".plans" folders the tree holds
    } cases[] = {
        {"nothing revealed", false, {}, {}},
        {"nothing revealed, hidden files shown", true, {}, {"notes/.plans/", "Specs/.plans/"}},
        {"one revealed", false, {root + "/specs/.plans"}, {"specs/.plans/"}},
        {"revealed below the top folder", false, {root + "/docs/specs/.plans"}, {"docs/specs/.plans/"}},
        {"revealed outside a specs folder changes nothing", false, {root + "/notes/.plans", root + "/Specs/.plans"}, {}},
        {"both spec folders revealed", true, {root + "/specs/.plans", root + "/spec/.plans"},
         {"notes/.plans/", "spec/.plans/", "Specs/.plans/", "specs/.plans/"}},
    };
    for (const auto &c : cases) {
        const FileTreeBuilder::TreeResult tree = FileTreeBuilder::buildTree(root, {}, c.showHidden, c.revealed);
        ASSERT_TRUE(tree.ok()) << c.name;
        const QStringList paths = planTreePaths(tree.items, root);
        QStringList plans;
        for (const QString &path : paths) {
            if (path.endsWith(QLatin1String("/.plans/")))
                plans << path;
        }
        QStringList expected = c.plansListed;
        plans.sort();
        expected.sort();
        EXPECT_EQ(plans, expected) << c.name;
        // A listed plan folder comes with what it holds.
        EXPECT_EQ(paths.contains(QStringLiteral("specs/.plans/plan-1.md")), expected.contains("specs/.plans/")) << c.name;
        EXPECT_EQ(paths.contains(QStringLiteral("other/spec/.plans")), c.showHidden) << c.name;
        EXPECT_TRUE(paths.contains(QStringLiteral("specs/user-spec-1.md"))) << c.name;
    }
}

namespace {

class RevealedPlanFilesTest : public RepositoryViewModelFixture {
protected:
    bool treeHolds(const QString &rel) const
    {
        return planTreePaths(model->fileTree(), repo.path()).contains(rel);
    }

    GitRepoFixture repo;
};

} // namespace

TEST_F(RevealedPlanFilesTest, RevealingAPlanShowsItsFolderUntilThePlansAreHiddenOrTheRepositoryCloses)
{
    repo.write("specs/1-user-spec-login.md", "# Login\n");
    repo.write("specs/.plans/1-claude-plan-login.md", "# Plan\n");
    repo.commitAll("initial");
    const QString spec = repo.absolutePath("specs/1-user-spec-login.md");

    // Without a repository there is nothing to reveal in.
    std::shared_ptr<int> treeChanges = announcementsOf(RepositorySnapshot::treePart);
    model->revealPlanForSpec(spec);
    EXPECT_TRUE(model->revealedPlanFiles().isEmpty());
    EXPECT_EQ(*treeChanges, 0);

    ASSERT_TRUE(load(repo.path()));
    EXPECT_FALSE(treeHolds("specs/.plans/"));
    ASSERT_TRUE(refreshedBy([&] { model->revealPlanForSpec(spec); }));
    EXPECT_EQ(model->revealedPlanFiles(), QSet<QString>{repo.absolutePath("specs/.plans")});
    EXPECT_TRUE(treeHolds("specs/.plans/1-claude-plan-login.md"));
    // Revealing the same folder again keeps one entry.
    ASSERT_TRUE(refreshedBy([&] { model->revealPlanForSpec(spec); }));
    EXPECT_EQ(model->revealedPlanFiles().size(), 1);

    // A load of the same folder keeps what was revealed.
    ASSERT_TRUE(load(repo.path()));
    EXPECT_TRUE(treeHolds("specs/.plans/"));

    ASSERT_TRUE(refreshedBy([&] { model->hidePlanFiles(); }));
    EXPECT_TRUE(model->revealedPlanFiles().isEmpty());
    EXPECT_FALSE(treeHolds("specs/.plans/"));
    // Nothing revealed: hiding changes nothing and starts no refresh.
    std::shared_ptr<int> changes = announcementsOf(RepositorySnapshot::treePart | RepositorySnapshot::activityPart);
    model->hidePlanFiles();
    EXPECT_EQ(*changes, 0);

    ASSERT_TRUE(refreshedBy([&] { model->revealPlanForSpec(spec); }));
    model->closeRepository();
    EXPECT_TRUE(model->revealedPlanFiles().isEmpty());
}
