/*
 * Tests the flat list model that shows a change summary as headings, each followed by its files. A
 * summary goes in through setSummary(), and the rows, roles and flags are read back by index. The
 * highlight is one mark for the whole list; it outlives a new summary only while its section still
 * lists the file. The model testers run in fatal mode, so a broken signal or index rule of the Qt
 * model contract stops the test at the change that caused it.
 */
#include "ViewModels/Tree/FileChangeListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using FileChangeSummaryPresenter::Kind;

namespace {

/// Each row as the list shows it: "# Title" for a heading, "name | folder" for a file.
QStringList rows(const FileChangeListModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex index = model.index(r);
        // Without a role, data() asks for Qt::DisplayRole, which gives the title on a heading and
        // the file name on a file row. IsHeadingRole is therefore needed to tell the two apart.
        if (index.data(FileChangeListModel::IsHeadingRole).toBool())
            out << "# " + index.data().toString();
        else
            out << index.data().toString() + " | " + index.data(FileChangeListModel::FolderRole).toString();
    }
    return out;
}

// Fills just three of the lists. The new, renamed and conflicted ones stay empty, and a test that
// needs them sets them on the result.
FileChangeSummary summaryOf(QStringList modified, QStringList untracked, QStringList deleted = {})
{
    FileChangeSummary s;
    s.modifiedFiles = modified;
    s.untrackedFiles = untracked;
    s.deletedFiles = deleted;
    return s;
}

} // namespace

