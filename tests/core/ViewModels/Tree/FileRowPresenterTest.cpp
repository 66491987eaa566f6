/*
 * Checks how a tree row is drawn and which menu it gets, with plain values and no widget or model.
 * One table feeds row inputs to look() and compares the result field by field; the menu tests
 * reduce menu() to a list of titles and compare order and separators. The cases share no state, so
 * a new one can be added anywhere in a table.
 */
#include "ViewModels/Tree/FileRowPresenter.h"

#include <gtest/gtest.h>

using namespace FileRowPresenter;

namespace {
// A file carries no child list at all (nullopt), whereas folder() carries an empty one. The caller
// passes the modified flag separately, so it must agree with the status.
FileItem file(const QString &path, std::optional<FileStatus> status, bool modified)
{
    return FileItem{path, false, modified, status, HiddenFromStatus::no, std::nullopt};
}
FileItem folder(const QString &path)
{
    return FileItem{path, true, false, std::nullopt, HiddenFromStatus::no, QList<FileItem>{}};
}
// Separators become "---", so a test also fails when a menu groups its entries differently.
QStringList titles(const QList<MenuEntry> &m)
{
    QStringList out;
    for (const auto &e : m)
        out << (e.separator ? QString("---") : e.title);
    return out;
}
} // namespace

TEST(FileRowPresenter, LookPerStatusModeAndHover)
{
    using C = ColorRole;
    const struct {
        const char *name;
        // The flags after the item are positional: the second is the changes-only view and the
        // third is hovering. A case that leaves them out gets the defaults.
        RowInput in;
        bool checkbox, quickAdd, dot;
        // The dot colour is compared even where no dot is shown, so the clean file still expects
        // modifiedFile.
        C icon, text, dotColor;
    } cases[] = {
        {"clean file", {file("/r/a.c", std::nullopt, false)}, false, false, false, C::iconTable, C::secondary, C::modifiedFile},
        {"untracked, whole tree, not hovering", {file("/r/n.c", FileStatus::untracked, true)}, false, false, true,
         C::untrackedFile, C::untrackedFile, C::untrackedFile},
        {"untracked, whole tree, hovering", {file("/r/n.c", FileStatus::untracked, true), false, false, true}, false, true,
         true, C::untrackedFile, C::untrackedFile, C::untrackedFile},
        {"untracked, changes only", {file("/r/n.c", FileStatus::untracked, true), false, true}, true, true, true,
         C::untrackedFile, C::untrackedFile, C::untrackedFile},
        {"modified, whole tree", {file("/r/m.c", FileStatus::modified, true)}, false, false, true, C::modifiedFile,
         C::modifiedFile, C::modifiedFile},
        {"modified, changes only", {file("/r/m.c", FileStatus::modified, true), false, true}, true, false, true,
         C::modifiedFile, C::modifiedFile, C::modifiedFile},
        {"deleted", {file("/r/d.c", FileStatus::deleted, true)}, false, false, true, C::red, C::red, C::red},
        {"conflicted, changes only", {file("/r/c.c", FileStatus::conflicted, true), false, true}, true, false, true, C::red,
         C::red, C::red},
        {"added", {file("/r/a.c", FileStatus::added, true)}, false, false, true, C::addedFile, C::addedFile, C::addedFile},
        {"renamed and modified", {file("/r/r.c", FileStatus::renamed, true)}, false, false, true, C::iconTable, C::primary,
         C::modifiedFile},
        {"an untracked folder of the whole tree never gets the quick button",
         {FileItem{"/r/new", true, true, FileStatus::untracked, HiddenFromStatus::no, QList<FileItem>{file("/r/new/a.c", FileStatus::untracked, true)}},
          false, true, true},
         false, false, true, C::untrackedFile, C::untrackedFile, C::untrackedFile},
        {"the one entry git gives a new folder is ticked and added like a file",
         {FileItem{"/r/new", true, true, FileStatus::untracked, HiddenFromStatus::no, QList<FileItem>{}}, false, true, true}, true, true, true,
         C::untrackedFile, C::untrackedFile, C::untrackedFile},
        {"modified folder", {FileItem{"/r/src", true, true, std::nullopt, HiddenFromStatus::no, QList<FileItem>{}}}, false, false, true,
         C::secondary, C::primary, C::modifiedFile},
    };
    for (const auto &c : cases) {
        const Look l = look(c.in);
        // The case name is printed on failure, since all cases share these lines.
        EXPECT_EQ(l.showCheckbox, c.checkbox) << c.name;
        EXPECT_EQ(l.showQuickAdd, c.quickAdd) << c.name;
        EXPECT_EQ(l.showStatusDot, c.dot) << c.name;
        EXPECT_EQ(l.iconColor, c.icon) << c.name;
        EXPECT_EQ(l.nameColor, c.text) << c.name;
        EXPECT_EQ(l.dotColor, c.dotColor) << c.name;
    }
    // The table does not read highlighted and checkboxOn, so one row with its flags set covers
    // them.
    RowInput selected{file("/r/m.c", FileStatus::modified, true), true, true, false, true};
    EXPECT_TRUE(look(selected).highlighted);
    EXPECT_TRUE(look(selected).checkboxOn);
}

