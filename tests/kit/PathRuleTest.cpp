#include <Platform/PathRule.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

using PathRule::Links;
using PathRule::Target;

namespace {

// Every layout a stranger's repository can take, side by side in one folder: an ordinary
// repository with links inside, out and into its git folder; a repository whose ".git" file
// points into its own tree; a worktree of a bare repository that lies inside it; a submodule.
struct Layouts {
    QTemporaryDir dir;
    QString top = PathRule::realLocation(dir.path());

    QString at(const char *relative) const { return top + QLatin1Char('/') + QString::fromUtf8(relative); }
    void link(const char *target, const char *name) const { QFile::link(QString::fromUtf8(target), at(name)); }

    Layouts()
    {
        TestFiles::write(at("outside/secret.txt"), "secret\n");
        TestFiles::write(at("repo/.git/config"), "[core]\n");
        QDir().mkpath(at("repo/.git/hooks"));
        QDir().mkpath(at("repo/.Git/hooks"));
        TestFiles::write(at("repo/src/a.txt"), "a\n");
        link("../outside", "repo/out");
        link("src", "repo/in");
        link(".git", "repo/notes");
        link(".Git/hooks", "repo/caps");
        link("src/a.txt", "repo/alias.txt");
        link("../outside/missing", "repo/dangling");

        TestFiles::write(at("pointed/.git"), "gitdir: store/own\n");
        TestFiles::write(at("pointed/store/own/HEAD"), "ref: refs/heads/main\n");
        TestFiles::write(at("pointed/store/own/commondir"), "../common\n");
        TestFiles::write(at("pointed/store/common/config"), "[core]\n");
        QDir().mkpath(at("pointed/store/common/objects"));
        QDir().mkpath(at("pointed/store/common/refs"));
        link("store", "pointed/shelf");
        link("store/own", "pointed/peek");

        TestFiles::write(at("wt/.git"), "gitdir: bare.git/worktrees/wt\n");
        TestFiles::write(at("wt/bare.git/worktrees/wt/HEAD"), "ref: refs/heads/topic\n");
        TestFiles::write(at("wt/bare.git/worktrees/wt/commondir"), "../..\n");
        TestFiles::write(at("wt/bare.git/config"), "[core]\n\tbare = true\n");
        QDir().mkpath(at("wt/bare.git/objects"));
        QDir().mkpath(at("wt/bare.git/refs"));

        TestFiles::write(at("super/.git/modules/sub/config"), "[core]\n");
        TestFiles::write(at("super/sub/.git"), "gitdir: ../.git/modules/sub\n");
        link("../.git/modules/sub", "super/sub/mod");
    }
};

} // namespace

