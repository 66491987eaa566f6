/*
 * Checks that a FileItem splits a path into name and folder, puts it together again unchanged, and
 * answers questions about that path correctly. The first test builds items from a path alone; the
 * second mixes them with items built from a shared ItemFolder and compares, hashes and collects
 * both kinds.
 */
#include "Models/FileItem.h"

#include "Platform/FileName.h"

#include <QSet>
#include <gtest/gtest.h>

// An item keeps its name and its folder; every path it is asked for is the one it was given,
// and identity stays the path's, however the item was made.
TEST(FileItemPath, GivesBackThePathItWasMadeOfAndTellsWhatLiesInIt)
{
    // An entry of the root has an empty folder, while a bare name has a null one; that difference
    // is what keeps "/top" and "top" apart. The last name holds the lone byte E9, which is not
    // valid UTF-8, so it goes through FileName::decode.
    const struct {
        QString url;
        QString name;
        QString folder;
    } cases[] = {
        {"/repo/src/main.cpp", "main.cpp", "/repo/src"},
        {"/top", "top", ""},
        {"bare", "bare", QString()},
        {"/repo/" + FileName::decode(QByteArray("caf\xe9")), FileName::decode(QByteArray("caf\xe9")), "/repo"},
    };
    for (const auto &c : cases) {
        const FileItem item(c.url);
        EXPECT_EQ(item.url(), c.url);
        EXPECT_EQ(item.name(), c.name) << c.url.toStdString();
        EXPECT_EQ(item.folderPath(), c.folder) << c.url.toStdString();
        // QString treats null and empty as equal, so the comparison above can't tell them apart
        // and nullness is checked separately.
        EXPECT_EQ(item.folderPath().isNull(), c.folder.isNull()) << c.url.toStdString();
        EXPECT_TRUE(item.hasUrl(c.url)) << c.url.toStdString();
        // The near misses are one character too long, one too short, and the same length with
        // another first character.
        EXPECT_FALSE(item.hasUrl(c.url + "x")) << c.url.toStdString();
        EXPECT_FALSE(item.hasUrl(c.url.chopped(1))) << c.url.toStdString();
        EXPECT_FALSE(item.hasUrl("x" + c.url.sliced(1))) << c.url.toStdString();
        // Only what lies below the path counts: not the path itself, nor "/topx/inner" for "/top",
        // which merely shares its beginning.
        EXPECT_TRUE(item.holds(c.url + "/inner")) << c.url.toStdString();
        EXPECT_FALSE(item.holds(c.url)) << c.url.toStdString();
        EXPECT_FALSE(item.holds(c.url + "x/inner")) << c.url.toStdString();
    }
}

TEST(FileItemPath, IsTheSameItemByPathWhicheverWayItWasMade)
{
    const ItemFolderRef src(new ItemFolder("/repo/src"));
    const FileItem listed(src, "main.cpp", false);
    const FileItem sibling(src, "util.cpp", false);
    FileItem named("/repo/src/main.cpp");
    named.isModified = true; // the marks are no part of identity

    EXPECT_EQ(listed, named);
    // Equal items must hash alike under the same seed, or the QSet below would keep both.
    EXPECT_EQ(qHash(listed, 7), qHash(named, 7));
    EXPECT_FALSE(listed == sibling);
    EXPECT_FALSE(listed == FileItem("/repo/lib/main.cpp")) << "the same name in another folder";
    EXPECT_FALSE(FileItem("/x") == FileItem("x")) << "an entry of / is not a bare name";
    // Three items go in and two remain, because listed and named have the same path.
    EXPECT_EQ(QSet<FileItem>({listed, sibling, named}).size(), 2);

    named.setUrl("/repo/lib/other.h");
    EXPECT_EQ(named.url(), "/repo/lib/other.h");
    EXPECT_EQ(listed.url(), "/repo/src/main.cpp") << "a new path leaves the folder it shared as it was";
}
