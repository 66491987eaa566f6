#include "Pipeline/FileTreeBuilder.h"
#include "support/FileItemNames.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stop_token>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void touch(const QString &path)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

const FileItem *find(const QList<FileItem> &items, const QString &relPath)
{
    const QStringList parts = relPath.split(QLatin1Char('/'));
    const QList<FileItem> *level = &items;
    const FileItem *found = nullptr;
    for (const QString &part : parts) {
        found = nullptr;
        for (const FileItem &item : *level) {
            if (item.name() == part)
                found = &item;
        }
        if (!found)
            return nullptr;
        if (found->children)
            level = &*found->children;
    }
    return found;
}

class FileTreeBuilderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString at(const QString &rel) const { return dir.path() + QLatin1Char('/') + rel; }
};

TEST_F(FileTreeBuilderTest, OrdersFoldersFirstThenNamesCaseInsensitivelyWithoutNumericOrder)
{
    for (const char *name : {"file2", "file10", "b.txt", "A.txt", "zeta/x", "Beta/x", "alpha/x"})
        touch(at(QString::fromUtf8(name)));

    const auto result = FileTreeBuilder::buildTree(root(), {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(itemNames(result.items), (QStringList{"alpha", "Beta", "zeta", "A.txt", "b.txt", "file10", "file2"}));
    EXPECT_TRUE(result.items[0].isDirectory);
    ASSERT_TRUE(result.items[0].children.has_value());
    EXPECT_EQ(result.items[0].url(), at("alpha"));
    EXPECT_FALSE(result.items[3].children.has_value()) << "a file has no children list";
}

TEST_F(FileTreeBuilderTest, SkipsHiddenEntriesAndGivesEmptyListsForEmptyFolders)
{
    for (const char *name : {".gitignore", ".github/workflow.yml", ".DS_Store", ".git/HEAD", "src/.hidden"})
        touch(at(QString::fromUtf8(name)));
    QDir().mkpath(at("empty"));

    const auto result = FileTreeBuilder::buildTree(root(), {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(itemNames(result.items), (QStringList{"empty", "src"}));
    ASSERT_TRUE(result.items[0].children.has_value());
    EXPECT_TRUE(result.items[0].children->isEmpty());
    EXPECT_TRUE(result.items[1].children->isEmpty());
}

// "Show hidden files" lists them, with their changes marked, at every depth; git's own folder
// (and a submodule's .git file) stays out all the same.
TEST_F(FileTreeBuilderTest, ListsHiddenEntriesWhenAskedButNeverGitsOwnFolder)
{
    for (const char *name : {".gitignore", ".github/workflow.yml", ".git/HEAD", "src/.hidden", "sub/.git", "sub/a"})
        touch(at(QString::fromUtf8(name)));

    const auto result = FileTreeBuilder::buildTree(
        root(), {{".gitignore", FileStatus::modified}, {".github/workflow.yml", FileStatus::untracked}}, true);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(itemNames(result.items), (QStringList{".github", "src", "sub", ".gitignore"}));
    EXPECT_EQ(itemNames(*find(result.items, "src")->children), QStringList{".hidden"});
    EXPECT_EQ(itemNames(*find(result.items, "sub")->children), QStringList{"a"});
    EXPECT_TRUE(find(result.items, ".gitignore")->isModified);
    EXPECT_TRUE(find(result.items, ".github")->isModified) << "a folder holding an untracked file is marked";
}

// Every folder above a change is marked, whatever the change, and a folder git names whole as
// new is untracked with all it holds: the tree shows what the summary counts.
TEST_F(FileTreeBuilderTest, MarksChangedFilesEveryFolderAboveAChangeAndAllOfANewFolder)
{
    for (const char *name : {"a/b/c/deep.txt", "u/v/new.txt", "added/x.txt", "r.txt", "root.txt", "plain/p.txt",
                             "olddocs/keep.txt", "newdir/b/c/d/deep.txt", "manual/page.1", "clean/c.txt"})
        touch(at(QString::fromUtf8(name)));
    const FileTreeBuilder::StatusMap status{
        {"a/b/c/deep.txt", FileStatus::modified}, {"u/v/new.txt", FileStatus::untracked},
        {"added/x.txt", FileStatus::added},        {"r.txt", FileStatus::renamed},
        {"gone.txt", FileStatus::deleted},          {"plain", FileStatus::modified},
        {"olddocs/gone.txt", FileStatus::deleted},  {"newdir/", FileStatus::untracked},
        {"manual/page.1", FileStatus::renamed},     {"man/page.1", FileStatus::deleted},
    };
    struct Case {
        const char *path;
        bool modified;
        std::optional<FileStatus> status;
    };
    const Case cases[] = {
        {"a", true, std::nullopt},
        {"a/b/c", true, std::nullopt},
        {"a/b/c/deep.txt", true, FileStatus::modified},
        {"u", true, std::nullopt},
        {"u/v", true, std::nullopt},
        {"u/v/new.txt", false, FileStatus::untracked},
        {"added/x.txt", true, FileStatus::added},
        {"added", true, std::nullopt},
        {"r.txt", true, FileStatus::renamed},
        {"root.txt", false, std::nullopt},
        {"plain", true, FileStatus::modified},
        {"olddocs", true, std::nullopt},                  // above a deleted file, which has no row
        {"olddocs/keep.txt", false, std::nullopt},
        {"newdir", true, FileStatus::untracked},
        {"newdir/b/c/d", true, FileStatus::untracked},
        {"newdir/b/c/d/deep.txt", false, FileStatus::untracked},
        {"manual", true, std::nullopt},                   // a folder renamed with git mv
        {"manual/page.1", true, FileStatus::renamed},
        {"clean", false, std::nullopt},
    };
    // A whole build, and a refresh that took most of the tree from the one before, agree.
    const auto whole = FileTreeBuilder::buildTree(root(), status);
    ASSERT_TRUE(whole.ok());
    const auto patched = FileTreeBuilder::patchTree(FileTreeBuilder::buildTree(root(), status), root(), {"newdir", "a/b/c"},
                                                    status);
    ASSERT_TRUE(patched.has_value());
    for (const auto *result : {&whole, &*patched}) {
        for (const Case &c : cases) {
            const FileItem *item = find(result->items, QString::fromUtf8(c.path));
            ASSERT_NE(item, nullptr) << c.path;
            EXPECT_EQ(item->isModified, c.modified) << c.path;
            EXPECT_EQ(item->fileStatus, c.status) << c.path;
        }
        EXPECT_EQ(find(result->items, "gone.txt"), nullptr);
    }
}

// A tree of a million files holds each folder's path once: its items keep their names and
// share it. A folder with many changes marks each of them on its own item.
TEST_F(FileTreeBuilderTest, TheItemsOfAFolderShareItsPathAndEachOfManyChangesMarksItsOwnItem)
{
    FileTreeBuilder::StatusMap status;
    for (int i = 0; i < 12; ++i) {
        const QString rel = QStringLiteral("many/f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        touch(at(rel));
        if (i % 4 != 3)
            status.insert(rel, i % 4 == 2 ? FileStatus::untracked : FileStatus::modified);
    }
    touch(at("many/sub/inner.txt"));

    const auto result = FileTreeBuilder::buildTree(root(), status);
    ASSERT_TRUE(result.ok());
    const FileItem *many = find(result.items, "many");
    ASSERT_NE(many, nullptr);
    ASSERT_TRUE(many->children.has_value());
    const QList<FileItem> &children = *many->children;
    ASSERT_EQ(children.size(), 13);
    for (const FileItem &child : children) {
        EXPECT_EQ(child.folder().data(), children.front().folder().data()) << child.name().toStdString();
        EXPECT_EQ(child.url(), at("many/" + child.name()));
        const auto expected = status.constFind("many/" + child.name());
        EXPECT_EQ(child.fileStatus, expected == status.constEnd() ? std::nullopt : std::optional(*expected))
            << child.name().toStdString();
    }
    EXPECT_EQ(children.front().folderPath(), many->url());
    EXPECT_TRUE(many->isModified);
}

// A folder listed again for one path of the scope holds what was written since the tree before
// was built; its status was read before those entries were there, so the patch names them.
TEST_F(FileTreeBuilderTest, APatchNamesTheNewEntriesNoPathOfItsScopeNamed)
{
    touch(at("src/a.c"));
    touch(at("src/b.c"));
    touch(at("docs/x.md"));
    const auto before = FileTreeBuilder::buildTree(root(), {});
    touch(at("src/named.txt")); // in the scope
    touch(at("src/new.txt")); // beside it
    touch(at("src/newdir/f.txt")); // a new folder beside it: named as the folder
    ASSERT_TRUE(QFile::remove(at("src/b.c")));
    touch(at("src/b.c/inner.txt")); // a file become a folder
    touch(at("docs/late.md")); // in a folder not listed again
    QStringList unasked;
    const auto patched =
        FileTreeBuilder::patchTree(before, root(), {"src/a.c", "src/named.txt"}, {}, false, {}, &unasked);
    ASSERT_TRUE(patched.has_value());
    unasked.sort();
    EXPECT_EQ(unasked, (QStringList{"src/b.c", "src/new.txt", "src/newdir"}));
    EXPECT_NE(find(patched->items, "src/new.txt"), nullptr);
}

TEST_F(FileTreeBuilderTest, FindsUntrackedFilesAtAnyDepth)
{
    touch(at("src/b.txt"));
    touch(at("a.txt"));
    touch(at("u/v/w.txt"));
    const auto tracked = FileTreeBuilder::buildTree(root(), {{"src/b.txt", FileStatus::modified}});
    EXPECT_FALSE(FileTreeBuilder::containsUnversionedFiles(tracked.items));
    const auto result = FileTreeBuilder::buildTree(root(), {{"u/v/w.txt", FileStatus::untracked}});
    EXPECT_TRUE(FileTreeBuilder::containsUnversionedFiles(result.items));
    EXPECT_FALSE(FileTreeBuilder::containsUnversionedFiles({}));
}

TEST_F(FileTreeBuilderTest, SymlinkLoopEndsAndLinkIsListedAsFile)
{
    touch(at("a/file.txt"));
    ASSERT_EQ(::symlink("..", QFile::encodeName(at("a/loop")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(root()).constData(), QFile::encodeName(at("self")).constData()), 0);

    const auto result = FileTreeBuilder::buildTree(root(), {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(itemNames(result.items), (QStringList{"a", "self"}));
    const FileItem *loop = find(result.items, "a/loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_FALSE(loop->isDirectory);
    EXPECT_FALSE(loop->children.has_value());
}

// Makes a folder below `parent` that the walk cannot list. Permissions do not stop root,
// so as root the folder lies beyond the longest path the system accepts instead.
QString makeUnreadableFolder(const QString &parent)
{
    if (::geteuid() != 0) {
        const QString path = parent + "/locked";
        QDir().mkpath(path + "/inner");
        ::chmod(QFile::encodeName(path).constData(), 0);
        return path;
    }
    QDir().mkpath(parent);
    int fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
    const QByteArray segment(200, 'd');
    QString path = parent;
    while (path.size() <= PATH_MAX) {
        ::mkdirat(fd, segment.constData(), 0755);
        const int next = ::openat(fd, segment.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += QLatin1Char('/') + QString::fromLatin1(segment);
    }
    ::mkdirat(fd, "inner", 0755);
    ::close(fd);
    return path;
}

TEST_F(FileTreeBuilderTest, UnreadableSubfolderIsShownEmptyAndReported)
{
    touch(at("ok/file.txt"));
    const QString unreadable = makeUnreadableFolder(at("bad"));

    const auto result = FileTreeBuilder::buildTree(root(), {});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.unreadableFolders, QStringList{unreadable});
    EXPECT_NE(find(result.items, "ok/file.txt"), nullptr);

    ::chmod(QFile::encodeName(unreadable).constData(), 0755);
    QProcess::execute("rm", {"-rf", "--", at("bad")});
}

TEST_F(FileTreeBuilderTest, MissingFolderGivesEmptyTreeAndUnlistableRootFails)
{
    const auto missing = FileTreeBuilder::buildTree(at("nope"), {});
    EXPECT_TRUE(missing.ok());
    EXPECT_TRUE(missing.items.isEmpty());

    touch(at("plain-file"));
    const auto notFolder = FileTreeBuilder::buildTree(at("plain-file"), {});
    EXPECT_FALSE(notFolder.ok());
    EXPECT_TRUE(notFolder.error.contains(at("plain-file")));
}

// A walk nobody will use (its load failed or was replaced) lists no folder once told to stop, so
// a million folders do not keep the failure waiting.
TEST_F(FileTreeBuilderTest, AStoppedWalkListsNoFurtherFolder)
{
    touch(at("top/deeper/file.txt"));
    touch(at("other/file.txt"));
    std::stop_source stop;
    stop.request_stop();
    const auto stopped = FileTreeBuilder::assembleTree(FileTreeBuilder::listTree(root(), false, {}, stop.get_token()), {});
    ASSERT_TRUE(stopped.ok());
    // What the first look at the root read is all there is: no folder below it was opened.
    EXPECT_EQ(itemNames(stopped.items), (QStringList{"other", "top"}));
    for (const FileItem &folder : stopped.items)
        EXPECT_TRUE(!folder.children || folder.children->isEmpty()) << folder.name().toStdString();

    const auto whole = FileTreeBuilder::assembleTree(FileTreeBuilder::listTree(root()), {});
    ASSERT_NE(find(whole.items, "top/deeper/file.txt"), nullptr);
}

TEST(FileTreeNameOrderTest, CaseVariantsCompareEqual)
{
    EXPECT_EQ(FileTreeBuilder::compareNames("README.md", "readme.md"), 0);
    EXPECT_LT(FileTreeBuilder::compareNames("file10", "file2"), 0);
    EXPECT_LT(FileTreeBuilder::compareNames("apple", "Banana"), 0);
}

} // namespace
