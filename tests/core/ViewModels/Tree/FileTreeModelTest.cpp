/*
 * Checks the tree model as a view would see it: the rows it shows, finding a row by path, and the
 * signals it sends when the items are replaced. Each test fills a model through setItems(), whose
 * second argument picks the whole tree or the changes-only list, and then reads it through indexes
 * and roles. The edit tests fill the model first, attach a TreeEditLog and call setItems() again,
 * so the log holds just the refresh. What a refresh reports depends on which rows were read before
 * it, so the order of fill, read, log and refresh matters.
 */
#include <ViewModels/Tree/FileTreeState.h>
#include "ViewModels/Tree/FileTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace {
// Any status other than unmodified sets the modified flag, so an untracked file counts as modified
// and a file without a status does not.
FileItem file(const QString &path, std::optional<FileStatus> s = std::nullopt)
{
    return FileItem{path, false, s.has_value() && s != FileStatus::unmodified, s, HiddenFromStatus::no, std::nullopt};
}
// The modified flag stays false whatever the status or children are; a test that needs a modified
// folder sets it afterwards.
FileItem folder(const QString &path, QList<FileItem> children, std::optional<FileStatus> s = std::nullopt)
{
    return FileItem{path, true, false, s, HiddenFromStatus::no, children};
}

// Lists the direct children of the parent by display text, without going deeper. The default
// parent is the invalid index, which stands for the top level.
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
    // The tester checks the model's contract whenever the model signals a change, and Fatal aborts
    // the run at the first breach. It has to be attached before the model is filled to cover the
    // fill too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(wholeTree(), false);

    EXPECT_EQ(rowNames(model), (QStringList{"src", "docs", "README.md", "todo.txt"}));
    const QModelIndex src = model.index(0, 0);
    // The untracked new.c stays among its siblings here; grouping belongs to the changes-only
    // view.
    EXPECT_EQ(rowNames(model, src), (QStringList{"app", "util.c", "new.c"}));
    EXPECT_EQ(rowNames(model, model.index(0, 0, src)), QStringList{"main.c"});
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_FALSE(model.index(r, 0).data(FileTreeModel::IsGroupRole).toBool());
}

