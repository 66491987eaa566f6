/*
 * Checks how a path turns into a .gitignore line, when adding one is refused, and which file names
 * are accepted. The plain tests go from the pattern text, through the new file contents, to a real
 * append in a temporary folder. The fixture tests send a refused path through FileRowActions
 * twice, from a file row and from the section, then compare the messages with what is left on
 * disk. Both routes record into one list of endings, which has to be empty when a case begins.
 */
#include <Models/FileNameRules.h>
#include "Git/GitignoreFile.h"
#include <Platform/FileName.h>
#include "ViewModels/Tree/FileRowActions.h"

#include "support/GitRepoFixture.h"
#include "support/ScriptedPrompter.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

/// A repository with one commit and the row actions bound to it; the tracker's endings and
/// the refreshes are recorded, alerts are answered by the scripted prompter.
class GitignoreRefusalTest : public ::testing::Test {
protected:
    GitignoreRefusalTest()
    {
        repo.write("kept.txt", "k\n");
        repo.commitAll("initial");
        FileRowActions::Hooks hooks;
        // Not opened: opening runs git status, which would itself wait on a named pipe.
        hooks.repository = [this]() -> std::optional<Repository> { return Repository(std::make_shared<GitRunner>(), repo.path()); };
        hooks.refresh = [this] { ++refreshes; };
        hooks.startOperation = [](const QString &, FileRowActions::ActivityType) { return QUuid::createUuid(); };
        // The id is dropped, so endings are told apart by order alone: the row's comes first, the
        // section's second.
        hooks.endOperation = [this](const QUuid &, bool success, const QString &message) {
            ended << qMakePair(success, message);
        };
        actions = std::make_unique<FileRowActions>(hooks, services);
    }

    /// Runs "Add to .gitignore" on `rel` from a file row (answering its failure alert) and
    /// from the untracked section; returns the alert's text and the section's tracker message.
    std::pair<QString, QString> addFromRowAndSection(const QString &rel)
    {
        FileItem item;
        item.setUrl(repo.absolutePath(rel));
        // Scripted before the action starts, because the alert comes up while run() is still
        // waiting.
        prompter.answerAlert(0);
        run([&] { actions->addToGitignore(item); });
        EXPECT_EQ(ended.size(), 1);
        // value() yields a default pair when no ending was recorded, so a missing one fails the
        // checks instead of crashing the test.
        EXPECT_FALSE(ended.value(0).first);
        EXPECT_EQ(ended.value(0).second.toStdString(), "Failed to update .gitignore");
        EXPECT_EQ(prompter.lastQuestion().title.toStdString(), "Update .gitignore Failed");
        const QString alert = prompter.lastQuestion().message;
        EXPECT_TRUE(alert.startsWith("Could not update .gitignore: ")) << alert.toStdString();

        // No alert answer is scripted for this route; its reason is expected in the tracker
        // message, where the row's ending carries only a fixed text.
        run([&] { actions->addToGitignoreFromSection(item.url()); });
        EXPECT_EQ(ended.size(), 2);
        EXPECT_FALSE(ended.value(1).first);
        const QString tracked = ended.value(1).second;
        EXPECT_TRUE(tracked.startsWith("Failed to add to .gitignore: ")) << tracked.toStdString();
        EXPECT_EQ(refreshes, 0) << "nothing failed is reported as done";
        // Lets the next case of a loop count from zero again; refreshes is left alone because it
        // must stay 0 for the whole test.
        ended.clear();
        return {alert, tracked};
    }

    // Starts an action and returns once finished has been emitted, giving up with a test failure
    // after 20 seconds.
    void run(const std::function<void()> &action)
    {
        // The spy has to exist before the action: a signal emitted during the call would otherwise
        // be missed, and the wait would run to its timeout.
        QSignalSpy finished(actions.get(), &FileRowActions::finished);
        action();
        if (finished.isEmpty()) {
            ASSERT_TRUE(finished.wait(20000));
        }
    }

    // The placeholder keeps a file that cannot be opened distinct from an empty one.
    static QByteArray contentsOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    GitRepoFixture repo;
    ScriptedPrompter prompter;
    TestServices services;
    int refreshes = 0;
    QList<QPair<bool, QString>> ended;
    // Declared last so that it is destroyed first, while the counters and lists its hooks write to
    // still exist.
    std::unique_ptr<FileRowActions> actions;
};

} // namespace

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

