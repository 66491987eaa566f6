#include "Git/DiffLoader.h"
#include "ViewModels/Diff/DiffViewModel.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

#include <sys/stat.h>

namespace {

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

DiffLoader::GetDiff returning(FileDiff diff, int *calls = nullptr)
{
    return [diff, calls](const QString &) {
        if (calls)
            ++*calls;
        return diff;
    };
}

} // namespace

TEST(DiffLoader, ParsesTheDiffOfAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.txt", "one\ntwo\n");
    QString askedFor;
    const DiffLoadResult result = DiffLoader::load(path, [&](const QString &p) {
        askedFor = p;
        return FileDiff{QStringLiteral("@@ -1 +1 @@\n-uno\n+one\n"), false, {}};
    });
    EXPECT_EQ(askedFor, path);
    EXPECT_EQ(result.newContent, "one\ntwo\n");
    EXPECT_EQ(result.gitDiffContent, "@@ -1 +1 @@\n-uno\n+one\n");
    ASSERT_TRUE(result.processedDiff);
    EXPECT_EQ(result.processedDiff->unifiedLines.size(), 3);
    EXPECT_FALSE(result.errorMessage);
    EXPECT_EQ(result.notice, "");
}

TEST(DiffLoader, ShowsGitsErrorInsteadOfTheFileAsUnchanged)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.txt", "text\n");
    DiffLoadResult previous;
    previous.gitDiffContent = QStringLiteral("@@ -1 +1 @@\n-x\n+y\n");
    const DiffLoadResult result = DiffLoader::load(
        path, [](const QString &) -> GitOutcome<FileDiff> { return GitFailure{"fatal: bad revision", {}}; }, previous);
    EXPECT_EQ(result.errorMessage, "fatal: bad revision");
    EXPECT_FALSE(result.processedDiff);
    EXPECT_EQ(result.gitDiffContent, previous.gitDiffContent);
}

TEST(DiffLoader, DeletedFilesAndSubmodulesStillShowTheirChanges)
{
    QTemporaryDir dir;
    int calls = 0;
    EXPECT_FALSE(DiffLoader::load(writeFile(dir, "a.txt", "text\n"), {}).processedDiff); // no repository

    const DiffLoadResult deleted = DiffLoader::load(
        dir.filePath("deleted.txt"), returning({QStringLiteral("@@ -1 +0,0 @@\n-bye\n"), false, {}}, &calls));
    ASSERT_TRUE(deleted.processedDiff);
    EXPECT_EQ(deleted.newContent, "");
    EXPECT_EQ(deleted.processedDiff->oldLines.size(), 2); // the separator and the removed line

    const DiffLoadResult submodule = DiffLoader::load(
        dir.path(), returning({QStringLiteral("@@ -1 +1 @@\n-Subproject commit 1\n+Subproject commit 2\n"), false, {}},
                              &calls));
    ASSERT_TRUE(submodule.processedDiff);
    EXPECT_EQ(submodule.processedDiff->unifiedLines.size(), 3);
    EXPECT_EQ(calls, 2);

    // Gone and unknown to git: nothing to draw.
    EXPECT_FALSE(DiffLoader::load(dir.filePath("never.txt"), returning({})).processedDiff);
}

TEST(DiffLoader, BinaryAndNoticesAreSaidNeverShownAsNoChanges)
{
    QTemporaryDir dir;
    const QString image = writeFile(dir, "img.png", QByteArray("\x89PNG\0\xff\n", 7));
    const DiffLoadResult binary =
        DiffLoader::load(image, returning({QStringLiteral("Binary files a/img.png and b/img.png differ\n"), true, {}}));
    EXPECT_TRUE(binary.isBinary);
    ASSERT_TRUE(binary.processedDiff);
    EXPECT_TRUE(binary.processedDiff->unifiedLines.isEmpty()); // never the bytes as "unchanged" text
    EXPECT_EQ(binary.notice, "Binary file differs; its contents are not shown.");
    EXPECT_FALSE(binary.gitDiffContent.isEmpty());

    const QString latin = writeFile(dir, "latin.txt", "caf\xe9\n");
    const DiffLoadResult withNotice = DiffLoader::load(
        latin, returning({QString::fromUtf8("@@ -0,0 +1 @@\n+caf\xc3\xa9\n"), false, {"Shown as Latin-1."}}));
    EXPECT_EQ(withNotice.newContent, QString::fromUtf8("caf\xc3\xa9\n"));
    EXPECT_EQ(withNotice.notice, "Shown as Latin-1.");
    ASSERT_TRUE(withNotice.processedDiff);

    // No lines at all but a reason: the reason is shown, not "No Changes".
    const DiffLoadResult tooLarge =
        DiffLoader::load(latin, returning({QString(), false, {"big.txt is larger than 8 MB, so its contents are not shown."}}));
    EXPECT_EQ(tooLarge.errorMessage, "big.txt is larger than 8 MB, so its contents are not shown.");
    EXPECT_FALSE(tooLarge.processedDiff);
}