TEST(FileTreeModel, ChangesOnlyPutsUntrackedItemsInAGroupAtTheEnd)
{
    FileTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Tracked and untracked items alternate on purpose. The tracked ones keep their order as rows
    // 0 to 2, the group follows as row 3, and u1 and u2 keep their order inside it.
    const QList<FileItem> changes{file("/r/a.c", FileStatus::modified), file("/r/u1", FileStatus::untracked),
                                  file("/r/b.c", FileStatus::added), file("/r/u2", FileStatus::untracked),
                                  file("/r/c.c", FileStatus::modified)};
    model.setItems(changes, true);

    EXPECT_EQ(rowNames(model), (QStringList{"a.c", "b.c", "c.c", "Unversioned Files"}));
    const QModelIndex group = model.index(3, 0);
    EXPECT_TRUE(model.isGroup(group));
    // The group has no path on disk, so the path role returns a fixed key, which also works for
    // indexForPath().
    EXPECT_EQ(group.data(FileTreeModel::PathRole).toString(), FileTreeState::unversionedKey());
    EXPECT_EQ(group.data(FileTreeModel::GroupCountRole).toInt(), 2);
    EXPECT_FALSE(group.flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(rowNames(model, group), (QStringList{"u1", "u2"}));

    // Top-level rows and the rows of the group are rows of the changes list: each gets the tick
    // box the user ticks an untracked file with.
    EXPECT_TRUE(model.index(0, 0).data(FileTreeModel::RowModifiedViewRole).toBool());
    EXPECT_TRUE(model.index(0, 0, group).data(FileTreeModel::RowModifiedViewRole).toBool());
    // No tracked item is added, so the group stays at row 3 and u3 becomes its row 2.
    model.setItems(changes + QList<FileItem>{file("/r/u3", FileStatus::untracked)}, true);
    EXPECT_TRUE(model.index(2, 0, model.index(3, 0)).data(FileTreeModel::RowModifiedViewRole).toBool())
        << "a row the group takes in later";

    // No untracked item: no group. No items: no rows.
    model.setItems({file("/r/a.c", FileStatus::modified)}, true);
    EXPECT_EQ(rowNames(model), QStringList{"a.c"});
    model.setItems({}, true);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(FileTreeModel, NestedRowsAreDrawnWithoutTheChangesOnlyFlag)
{
    FileTreeModel model;
    // The folder is an entry of the changes list and its child is not, so the flag is expected on
    // /r/f but not on /r/f/a.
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
    // Attached while the model is still empty, so the first fill is counted. The count is read
    // before the switch to the changes-only view further down, because changing views resets the
    // model as well.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setItems(wholeTree(), false);

    const QModelIndex main = model.indexForPath("/r/src/app/main.c");
    ASSERT_TRUE(main.isValid());
    EXPECT_EQ(main.data(FileTreeModel::PathRole).toString(), "/r/src/app/main.c");
    EXPECT_EQ(main.parent().data(FileTreeModel::PathRole).toString(), "/r/src/app");
    EXPECT_EQ(model.itemAt(main)->fileStatus, FileStatus::modified);
    // Files can be selected and folders cannot, the same as the group row.
    EXPECT_TRUE(main.flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(main.parent().flags() & Qt::ItemIsSelectable);

    // A prefix that is not a whole component finds nothing; neither does an unknown path.
    EXPECT_FALSE(model.indexForPath("/r/sr").isValid());
    EXPECT_FALSE(model.indexForPath("/r/src/app/gone.c").isValid());
    EXPECT_FALSE(model.indexForPath("").isValid());

    // After a refresh that changes the tree, the same path is found in its new place.
    QList<FileItem> refreshed = wholeTree();
    // The new folder takes row 0 and pushes src to row 1.
    refreshed.prepend(folder("/r/aaa", {file("/r/aaa/x")}));
    model.setItems(refreshed, false);
    // The index is looked up again because a plain QModelIndex must not be kept across a change of
    // the model.
    const QModelIndex again = model.indexForPath("/r/src/app/main.c");
    ASSERT_TRUE(again.isValid());
    // Two steps up from main.c lead through app to src, now at row 1.
    EXPECT_EQ(again.parent().parent().row(), 1);
    // The first tree resets the empty model; the refresh edits it.
    EXPECT_EQ(resets.count(), 1);

    // In the changes-only view an untracked item is found inside the group.
    model.setItems({file("/r/a.c", FileStatus::modified), file("/r/todo.txt", FileStatus::untracked)}, true);
    // The item stood at the top level in the whole tree; here its parent is the group row.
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
    // Rows keep the order they were given in, so f999 is row 999 of the folder at row 57.
    const QModelIndex deep = model.indexForPath("/r/d57/f999");
    ASSERT_TRUE(deep.isValid());
    EXPECT_EQ(deep.row(), 999);
    EXPECT_EQ(model.rowCount(deep.parent()), 1000);
}

namespace {

// Every edit the model reports, as text: "+parent 0-1" inserted, "-parent 2-2" removed,
// "~parent 3-3" changed, "reset". The parent is its path ("" for the top level).
struct TreeEditLog {
    // Connect it after the first fill, or the log starts with that fill's "reset". Signals are
    // logged in the order they arrive, so row numbers in one entry already include the entries
    // before it.
    explicit TreeEditLog(const FileTreeModel &model)
    {
        // An invalid parent yields an empty variant and so an empty string, which is why a
        // top-level edit reads "+ 0-0". The lambda is copied into each slot because the slots
        // outlive this constructor.
        auto path = [](const QModelIndex &parent) { return parent.data(FileTreeModel::PathRole).toString(); };
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context, [this] { edits << "reset"; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context,
                         [this, path](const QModelIndex &parent, int first, int last) {
                             edits << QStringLiteral("+%1 %2-%3").arg(path(parent)).arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context,
                         [this, path](const QModelIndex &parent, int first, int last) {
                             // The signal comes after the rows are gone, so these are the numbers
                             // they had just before this removal.
                             edits << QStringLiteral("-%1 %2-%3").arg(path(parent)).arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                         [this, path](const QModelIndex &from, const QModelIndex &to) {
                             // Only the parent of the first index is logged, so a range across two
                             // parents would be recorded wrongly.
                             EXPECT_EQ(from.parent(), to.parent());
                             edits << QStringLiteral("~%1 %2-%3").arg(path(from.parent())).arg(from.row()).arg(to.row());
                         });
    }
    // Receiver of the connections: Qt drops them when it is destroyed, so the model may outlive
    // the log. Being a QObject it also keeps the log from being copied, which the captured this
    // pointer relies on.
    QObject context;
    QStringList edits;
};

// Every row of the model, depth first, so a view has seen (and materialised) all of them.
QStringList everyRow(const FileTreeModel &model, const QModelIndex &parent = {})
{
    QStringList rows;
    // Asking for the count and index of each row is what makes the model build it. Calling this
    // before a refresh therefore decides whether changes deep in the tree are signalled.
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex row = model.index(r, 0, parent);
        rows << row.data(FileTreeModel::PathRole).toString();
        rows += everyRow(model, row);
    }
    return rows;
}

FileItem withStatus(FileItem item, std::optional<FileStatus> status)
{
    item.fileStatus = status;
    // Narrower than file(): only the modified status sets the flag here, while added or untracked
    // would leave it false.
    item.isModified = status == FileStatus::modified;
    return item;
}

} // namespace

TEST(FileTreeModelEdits, ARefreshAppliesExactEditsToTheRowsShown)
{
    // Each case edits wholeTree(): src{app{main.c}, util.c, new.c}, docs{notes.md, readme.md},
    // README.md, todo.txt.
    const struct {
        const char *what;
        // A function rather than a list, so each case builds its tree from a new fixture.
        std::function<QList<FileItem>()> next;
        // Compared as an ordered list, so the sequence of signals counts as much as their content.
        QStringList edits;
    } cases[] = {
        {"the same tree again", [] { return wholeTree(); }, {}},
        {"one file's status", [] {
             QList<FileItem> t = wholeTree();
             // The children sit in an optional list; the case copies them out, changes the copy
             // and puts it back.
             QList<FileItem> src = *t[0].children;
             src[1] = withStatus(src[1], FileStatus::modified);
             t[0].children = src;
             return t;
         }, {"~/r/src 1-1"}},
        {"two neighbours' status, one range", [] {
             // Rows 2 and 3 are adjacent under one parent, so a single signal covers both.
             QList<FileItem> t = wholeTree();
             t[2] = withStatus(t[2], FileStatus::modified);
             t[3] = withStatus(t[3], FileStatus::modified);
             return t;
         }, {"~ 2-3"}},
        {"a file added deep, and one removed elsewhere", [] {
             QList<FileItem> t = wholeTree();
             // The new a.c goes in front of main.c, hence an insertion at row 0 of app. The edits
             // under src come before those under docs, following tree order.
             t[0] = folder("/r/src", {folder("/r/src/app", {file("/r/src/app/a.c", FileStatus::untracked),
                                                             file("/r/src/app/main.c", FileStatus::modified)}),
                                      file("/r/src/util.c"), file("/r/src/new.c", FileStatus::untracked)});
             t[1] = folder("/r/docs", {file("/r/docs/readme.md")});
             return t;
         }, {"+/r/src/app 0-0", "-/r/docs 0-0"}},
        {"a rename is a removal and an insertion", [] {
             // The path identifies a row. README.txt is a different row from README.md, so the old
             // one leaves row 2 before the new one enters there.
             QList<FileItem> t = wholeTree();
             t[2] = file("/r/README.txt", FileStatus::renamed);
             return t;
         }, {"- 2-2", "+ 2-2"}},
        {"a folder added before everything and one removed", [] {
             // The insertion is reported first and moves docs from row 1 to row 2, which is where
             // its removal is then reported.
             QList<FileItem> t = wholeTree();
             t.removeAt(1);
             t.prepend(folder("/r/aaa", {file("/r/aaa/x")}));
             return t;
         }, {"+ 0-0", "- 2-2"}},
        {"rows added at both ends", [] {
             QList<FileItem> t = wholeTree();
             t.prepend(folder("/r/a1", {}));
             t.prepend(folder("/r/a0", {}));
             t.append(file("/r/zz"));
             return t;
         }, {"+ 0-1", "+ 6-6"}},
        {"a folder emptied, and its mark", [] {
             // Losing the last child also changes the docs row itself, reported after its children
             // are gone. In the case above where docs kept readme.md, its own row was not
             // reported.
             QList<FileItem> t = wholeTree();
             t[1] = folder("/r/docs", {});
             return t;
         }, {"-/r/docs 0-1", "~ 1-1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FileTreeModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setItems(wholeTree(), false);
        // Without this pass the rows below the top level might never have been read, and their
        // changes would bring no signal.
        everyRow(model);
        TreeEditLog log(model);
        // Kept in a variable so that the refreshed model and the fresh one get the same tree.
        const QList<FileItem> next = c.next();
        model.setItems(next, false);
        EXPECT_EQ(log.edits, c.edits);

        // What is shown afterwards is exactly a fresh model of the new tree.
        FileTreeModel fresh;
        fresh.setItems(next, false);
        // This compares paths and their order; a changed status shows up in the log alone.
        EXPECT_EQ(everyRow(model), everyRow(fresh));
    }
}

TEST(FileTreeModelEdits, PersistentIndexesFollowTheirRowsAcrossARefresh)
{
    FileTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(wholeTree(), false);
    // Persistent indexes are updated by the model as rows move, which makes them the test for
    // exact edits. A view's selection and open folders depend on the same mechanism.
    const QPersistentModelIndex main = model.indexForPath("/r/src/app/main.c");
    const QPersistentModelIndex app = model.indexForPath("/r/src/app");
    const QPersistentModelIndex notes = model.indexForPath("/r/docs/notes.md");
    ASSERT_TRUE(main.isValid() && app.isValid() && notes.isValid());

    // A folder before src, notes.md gone, main.c committed.
    QList<FileItem> next = wholeTree();
    // Prepending comes first, so from here on src is next[1] and docs is next[2].
    next.prepend(folder("/r/aaa", {file("/r/aaa/x")}));
    next[1] = folder("/r/src", {folder("/r/src/app", {file("/r/src/app/main.c")}), file("/r/src/util.c"),
                                file("/r/src/new.c", FileStatus::untracked)});
    next[2] = folder("/r/docs", {file("/r/docs/readme.md")});
    // Attached after the first fill, so any reset counted belongs to the refresh. A reset would
    // invalidate the persistent indexes.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setItems(next, false);

    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(main.isValid());
    EXPECT_EQ(main.data(FileTreeModel::PathRole).toString(), "/r/src/app/main.c");
    EXPECT_EQ(model.itemAt(main)->fileStatus, std::nullopt);
    // The parent of app is src, which moved from row 0 to row 1 with app still below it.
    EXPECT_EQ(app.parent().row(), 1);
    // The row of notes.md was removed, so its index turns invalid instead of pointing at a
    // neighbour.
    EXPECT_FALSE(notes.isValid());
}

// No model tester is attached here: it walks the tree itself, and its reading would count as a
// view having seen the rows.
TEST(FileTreeModelEdits, RowsNoViewHasSeenChangeWithoutASignal)
{
    FileTreeModel model;
    model.setItems(wholeTree(), false);
    TreeEditLog log(model);

    // Nothing below src was asked for: its children change unseen; its own mark is a row change.
    QList<FileItem> next = wholeTree();
    next[0] = folder("/r/src", {file("/r/src/only.c", FileStatus::added)}, FileStatus::modified);
    // folder() leaves the flag false, so it is set by hand to match the status.
    next[0].isModified = true;
    model.setItems(next, false);
    EXPECT_EQ(log.edits, QStringList{"~ 0-0"});
    // The unreported children are still right once asked for. This call also reads the rows below
    // src for the first time.
    EXPECT_EQ(rowNames(model, model.index(0, 0)), QStringList{"only.c"});

    // A folder that had no children gains some: the view learns it through an insertion.
    next[1] = folder("/r/docs", {});
    model.setItems(next, false);
    log.edits.clear();
    next[1] = folder("/r/docs", {file("/r/docs/a.md")});
    model.setItems(next, false);
    // The first child is inserted below docs, then docs itself at row 1 is reported, as having
    // children at all changes its own row.
    EXPECT_EQ(log.edits, (QStringList{"+/r/docs 0-0", "~ 1-1"}));
}

TEST(FileTreeModelEdits, TheUnversionedGroupComesAndGoesAsARow)
{
    FileTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const FileItem a = file("/r/a.c", FileStatus::modified);
    const FileItem u1 = file("/r/u1", FileStatus::untracked);
    const FileItem u2 = file("/r/u2", FileStatus::untracked);
    // With no untracked item there is no group, so the model starts with the single row a.c.
    model.setItems({a}, true);
    TreeEditLog log(model);
    const QString group = FileTreeState::unversionedKey();

    model.setItems({a, u1}, true);
    // The group arrives together with u1, so one insertion at the top level is enough and none is
    // sent for u1.
    EXPECT_EQ(log.edits, QStringList{"+ 1-1"});
    // Reads the rows inside the group, so that the next refresh has to report changes there.
    everyRow(model);
    log.edits.clear();
    model.setItems({a, u1, u2}, true);
    // u2 becomes row 1 of the group, then the group's own row is reported because its count goes
    // from 1 to 2.
    EXPECT_EQ(log.edits, (QStringList{"+" + group + " 1-1", "~ 1-1"}));
    EXPECT_EQ(model.index(1, 0).data(FileTreeModel::GroupCountRole).toInt(), 2);
    log.edits.clear();
    // b.c enters at row 0 and moves the group from row 1 to row 2, where it is removed because
    // nothing untracked is left.
    model.setItems({file("/r/b.c", FileStatus::added), a}, true);
    EXPECT_EQ(log.edits, (QStringList{"+ 0-0", "- 2-2"}));
    EXPECT_EQ(rowNames(model), (QStringList{"b.c", "a.c"}));

    // The other view is another set of rows altogether.
    log.edits.clear();
    // Changing the second argument resets the model even when the items would give similar rows.
    model.setItems({a}, false);
    EXPECT_EQ(log.edits, QStringList{"reset"});
}