TEST(FileRowPresenter, FileMenus)
{
    // The second argument is the spec folder preference; {} leaves it empty.
    EXPECT_EQ(titles(menu(file("/r/a.c", std::nullopt, false), {})),
              (QStringList{"Rename...", "---", "Delete", "---", "Add to .gitignore", "---", "Show in File Manager", "Copy Path"}));
    // An untracked file gets the clean file's menu with one more group in front.
    EXPECT_EQ(titles(menu(file("/r/n.c", FileStatus::untracked, true), {})),
              (QStringList{"Add to Git", "---", "Rename...", "---", "Delete", "---", "Add to .gitignore", "---",
                           "Show in File Manager", "Copy Path"}));
    EXPECT_TRUE(titles(menu(file("/r/m.c", FileStatus::modified, true), {})).contains("Revert Changes"));

    // The file must sit directly in a folder named specs, at any depth, and end in lower-case .md.
    // A number may precede user-spec, so 2-user-spec-login.md passes while x-user-spec-login.md
    // does not.
    const struct {
        QString path;
        bool reveal;
    } specs[] = {
        {"/r/specs/user-spec-login.md", true},
        {"/r/spec/user-spec-login.md", false},
        {"/r/specs/user-spec-login.MD", false},
        {"/r/specs/2-user-spec-login.md", true},   // the writer's own names
        {"/r/specs/2-claude-plan-login.md", false},
        {"/r/specs/x-user-spec-login.md", false},
        {"/r/docs/specs/user-spec-x.md", true},
    };
    for (const auto &s : specs)
        EXPECT_EQ(titles(menu(file(s.path, std::nullopt, false), {})).contains("Reveal Plan"), s.reveal) << s.path.toStdString();
}

TEST(FileRowPresenter, FolderMenusOfferNewSpecOnlyInTheSpecFolder)
{
    // With an empty preference the name specs matches in any letter case, so /r/Specs qualifies. A
    // preference replaces that default: with docs set, /r/specs gets the plain entry and /r/a/DOCS
    // the spec one.
    const struct {
        QString folder, preference;
        QString first;
    } cases[] = {
        {"/r/Specs", "", "New Spec..."},
        {"/r/specs", "docs", "New File..."},
        {"/r/a/DOCS", "docs", "New Spec..."},
        {"/r/src", "", "New File..."},
    };
    for (const auto &c : cases) {
        const QStringList t = titles(menu(folder(c.folder), c.preference));
        EXPECT_EQ(t.first(), c.first) << c.folder.toStdString();
        // Apart from the first entry, the folder menu is the same in each case.
        EXPECT_EQ(t, (QStringList{c.first, "New Folder...", "---", "Refresh Folder", "Add to .gitignore", "---",
                                  "Show in File Manager", "Copy Path"}));
    }
}
