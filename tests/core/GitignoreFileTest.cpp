#include <Models/FileNameRules.h>
#include <Models/GitignoreFile.h>
#include <Platform/FileName.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(GitignoreFile, EntryIgnoresExactlyThePath)
{
    const struct {
        QString path;
        bool dir;
        QString expected;
    } cases[] = {
        {"notes.md", false, "/notes.md"},
        {"build", true, "/build/"},
        {"docs/notes.md", false, "docs/notes.md"},
        {"#draft", false, "/#draft"},
        {"docs/#draft", false, "docs/#draft"},
        {"!keep", false, "/!keep"},
        {"a/b/ends ", false, "a/b/ends\\ "},
        {"two  ", false, "/two\\ \\ "},
        {"src/*.o", false, "src/\\*.o"},
        {"w[1]?", false, "/w\\[1]\\?"},
        {"back\\slash", false, "/back\\\\slash"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitignoreFile::entryFor(c.path, c.dir), c.expected) << c.path.toStdString();
}

TEST(GitignoreFile, AppendedContents)
{
    const struct {
        const char *name;
        QByteArray existing;
        bool skipIfPresent;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"empty file", "", true, QByteArray("/build/\n")},
        {"no final newline", "*.o", true, QByteArray("*.o\n/build/\n")},
        {"already listed", "*.o\n/build/\n", true, std::nullopt},
        {"listed after CR line break", "*.o\r/build/", true, std::nullopt},
        {"listed with trailing space does not count", "/build/ \n", true, QByteArray("/build/ \n/build/\n")},
        {"duplicates allowed when asked", "/build/\n", false, QByteArray("/build/\n/build/\n")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitignoreFile::appendedContents(c.existing, "/build/", c.skipIfPresent), c.expected) << c.name;
}

TEST(GitignoreFile, AppendCreatesOrExtendsTheFileAndReportsUnreadableOnes)
{
    QTemporaryDir repo;
    EXPECT_EQ(GitignoreFile::append(repo.path(), "build", true, true), std::nullopt);
    EXPECT_EQ(GitignoreFile::append(repo.path(), "build", true, true), std::nullopt);
    EXPECT_EQ(GitignoreFile::append(repo.path(), "src/gen.c", false, false), std::nullopt);
    QFile f(repo.filePath(".gitignore"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("/build/\nsrc/gen.c\n"));
    f.close();

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xff\xfe bad");
    f.close();
    const auto error = GitignoreFile::append(repo.path(), "x", false, true);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("UTF-8"));

    // A file name that is not UTF-8 cannot be written as a pattern for itself alone.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep\n");
    f.close();
    const auto refused = GitignoreFile::append(repo.path(), FileName::decode("caf\xe9.txt"), false, true);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains("not valid UTF-8"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep\n");
}

TEST(FileNameRules, NamesThatWouldLeaveTheFolderAreRefused)
{
    for (const char *bad : {"a/b", "..", ".", "../x", "/abs"})
        EXPECT_TRUE(invalidNameReason(bad).has_value()) << bad;
    for (const char *good : {"a.txt", "..hidden", "name with spaces", "-dash", "ü.md"})
        EXPECT_FALSE(invalidNameReason(good).has_value()) << good;
}