// No value means there is nothing to write. An unfinished last line is closed first, or "*.o" and
// "/build/" would merge into one pattern, "*.o/build/".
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
    // The repeated call also reports success but adds nothing, which is why the contents below
    // list /build/ once.
    EXPECT_EQ(GitignoreFile::append(repo.path(), "build", true, true), std::nullopt);
    EXPECT_EQ(GitignoreFile::append(repo.path(), "src/gen.c", false, false), std::nullopt);
    QFile f(repo.filePath(".gitignore"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("/build/\nsrc/gen.c\n"));
    f.close();

    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the existing contents cannot be decoded.
    f.write("\xff\xfe bad");
    f.close();
    const auto error = GitignoreFile::append(repo.path(), "x", false, true);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("UTF-8"));

    // A file name that is not UTF-8 cannot be written as a pattern for itself alone.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Readable contents again, so the refusal below can only come from the name.
    f.write("keep\n");
    f.close();
    // 0xE9 opens a three-byte UTF-8 sequence, but a plain "." follows it, so the name is invalid.
    const auto refused = GitignoreFile::append(repo.path(), FileName::decode("caf\xe9.txt"), false, true);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains("not valid UTF-8"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep\n");
}

TEST_F(GitignoreRefusalTest, NamesWithALineBreakAreRefusedAndNothingIsWritten)
{
    const struct {
        const char *vector;
        QString file;
        QString shown; // how the message spells the name
    } cases[] = {
        {"line feed: would add the pattern 'src'", "build.log\nsrc", "build.log\\nsrc"},
        {"carriage return", "notes\r.txt", "notes\\r.txt"},
        {"both, below a folder", "docs/a\r\nb", "docs/a\\r\\nb"},
    };
    repo.write(".gitignore", "*.o\n");
    // Untracked on purpose: had "build.log\nsrc" been written as it is, its second line would
    // ignore this folder and the status at the end would be empty.
    repo.write("src/main.c", "int main;\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vector);
        repo.write(c.file, "x");
        const auto [alert, tracked] = addFromRowAndSection(c.file);
        for (const QString &message : {alert, tracked}) {
            EXPECT_TRUE(message.contains(c.shown)) << message.toStdString();
            EXPECT_TRUE(message.contains("contains a line break")) << message.toStdString();
        }
        EXPECT_EQ(contentsOf(repo.absolutePath(".gitignore")), "*.o\n");
    }
    EXPECT_EQ(QString::fromUtf8(repo.git({"status", "--porcelain", "--", "src"}).out), "?? src/\n")
        << "the folder named after the line break is still seen";
}

TEST_F(GitignoreRefusalTest, AnIgnoreFileThatIsNotARegularFileIsNeitherFollowedNorReplaced)
{
    QTemporaryDir outside;
    const QString profile = outside.filePath("profile");
    {
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("export PATH=$HOME/bin:$PATH\n");
    }
    const QString ignore = repo.absolutePath(".gitignore");
    const struct {
        const char *vector;
        std::function<void()> make;
        QString reason;
    } cases[] = {
        {"link to a file outside the repository", [&] { ASSERT_TRUE(QFile::link(profile, ignore)); }, "symbolic link"},
        {"link to nothing (would be created outside)",
         [&] { ASSERT_TRUE(QFile::link(outside.filePath("created"), ignore)); }, "symbolic link"},
        {"named pipe (a read would wait forever)",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ignore).constData(), 0600), 0); }, "not a regular file"},
    };
    repo.write("secret.txt", "s");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vector);
        // A failed assertion inside make() only leaves the lambda; the lstat check after it is
        // what ends the test.
        c.make();
        // lstat describes the link itself, where stat would follow it and fail on the one that
        // points to nothing.
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(ignore).constData(), &before), 0);
        const auto [alert, tracked] = addFromRowAndSection("secret.txt");
        for (const QString &message : {alert, tracked})
            EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
        EXPECT_EQ(contentsOf(profile), "export PATH=$HOME/bin:$PATH\n");
        // Writing through the dangling link would have created this file.
        EXPECT_FALSE(QFileInfo::exists(outside.filePath("created")));
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(ignore).constData(), &after), 0);
        // Saving by renaming a new file over the old one would show up here as a different inode.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the ignore file was replaced";
        // Removes the link, not its target, and frees the name for the next case.
        ASSERT_TRUE(QFile::remove(ignore));
    }
}

// Dots are refused only as the whole name or as a path part: ".." fails while "..hidden" passes. A
// slash is refused wherever it stands.
TEST(FileNameRules, NamesThatWouldLeaveTheFolderAreRefused)
{
    for (const char *bad : {"a/b", "..", ".", "../x", "/abs"})
        EXPECT_TRUE(invalidNameReason(bad).has_value()) << bad;
    for (const char *good : {"a.txt", "..hidden", "name with spaces", "-dash", "ü.md"})
        EXPECT_FALSE(invalidNameReason(good).has_value()) << good;
}
