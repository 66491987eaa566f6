#include "ViewModels/Tree/FileTreePartition.h"

#include <gtest/gtest.h>

namespace {
FileItem f(const QString &name, std::optional<FileStatus> s = std::nullopt)
{
    return FileItem{"/r/" + name, false, s.has_value() && s != FileStatus::unmodified, s, HiddenFromStatus::no, std::nullopt};
}
FileItem d(const QString &name, std::optional<QList<FileItem>> children, std::optional<FileStatus> s = std::nullopt)
{
    return FileItem{"/r/" + name, true, false, s, HiddenFromStatus::no, children};
}
} // namespace

TEST(FileTreePartition, UntrackedRule)
{
    const auto U = FileStatus::untracked;
    const auto M = FileStatus::modified;
    const struct {
        const char *name;
        FileItem item;
        bool untracked;
    } cases[] = {
        {"untracked file", f("a", U), true},
        {"modified file", f("a", M), false},
        {"clean file", f("a"), false},
        {"folder without children", d("e", QList<FileItem>{}), false},
        {"folder, children absent", d("e", std::nullopt), false},
        {"folder with one new file among clean ones", d("x", QList<FileItem>{f("n", U), f("c")}), true},
        {"folder with untracked and modified", d("x", QList<FileItem>{f("n", U), f("m", M)}), false},
        {"folder of clean files", d("x", QList<FileItem>{f("c"), f("c2")}), false},
        {"folder whose own status is untracked", d("x", QList<FileItem>{f("m", M)}, U), true},
        {"deeper levels are not looked at", d("x", QList<FileItem>{d("y", QList<FileItem>{f("n", U)})}), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileTreePartition::isUntracked(c.item), c.untracked) << c.name;
}

TEST(FileTreePartition, GroupOnlyInTheChangesOnlyView)
{
    const QList<FileItem> items{f("m1", FileStatus::modified), f("u1", FileStatus::untracked), f("m2", FileStatus::added),
                                f("u2", FileStatus::untracked), f("m3", FileStatus::modified)};
    const auto changes = FileTreePartition::split(items, true);
    ASSERT_EQ(changes.main.size(), 3);
    ASSERT_EQ(changes.unversioned.size(), 2);
    EXPECT_EQ(changes.unversioned[0].name(), "u1");
    EXPECT_EQ(changes.unversioned[1].name(), "u2");

    const auto whole = FileTreePartition::split(items, false);
    EXPECT_EQ(whole.main.size(), 5);
    EXPECT_TRUE(whole.unversioned.isEmpty());
    EXPECT_TRUE(FileTreePartition::split({}, true).main.isEmpty());
}
