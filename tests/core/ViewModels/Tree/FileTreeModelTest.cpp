#include <ViewModels/Tree/FileTreeState.h>
#include "ViewModels/Tree/FileTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
FileItem file(const QString &path, std::optional<FileStatus> s = std::nullopt)
{
    return FileItem{path, false, s.has_value() && s != FileStatus::unmodified, s, std::nullopt};
}
FileItem folder(const QString &path, QList<FileItem> children, std::optional<FileStatus> s = std::nullopt)
{
    return FileItem{path, true, false, s, children};
}

QStringList rowNames(const FileTreeModel &model, const QModelIndex &parent = {})
{
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r)
        names << model.index(r, 0, parent).data().toString();
    return names;
}

// The whole-tree fixture: folders first as the repository model builds them.
QList<FileItem> wholeTree()
{
    return {
        folder("/r/src", {folder("/r/src/app", {file("/r/src/app/main.c", FileStatus::modified)}),
                          file("/r/src/util.c"), file("/r/src/new.c", FileStatus::untracked)}),
        folder("/r/docs", {file("/r/docs/notes.md", FileStatus::untracked), file("/r/docs/readme.md")}),
        file("/r/README.md"),
        file("/r/todo.txt", FileStatus::untracked),
    };
}
} // namespace

TEST(FileTreeModel, WholeTreeShowsEveryItemInOrderWithoutGroup)
{
    FileTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(wholeTree(), false);

    EXPECT_EQ(rowNames(model), (QStringList{"src", "docs", "README.md", "todo.txt"}));
    const QModelIndex src = model.index(0, 0);
    EXPECT_EQ(rowNames(model, src), (QStringList{"app", "util.c", "new.c"}));
    EXPECT_EQ(rowNames(model, model.index(0, 0, src)), QStringList{"main.c"});
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_FALSE(model.index(r, 0).data(FileTreeModel::IsGroupRole).toBool());
}

TEST(FileTreeModel, ChangesOnlyPutsUntrackedItemsInAGroupAtTheEnd)
{
    FileTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<FileItem> changes{file("/r/a.c", FileStatus::modified), file("/r/u1", FileStatus::untracked),
                                  file("/r/b.c", FileStatus::added), file("/r/u2", FileStatus::untracked),
                                  file("/r/c.c", FileStatus::modified)};
    model.setItems(changes, true);

    EXPECT_EQ(rowNames(model), (QStringList{"a.c", "b.c", "c.c", "Unversioned Files"}));
    const QModelIndex group = model.index(3, 0);
    EXPECT_TRUE(model.isGroup(group));
    EXPECT_EQ(group.data(FileTreeModel::PathRole).toString(), FileTreeState::unversionedKey());
    EXPECT_EQ(group.data(FileTreeModel::GroupCountRole).toInt(), 2);
    EXPECT_FALSE(group.flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(rowNames(model, group), (QStringList{"u1", "u2"}));

    // Top-level rows carry the tree's flag; rows of the group are drawn as in the whole tree.
    EXPECT_TRUE(model.index(0, 0).data(FileTreeModel::RowModifiedViewRole).toBool());
    EXPECT_FALSE(model.index(0, 0, group).data(FileTreeModel::RowModifiedViewRole).toBool());

    // No untracked item: no group. No items: no rows.
    model.setItems({file("/r/a.c", FileStatus::modified)}, true);
    EXPECT_EQ(rowNames(model), QStringList{"a.c"});
    model.setItems({}, true);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(FileTreeModel, NestedRowsAreDrawnWithoutTheChangesOnlyFlag)
{
    FileTreeModel model;
    model.setItems({folder("/r/f", {file("/r/f/a", FileStatus::modified)})}, true);
    const QModelIndex f = model.indexForPath("/r/f");
    ASSERT_TRUE(f.isValid());
    EXPECT_TRUE(f.data(FileTreeModel::RowModifiedViewRole).toBool());
    EXPECT_FALSE(model.index(0, 0, f).data(FileTreeModel::RowModifiedViewRole).toBool());
}

TEST(FileTreeModel, FindsRowsByPathAfterEveryRefresh)
{
    FileTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setItems(wholeTree(), false);

    const QModelIndex main = model.indexForPath("/r/src/app/main.c");
    ASSERT_TRUE(main.isValid());
    EXPECT_EQ(main.data(FileTreeModel::PathRole).toString(), "/r/src/app/main.c");
    EXPECT_EQ(main.parent().data(FileTreeModel::PathRole).toString(), "/r/src/app");
    EXPECT_EQ(model.itemAt(main)->fileStatus, FileStatus::modified);
    EXPECT_TRUE(main.flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(main.parent().flags() & Qt::ItemIsSelectable);

    // A prefix that is not a whole component finds nothing; neither does an unknown path.
    EXPECT_FALSE(model.indexForPath("/r/sr").isValid());
    EXPECT_FALSE(model.indexForPath("/r/src/app/gone.c").isValid());
    EXPECT_FALSE(model.indexForPath("").isValid());

    // After a refresh that changes the tree, the same path is found in its new place.
    QList<FileItem> refreshed = wholeTree();
    refreshed.prepend(folder("/r/aaa", {file("/r/aaa/x")}));
    model.setItems(refreshed, false);
    const QModelIndex again = model.indexForPath("/r/src/app/main.c");
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(again.parent().parent().row(), 1);
    EXPECT_EQ(resets.count(), 2);

    // In the changes-only view an untracked item is found inside the group.
    model.setItems({file("/r/a.c", FileStatus::modified), file("/r/todo.txt", FileStatus::untracked)}, true);
    const QModelIndex todo = model.indexForPath("/r/todo.txt");
    ASSERT_TRUE(todo.isValid());
    EXPECT_TRUE(model.isGroup(todo.parent()));
    EXPECT_TRUE(model.indexForPath(FileTreeState::unversionedKey()).isValid());
}

TEST(FileTreeModel, LargeTreeFindsDeepRows)
{
    // 100 folders of 1,000 files.
    QList<FileItem> top;
    for (int d = 0; d < 100; ++d) {
        QList<FileItem> files;
        for (int f = 0; f < 1000; ++f)
            files << file(QStringLiteral("/r/d%1/f%2").arg(d).arg(f));
        top << folder(QStringLiteral("/r/d%1").arg(d), files);
    }
    FileTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(top, false);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_TRUE(model.hasChildren(model.index(57, 0)));
    const QModelIndex deep = model.indexForPath("/r/d57/f999");
    ASSERT_TRUE(deep.isValid());
    EXPECT_EQ(deep.row(), 999);
    EXPECT_EQ(model.rowCount(deep.parent()), 1000);
}