TEST(FileChangeListModel, SectionsInKindOrderWithTheirFilesInSummaryOrder)
{
    FileChangeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    FileChangeSummary summary = summaryOf({"/r/src/m.c"}, {"/r/z.txt", "/r/docs/a.md"}, {"/r/old/d.c"});
    summary.newFiles = {"/r/n.h"};
    model.setSummary(summary);
    // Four headings and five files make nine rows. z.txt stands before a.md because files keep the
    // summary's order and are not sorted by name.
    EXPECT_EQ(rows(model), (QStringList{"# Modified Files", "m.c | src", "# New Files", "n.h | r", "# Untracked Files",
                                        "z.txt | r", "a.md | docs", "# Deleted Files", "d.c | old"}));
    // Rows count headings too: 0 Modified, 1 m.c, 2 New, 3 n.h, 4 Untracked, 5 z.txt, 6 a.md. Row
    // 6 is thus the second untracked file, and row 4 is a heading, which has no path.
    EXPECT_EQ(model.pathAt(model.index(6)), "/r/docs/a.md");
    EXPECT_EQ(model.index(6).data(Qt::ToolTipRole).toString(), "/r/docs/a.md");
    EXPECT_TRUE(model.pathAt(model.index(4)).isEmpty());
    // A screen reader hears what a tree row says: name, change and folder.
    QStringList spoken;
    for (int r = 0; r < model.rowCount(); ++r)
        spoken << model.index(r).data(Qt::AccessibleTextRole).toString();
    EXPECT_EQ(spoken, (QStringList{"Modified Files", "m.c, Modified, in src", "New Files", "n.h, New, in r",
                                   "Untracked Files", "z.txt, Untracked, in r", "a.md, Untracked, in docs",
                                   "Deleted Files", "d.c, Deleted, in old"}));

    // Only the untracked rows offer their two actions; no heading is clickable.
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex index = model.index(r);
        const bool heading = model.isHeading(index);
        // The expected value is worked out from the row's kind, so a heading above untracked files
        // must not offer the actions although it belongs to that section.
        EXPECT_EQ(index.data(FileChangeListModel::OffersUntrackedActionsRole).toBool(),
                  !heading && index.data(FileChangeListModel::KindRole).toInt() == int(Kind::untracked))
            << r;
        EXPECT_EQ(bool(model.flags(index) & Qt::ItemIsEnabled), !heading) << r;
    }

    // A second summary replaces the first completely: the sections that now have no files lose
    // their headings as well.
    model.setSummary(summaryOf({}, {"/r/z.txt"}));
    EXPECT_EQ(rows(model), (QStringList{"# Untracked Files", "z.txt | r"}));
    model.setSummary({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(FileChangeListModel, NameAndFolderOfAPath)
{
    // The folder is the last folder's name, not the whole path, and a trailing space belongs to
    // the file name. A file directly under the root has no folder name.
    const struct {
        QString path, name, folder;
    } cases[] = {
        {"/home/u/repo/a.txt", "a.txt", "repo"},
        {"/home/u/repo/src/deep/b.c", "b.c", "deep"},
        {"/repo/ends ", "ends ", "repo"},
        {"/top", "top", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FileChangeListModel::fileNameOf(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(FileChangeListModel::folderNameOf(c.path), c.folder) << c.path.toStdString();
    }
}

TEST(FileChangeListModel, OneRowIsHighlightedAtATime)
{
    FileChangeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSummary(summaryOf({"/r/m1", "/r/m2"}, {"/r/u1", "/r/u2"}));
    // Collects the marked rows by path instead of stopping at the first, so a stale second
    // highlight would show up as an extra entry.
    const auto highlighted = [&] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (model.index(r).data(FileChangeListModel::IsHighlightedRole).toBool())
                out << model.pathAt(model.index(r));
        }
        return out;
    };

    // The spy starts after the summary is set and counts the highlight changes alone. The first
    // highlight has no old row and signals once, the second signals for the old and the new row,
    // and the heading signals nothing: 1 + 2 + 0 = 3.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.highlight(model.indexOf(Kind::modified, "/r/m2"));
    EXPECT_EQ(highlighted(), QStringList{"/r/m2"});
    model.highlight(model.indexOf(Kind::untracked, "/r/u1"));
    EXPECT_EQ(highlighted(), QStringList{"/r/u1"}) << "another section's click moves the one highlight";
    model.highlight(model.index(0)); // a heading: nothing
    EXPECT_EQ(highlighted(), QStringList{"/r/u1"});
    // Both rows that changed were repainted: the old one and the new one.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(model.highlightedFile(Kind::modified), "");
    EXPECT_EQ(model.highlightedFile(Kind::untracked), "/r/u1");

    // A new summary keeps the highlight while its section still lists the file.
    model.setSummary(summaryOf({"/r/m2", "/r/m3"}, {"/r/u1"}, {"/r/d"}));
    EXPECT_EQ(highlighted(), QStringList{"/r/u1"});
    // Dropping the untracked section forgets its highlight for good. It is not kept aside by path,
    // so the same file listed again afterwards comes back unmarked.
    model.setSummary(summaryOf({"/r/m2", "/r/m3"}, {}, {"/r/d"}));
    EXPECT_TRUE(highlighted().isEmpty());
    model.setSummary(summaryOf({"/r/m2", "/r/m3"}, {"/r/u1"}, {"/r/d"}));
    EXPECT_TRUE(highlighted().isEmpty()) << "the untracked section came back without a highlight";

    model.highlight(model.indexOf(Kind::deleted, "/r/d"));
    model.closeSections();
    EXPECT_TRUE(highlighted().isEmpty());
}

TEST(FileChangeListModel, TheSameFilesAgainChangeNoRowsButReplaceTheLists)
{
    FileChangeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList untracked;
    for (int i = 0; i < 1000; ++i)
        untracked << QStringLiteral("/r/inbox/part-%1.json").arg(i);
    // The result tells whether the rows were rebuilt: true for the first fill, false for equal
    // lists.
    EXPECT_TRUE(model.setSummary(summaryOf({"/r/m"}, untracked)));
    model.highlight(model.indexOf(Kind::untracked, "/r/inbox/part-7.json"));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Equal lists built anew, as every refresh publishes them.
    const FileChangeSummary again = summaryOf({QStringLiteral("/r/") + "m"}, QStringList(untracked.begin(), untracked.end()));
    // The lists are equal in content but are built separately, so the comparison has to go by
    // value. A reset here would make attached views drop their scroll position and selection.
    EXPECT_FALSE(model.setSummary(again));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.highlightedFile(Kind::untracked), "/r/inbox/part-7.json");
    // Row 3 is the first untracked file: heading, m, heading, part-0.
    EXPECT_EQ(model.pathAt(model.index(3)), "/r/inbox/part-0.json");

    // One file more is a new list.
    FileChangeSummary grown = again;
    // Qt lists share their data until written to, so appending here leaves `again` as it was.
    grown.untrackedFiles << "/r/inbox/late.json";
    EXPECT_TRUE(model.setSummary(grown));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 1 + 1 + 1 + 1001); // two headings, one modified file, the untracked ones
}
