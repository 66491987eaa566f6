/*
 * Checks how a map of path to git status becomes a flat, sorted list of changes, and how that list
 * is grouped into a summary. The status map is a hash with no order of its own, so the order seen
 * in the results has to come from the code under test. The summary tests run items first and feed
 * its result to summary, so they cover both steps together.
 */
#include "Pipeline/FileChangeList.h"

#include <QDateTime>
#include <QHash>

#include <gtest/gtest.h>

namespace {

FileChangeSummary summaryOf(const QHash<QString, FileStatus> &status, const QString &base, const QDateTime &now)
{
    // The time is passed in rather than read from the clock, which lets the test compare the
    // timestamp exactly.
    return FileChangeList::summary(FileChangeList::items(status, base), now);
}

} // namespace

TEST(FileChangeListTest, OneItemPerChangeInPathOrderWithItsKind)
{
    // Eight entries go in and seven come out, because the unmodified clean.txt is no change. The
    // trailing slash on scratch/ marks a folder and is gone from the resulting url.
    const QHash<QString, FileStatus> status{
        {"src/deep/b.cpp", FileStatus::modified}, {".envrc", FileStatus::added},   {"old.txt", FileStatus::deleted},
        {"scratch/", FileStatus::untracked},      {"after", FileStatus::renamed},  {"clean.txt", FileStatus::unmodified},
        {"c.txt", FileStatus::conflicted},        {"src/B.cpp", FileStatus::modified},
    };
    const QList<FileItem> items = FileChangeList::items(status, "/repo/");
    const struct {
        const char *url;
        const char *name;
        FileStatus status;
        const char *kind;
    } expected[] = {
        {"/repo/.envrc", ".envrc", FileStatus::added, "New"},
        {"/repo/after", "after", FileStatus::renamed, "Renamed"},
        {"/repo/c.txt", "c.txt", FileStatus::conflicted, "Conflicted"},
        {"/repo/old.txt", "old.txt", FileStatus::deleted, "Deleted"},
        {"/repo/scratch", "scratch", FileStatus::untracked, "Untracked"},
        {"/repo/src/B.cpp", "B.cpp", FileStatus::modified, "Modified"},
        {"/repo/src/deep/b.cpp", "b.cpp", FileStatus::modified, "Modified"},
    };
    // Stops here on a size mismatch, as the loop would otherwise index past the end of the items.
    ASSERT_EQ(items.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const FileItem &item = items.at(qsizetype(i));
        EXPECT_EQ(item.url(), expected[i].url);
        EXPECT_EQ(item.name(), expected[i].name);
        EXPECT_EQ(item.fileStatus, expected[i].status) << expected[i].url;
        // A new folder git names whole is one row, a folder with nothing to unfold.
        const bool folder = item.url() == "/repo/scratch";
        EXPECT_TRUE(item.isModified) << expected[i].url;
        EXPECT_EQ(item.isDirectory, folder) << expected[i].url;
        // A folder has a children list that is present but empty, while a file has none at all;
        // the two states are told apart.
        EXPECT_EQ(item.children.has_value(), folder) << expected[i].url;
        EXPECT_TRUE(!item.children || item.children->isEmpty()) << expected[i].url;
        EXPECT_EQ(FileChangeList::kindText(item.fileStatus), expected[i].kind);
    }
    // An item without a status gets empty text instead of a kind.
    EXPECT_EQ(FileChangeList::kindText(std::nullopt), "");
}

TEST(FileChangeSummaryTest, GroupsByKindAndSortsByCaseSensitivePath)
{
    const QHash<QString, FileStatus> status{
        {"docs/readme.md", FileStatus::modified}, {"README.md", FileStatus::modified},
        {"alpha.md", FileStatus::renamed},        {"z/Zeta.md", FileStatus::modified},
        {"n.txt", FileStatus::added},             {"u.txt", FileStatus::untracked},
        {"d.txt", FileStatus::deleted},           {"same.txt", FileStatus::unmodified},
        {"z/index.ts", FileStatus::modified},     {"a/index.ts", FileStatus::modified},
        {"c.txt", FileStatus::conflicted},
    };
    const QDateTime now(QDate(2025, 1, 2), QTime(3, 4, 5));
    const auto summary = summaryOf(status, "/repo/", now);
    // Upper-case letters sort before lower-case ones, so README.md comes before a/index.ts and
    // z/Zeta.md before z/index.ts. Whole paths are compared, so the two index.ts files stay apart,
    // each under its folder.
    EXPECT_EQ(summary.modifiedFiles, (QStringList{"/repo/README.md", "/repo/a/index.ts", "/repo/docs/readme.md",
                                                  "/repo/z/Zeta.md", "/repo/z/index.ts"}));
    EXPECT_EQ(summary.conflictedFiles, QStringList{"/repo/c.txt"});
    EXPECT_EQ(summary.renamedFiles, QStringList{"/repo/alpha.md"});
    EXPECT_EQ(summary.newFiles, QStringList{"/repo/n.txt"});
    EXPECT_EQ(summary.untrackedFiles, QStringList{"/repo/u.txt"});
    EXPECT_EQ(summary.deletedFiles, QStringList{"/repo/d.txt"});
    EXPECT_EQ(summary.timestamp, now);

    // A map holding only an unmodified file must leave all six lists empty.
    const auto empty = summaryOf({{"x", FileStatus::unmodified}}, "/repo", now);
    EXPECT_TRUE(empty.modifiedFiles.isEmpty() && empty.conflictedFiles.isEmpty() && empty.newFiles.isEmpty() && empty.untrackedFiles.isEmpty()
                && empty.deletedFiles.isEmpty() && empty.renamedFiles.isEmpty());
}