TEST(DiffLoader, SpecialFilesAreNotReadAndSayWhatTheyAre)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString zero = dir.filePath("zero");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    int calls = 0;
    const DiffLoadResult result = DiffLoader::load(fifo, returning({}, &calls));
    ASSERT_TRUE(result.errorMessage);
    EXPECT_TRUE(result.errorMessage->startsWith("pipe: It is a named pipe")) << result.errorMessage->toStdString();
    EXPECT_EQ(calls, 0);
    // A link to a device is shown as git shows a link, by where it points; the device is never opened.
    const DiffLoadResult link = DiffLoader::load(zero, returning({}, &calls));
    EXPECT_FALSE(link.errorMessage);
    EXPECT_EQ(link.newContent, "/dev/zero");
}

TEST(DiffLoader, UnchangedFileIsItsWholeTextAndLatin1IsRead)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "plain.txt", QByteArray("caf\xe9\n", 5));
    const DiffLoadResult result = DiffLoader::load(path, returning({}));
    ASSERT_TRUE(result.processedDiff);
    EXPECT_EQ(result.newContent, QString::fromLatin1("caf\xe9\n"));
    EXPECT_EQ(result.processedDiff->unifiedLines.size(), 1); // whole text: its one line, ended by the line feed
    EXPECT_EQ(DiffLoader::decodeText("\xc3\xa9"), QString::fromUtf8("\xc3\xa9"));
}

TEST(DiffLoader, TheCurrentTextOfALinkIsWhereItPointsAndNothingOutsideTheTreeIsRead)
{
    QTemporaryDir tree;
    QTemporaryDir outside;
    const QString secret = writeFile(outside, "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    ASSERT_TRUE(QFile::link(secret, tree.filePath("notes.txt")));
    ASSERT_TRUE(QFile::link(outside.path(), tree.filePath("keys")));
    const FileDiff change{QStringLiteral("@@ -1 +1 @@\n-old\n+new\n"), false, {}};

    const DiffLoadResult link = DiffLoader::load(tree.filePath("notes.txt"), DiffLoader::GetDiff(returning(change).diff, tree.path()));
    EXPECT_EQ(link.newContent, secret);
    EXPECT_FALSE(link.errorMessage);
    // A folder of the tree that leads out of it: the file behind it is refused, not read.
    const DiffLoadResult through =
        DiffLoader::load(tree.filePath("keys/id_rsa"), DiffLoader::GetDiff(returning(change).diff, tree.path()));
    ASSERT_TRUE(through.errorMessage);
    EXPECT_TRUE(through.errorMessage->contains("outside")) << through.errorMessage->toStdString();
    EXPECT_FALSE(through.newContent.contains("PRIVATE KEY"));
}

// What the diff view draws for each kind of change in a real repository: the file's own lines,
// numbered as an editor numbers them; a final line feed ends the last line and starts none.
TEST(DiffLoader, EveryKindOfChangeShowsTheFilesRealLines)
{
    GitRepoFixture repo;
    repo.write("before.txt", "1\n2\n3\n4\n");
    repo.write("kept.txt", "a\nb\n");
    repo.commitAll("base");
    repo.git({"mv", "before.txt", "after.txt"});
    repo.write("new.txt", "one\ntwo\n");
    repo.write("open-ended.txt", "x\ny");
    repo.write("kept.txt", "a\nb\nc\n");
    const DiffLoader::GetDiff getDiff = DiffViewModel::repositoryDiff(sharedOpenedAt(repo.path()));
    const struct {
        const char *file;
        QStringList shown; ///< the new side's lines, in order
    } rows[] = {
        {"after.txt", {"1", "2", "3", "4"}}, // renamed, content unchanged: the whole text
        {"new.txt", {"...", "one", "two"}},   // the hunk's separator, then its lines
        {"open-ended.txt", {"...", "x", "y"}},
        {"kept.txt", {"...", "a", "b", "c"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const DiffLoadResult result = DiffLoader::load(repo.absolutePath(row.file), getDiff);
        ASSERT_TRUE(result.processedDiff) << result.errorMessage.value_or(QString()).toStdString();
        QStringList shown;
        qint64 lastNumber = 0;
        for (const DiffLine &line : result.processedDiff->newLines) {
            shown << line.content;
            lastNumber = line.lineNumber.value_or(lastNumber);
        }
        EXPECT_EQ(shown.join('|').toStdString(), row.shown.join('|').toStdString());
        EXPECT_EQ(lastNumber, row.shown.size() - (row.shown.first() == "..." ? 1 : 0));
    }
}
