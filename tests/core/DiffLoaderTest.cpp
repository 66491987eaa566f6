/*
 * Runs DiffLoader::load on files in a temporary directory, with a lambda standing in for git's
 * diff. The cases cover a diff that arrives, a callback that throws, a path or callback that gives
 * nothing to draw, and bytes that are not UTF-8. Each result pairs the file's text with the diff
 * text, an optional processed diff and an optional error.
 */
#include <Models/DiffLoader.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The write may still be buffered here; the QFile destructor closes the file on return, so
    // callers get a path whose bytes load can read.
    file.write(bytes);
    return path;
}

} // namespace

TEST(DiffLoader, ParsesTheDiffOfAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.txt", "one\ntwo\n");
    QString askedFor;
    const DiffLoadResult result = DiffLoader::load(path, [&](const QString &p) {
        askedFor = p;
        return QStringLiteral("@@ -1 +1 @@\n-uno\n+one\n");
    });
    EXPECT_EQ(askedFor, path);
    EXPECT_EQ(result.newContent, "one\ntwo\n");
    EXPECT_EQ(result.gitDiffContent, "@@ -1 +1 @@\n-uno\n+one\n");
    ASSERT_TRUE(result.processedDiff);
    EXPECT_EQ(result.processedDiff->unifiedLines.size(), 3);
    EXPECT_FALSE(result.errorMessage);
}

TEST(DiffLoader, ShowsGitsErrorInsteadOfTheFileAsUnchanged)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.txt", "text\n");
    DiffLoadResult previous;
    previous.gitDiffContent = QStringLiteral("@@ -1 +1 @@\n-x\n+y\n");
    const DiffLoadResult result = DiffLoader::load(
        path, [](const QString &) -> QString { throw std::runtime_error("fatal: bad revision"); }, previous);
    // The exception does not leave load: its what() text becomes errorMessage, while the diff text
    // of the result passed as third argument is carried over.
    EXPECT_EQ(result.errorMessage, "fatal: bad revision");
    EXPECT_FALSE(result.processedDiff);
    EXPECT_EQ(result.gitDiffContent, previous.gitDiffContent);
}

TEST(DiffLoader, NothingToDrawWithoutRepositoryOrFile)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.txt", "text\n");
    int calls = 0;
    // The counter shows that a missing file and a folder are turned away before the callback is
    // asked.
    const DiffLoader::GetDiff counting = [&](const QString &) { ++calls; return QString(); };
    EXPECT_FALSE(DiffLoader::load(path, {}).processedDiff);
    EXPECT_FALSE(DiffLoader::load(dir.filePath("deleted.txt"), counting).processedDiff);
    EXPECT_FALSE(DiffLoader::load(dir.path(), counting).processedDiff); // a folder
    EXPECT_EQ(calls, 0);
}

TEST(DiffLoader, ReadsInvalidUtf8AsLatin1)
{
    QTemporaryDir dir;
    // The explicit length covers the six bytes without the terminator. 0x89 cannot start a UTF-8
    // sequence and 0xff never occurs in one.
    const QString path = writeFile(dir, "img.bin", QByteArray("\x89PNG\xff\n", 6));
    const DiffLoadResult result =
        DiffLoader::load(path, [](const QString &) { return QStringLiteral("Binary files a/i and b/i differ\n"); });
    ASSERT_TRUE(result.processedDiff);
    EXPECT_EQ(result.newContent, QString::fromLatin1("\x89PNG\xff\n"));
    EXPECT_EQ(result.processedDiff->unifiedLines.size(), 2); // whole text: the line and the empty last one
    EXPECT_EQ(DiffLoader::decodeText("\xc3\xa9"), QString::fromUtf8("\xc3\xa9"));
}