// Each row: a root, a path as a reply or a setting spells it, what it must be, and where it lands
// (relative to the layouts' folder) or the reason the user is shown.
TEST(PathRule, ResolvesEveryLayoutInsideItsRootOrSaysWhyNot)
{
    const Layouts l;
    const QString accepted;
    struct Row {
        const char *root;
        QString path;
        Target target;
        QString refusal;
        const char *landsAt;
    };
    const QString outOfRepository = QStringLiteral("the path leads out of the repository");
    const QString intoGitDir = QStringLiteral("the path leads into the repository's git directory");
    const Row rows[] = {
        // Plain files and folders inside, existing or not.
        {"repo", QStringLiteral("src/a.txt"), Target::file, accepted, "repo/src/a.txt"},
        {"repo", QStringLiteral("./src//b.txt"), Target::file, accepted, "repo/src/b.txt"},
        {"repo", QStringLiteral("new/deeper/c.txt"), Target::file, accepted, "repo/new/deeper/c.txt"},
        {"repo", QStringLiteral("new/deeper"), Target::folder, accepted, "repo/new/deeper"},
        {"repo", QStringLiteral("in/b.txt"), Target::file, accepted, "repo/src/b.txt"},
        {"repo", QStringLiteral("src"), Target::file, QStringLiteral("the path names a folder"), nullptr},
        {"repo", QStringLiteral("src/a.txt/x"), Target::file, QStringLiteral("a part of the path is not a folder"), nullptr},
        {"repo", QStringLiteral("src/a.txt"), Target::folder, QStringLiteral("a part of the path is not a folder"), nullptr},
        // The root itself.
        {"repo", QString(), Target::file, QStringLiteral("the path is empty"), nullptr},
        {"repo", QStringLiteral("."), Target::file, QStringLiteral("the path names no file"), nullptr},
        {"repo", QString(), Target::folder, accepted, "repo"},
        {"repo", QStringLiteral("./"), Target::folder, accepted, "repo"},
        {"missing", QStringLiteral("a.txt"), Target::file, QStringLiteral("the repository folder does not exist"), nullptr},
        // Spellings that climb out or start elsewhere.
        {"repo", QStringLiteral("../outside/secret.txt"), Target::file, outOfRepository, nullptr},
        {"repo", QStringLiteral("src/../../outside/secret.txt"), Target::file, outOfRepository, nullptr},
        {"repo", QStringLiteral("/etc/passwd"), Target::file, QStringLiteral("the path is absolute"), nullptr},
        {"repo", QStringLiteral("~/.bashrc"), Target::file, QStringLiteral("the path is absolute"), nullptr},
        {"repo", QStringLiteral("src/a\tb.txt"), Target::file, QStringLiteral("the path holds a control character"), nullptr},
        // Links: out, nowhere, a file that is a link, into the git folder.
        {"repo", QStringLiteral("out/secret.txt"), Target::file,
         QStringLiteral("a symbolic link on the way: ") + outOfRepository, nullptr},
        {"repo", QStringLiteral("out/new"), Target::folder, QStringLiteral("a symbolic link on the way: ") + outOfRepository, nullptr},
        {"repo", QStringLiteral("dangling/x.txt"), Target::file, QStringLiteral("a symbolic link on the way leads nowhere"), nullptr},
        {"repo", QStringLiteral("alias.txt"), Target::file, QStringLiteral("the file is a symbolic link"), nullptr},
        {"repo", QStringLiteral("notes/config"), Target::file,
         QStringLiteral("a symbolic link on the way: the path leads into a .git folder"), nullptr},
        {"repo", QStringLiteral("caps/pre-commit"), Target::file,
         QStringLiteral("a symbolic link on the way: the path leads into a .git folder"), nullptr},
        // ".git" in any letter case, anywhere in the spelling.
        {"repo", QStringLiteral(".git/config"), Target::file, QStringLiteral("the path names a .git folder"), nullptr},
        {"repo", QStringLiteral(".GIT/hooks/pre-commit"), Target::file, QStringLiteral("the path names a .git folder"), nullptr},
        {"repo", QStringLiteral("src/.Git"), Target::folder, QStringLiteral("the path names a .git folder"), nullptr},
        // A "gitdir:" file pointing elsewhere in the tree, and the common directory it names.
        {"pointed", QStringLiteral("store/own/HEAD"), Target::file, intoGitDir, nullptr},
        {"pointed", QStringLiteral("store/own/hooks/pre-commit"), Target::file, intoGitDir, nullptr},
        {"pointed", QStringLiteral("store/common/config"), Target::file, intoGitDir, nullptr},
        {"pointed", QStringLiteral("shelf/own"), Target::folder, intoGitDir, nullptr},
        {"pointed", QStringLiteral("peek/HEAD"), Target::file, QStringLiteral("a symbolic link on the way: ") + intoGitDir,
         nullptr},
        {"pointed", QStringLiteral("shelf/readme.md"), Target::file, accepted, "pointed/store/readme.md"},
        // A worktree of a bare repository that lies inside it: its own and the common directory.
        {"wt", QStringLiteral("bare.git/worktrees/wt/HEAD"), Target::file, intoGitDir, nullptr},
        {"wt", QStringLiteral("bare.git/config"), Target::file, intoGitDir, nullptr},
        {"wt", QStringLiteral("src/main.c"), Target::file, accepted, "wt/src/main.c"},
        // A submodule: its ".git" file, and its git directory in the superproject's.
        {"super/sub", QStringLiteral(".git"), Target::file, QStringLiteral("the path names a .git folder"), nullptr},
        {"super/sub", QStringLiteral("mod/config"), Target::file,
         QStringLiteral("a symbolic link on the way: ") + outOfRepository, nullptr},
        {"super/sub", QStringLiteral("../.git/modules/sub/config"), Target::file, outOfRepository, nullptr},
        {"super", QStringLiteral("sub/readme.md"), Target::file, accepted, "super/sub/readme.md"},
        {"super", QStringLiteral("sub/.git"), Target::file, QStringLiteral("the path names a .git folder"), nullptr},
    };
    for (const Row &row : rows) {
        const PathRule::Resolution r = PathRule::resolveInside(l.at(row.root), row.path, row.target);
        const std::string where = std::string(row.root) + " : " + row.path.toStdString();
        EXPECT_EQ(r.refusal, row.refusal) << where;
        EXPECT_EQ(r.absolutePath, row.landsAt ? l.at(row.landsAt) : QString()) << where;
    }
}

// A real location given earlier holds only while no part of it has become a link.
TEST(PathRule, RecheckRefusesALocationThatNowLeadsThroughALink)
{
    const Layouts l;
    const auto recheck = [&](const char *path) { return PathRule::recheckInside(l.at("repo"), l.at(path)).refusal; };
    EXPECT_EQ(recheck("repo/src/a.txt"), QString());
    EXPECT_EQ(recheck("repo/src/not-yet/b.txt"), QString());
    EXPECT_EQ(recheck("repo/in/b.txt"), QStringLiteral("a folder on the way is now a symbolic link"));
    EXPECT_EQ(recheck("repo/alias.txt"), QStringLiteral("the path is now a symbolic link"));
    EXPECT_EQ(recheck("outside/secret.txt"), QStringLiteral("the path leads out of the repository"));
    EXPECT_EQ(recheck("repo/.git/config"), QStringLiteral("the path names a .git folder"));
}

// The looser question a settings value asks of a folder: does it, links followed, stay inside?
// A path that does not exist yet is judged by its nearest existing parent.
TEST(PathRule, StaysInsideJudgesTheNearestExistingParentByWhereItLeads)
{
    const Layouts l;
    const struct {
        const char *path;
        bool inside;
    } rows[] = {
        {"repo", true},
        {"repo/src/a.txt", true},
        {"repo/specs/not/yet", true},
        {"repo/in/new", true},
        {"repo/out", false},
        {"repo/out/specs", false},
        {"repo/dangling", false},
        {"repo/dangling/specs", false},
        {"repo/../outside", false},
        {"outside/secret.txt", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PathRule::staysInside(l.at("repo"), l.at(row.path)), row.inside) << row.path;
    EXPECT_FALSE(PathRule::staysInside(l.at("missing"), l.at("missing/specs")));
}

TEST(PathRule, InsideMeansTheFolderOrBelowItNeverANameThatOnlyStartsAlike)
{
    EXPECT_TRUE(PathRule::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b")));
    EXPECT_TRUE(PathRule::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/b/c")));
    EXPECT_FALSE(PathRule::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/bc")));
    EXPECT_FALSE(PathRule::isInside(QStringLiteral("/a/b"), QStringLiteral("/a")));
    EXPECT_TRUE(PathRule::isInside(QStringLiteral("/"), QStringLiteral("/proc/self")));
    for (const char *name : {".git", ".GIT", ".Git", ".gIt"})
        EXPECT_TRUE(PathRule::isGitName(QString::fromLatin1(name))) << name;
    for (const char *name : {"git", ".git2", "x.git", ".gitignore"})
        EXPECT_FALSE(PathRule::isGitName(QString::fromLatin1(name))) << name;
}
