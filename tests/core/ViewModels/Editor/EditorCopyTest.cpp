#include "ViewModels/Editor/EditorDocument.h"

#include <support/GitRepoFixture.h>
#include <support/ScriptedPrompter.h>
#include <support/WaitUntil.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

/// A file of a repository opened in the editor, edited, and rewritten by another program, so
/// that the next save asks which version to keep.
class EditorCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto repository = std::make_shared<Repository>(std::make_shared<GitRunner>(), repo.path());
        ASSERT_TRUE(repository->open().ok());
        doc.setWorkingTree(repo.path());
        doc.setIgnoreCheck(EditorDocument::ignoreCheckOf(repository));
    }

    void openChanged(const QString &rel)
    {
        repo.write(rel, "token=old\n");
        settle([&] { doc.open(repo.absolutePath(rel)); });
        doc.edit("token=mine\n");
        repo.write(rel, "token=agent\n");
    }

    /// Runs `start` and waits for the reads and git questions it began.
    void settle(const std::function<void()> &start)
    {
        QSignalSpy loaded(&doc, &EditorDocument::loaded);
        start();
        if (doc.isLoading()) {
            ASSERT_TRUE(loaded.wait(10000));
        }
        ASSERT_TRUE(waitUntil([&] { return !doc.isAskingGit(); }));
    }

    EditorDocument::SaveResult keepBoth()
    {
        EditorDocument::SaveResult result{};
        prompter.answerAlert(QStringLiteral("Keep Both"));
        settle([&] { result = doc.save(prompter); });
        return result;
    }

    /// What `git status` lists as untracked: the files git sees.
    QString untracked() { return QString::fromUtf8(repo.git({"status", "--porcelain", "-uall"}).out); }
    bool ignored(const QString &rel)
    {
        const QByteArray listed = repo.git({"status", "--porcelain", "-z", "--ignored", "-uall"}).out;
        return listed.split('\0').contains("!! " + rel.toUtf8());
    }

    GitRepoFixture repo;
    ScriptedPrompter prompter;
    EditorDocument doc;
};

} // namespace

// The copy of an ignored file takes the first free name an ignore rule matches too; a file git
// sees gets a plain copy. Either way the notice names the copy and says what git makes of it.
TEST_F(EditorCopyTest, KeepBothNamesTheCopyAndKeepsAnIgnoredFileIgnored)
{
    struct Row {
        const char *ignoreRules;
        const char *file;
        const char *copy;
        const char *gitSays;
    };
    const Row rows[] = {
        {"secrets.json*\n", "secrets.json", "secrets.json.copy", "which is ignored by git"},
        {"*.json\n", "secrets.json", "secrets copy.json", "which is ignored by git"},
        {"/config/\n", "config/keys.env", "keys copy.env", "which is ignored by git"},
        {"", "settings.json", "settings copy.json", "which git sees: it is not ignored"},
        {"* copy.*\n", "settings.json", "settings copy.json", "which is ignored by git"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file + std::string(" with ") + row.ignoreRules);
        repo.write(".gitignore", row.ignoreRules);
        const QString file = QString::fromLatin1(row.file);
        openChanged(file);
        EXPECT_EQ(keepBoth(), EditorDocument::SaveResult::savedAsCopy);
        const QString copy = QFileInfo(repo.absolutePath(file)).dir().filePath(QString::fromLatin1(row.copy));
        EXPECT_EQ(doc.copyPath(), copy);
        EXPECT_EQ(TestFiles::read(copy), "token=mine\n");
        EXPECT_EQ(TestFiles::read(repo.absolutePath(file)), "token=agent\n");
        EXPECT_EQ(ignored(QDir(repo.path()).relativeFilePath(copy)), QString::fromLatin1(row.gitSays).contains("ignored by"));
        EXPECT_TRUE(doc.notice().contains(QStringLiteral("\u201c%1\u201d, %2.").arg(row.copy, row.gitSays)))
            << doc.notice().toStdString();
        EXPECT_EQ(doc.copyNotice(), doc.notice());
        ASSERT_TRUE(QFile::remove(copy));
    }
}

// Names are chosen when the file loads and written later: whatever took one meanwhile (a file,
// a link to a file elsewhere) keeps it untouched, and the copy takes the next ignored name.
TEST_F(EditorCopyTest, ANameTakenSinceItWasChosenIsNeverWrittenOver)
{
    repo.write(".gitignore", "secrets*\n");
    openChanged("secrets.json");
    QTemporaryDir outside;
    const QString target = TestFiles::write(outside.filePath("elsewhere"), "not yours");
    repo.write("secrets copy.json", "someone else's");
    ASSERT_TRUE(QFile::link(target, repo.absolutePath("secrets copy 2.json")));

    EXPECT_EQ(keepBoth(), EditorDocument::SaveResult::savedAsCopy);
    EXPECT_EQ(doc.copyPath(), repo.absolutePath("secrets copy 3.json"));
    EXPECT_EQ(TestFiles::read(repo.absolutePath("secrets copy 3.json")), "token=mine\n");
    EXPECT_EQ(TestFiles::read(repo.absolutePath("secrets copy.json")), "someone else's");
    EXPECT_EQ(TestFiles::read(target), "not yours");
    EXPECT_TRUE(QFileInfo(repo.absolutePath("secrets copy 2.json")).isSymLink());
}

// A rule for exactly the file's name matches no copy beside it: nothing is written there; the
// question says why, and Save As puts the copy where the user chooses, the notice saying
// whether git sees it there.
TEST_F(EditorCopyTest, AnIgnoredFileWithNoIgnoredNameForACopyAsksWhereItGoes)
{
    repo.write(".gitignore", "secrets.json\n/private/\n");
    openChanged("secrets.json");

    prompter.answerAlert(QStringLiteral("Keep Both"));
    prompter.answerAlert(QStringLiteral("Keep Editing"));
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::kept);
    EXPECT_EQ(prompter.lastQuestion().title, "Where Should the Copy Go?");
    EXPECT_TRUE(prompter.lastQuestion().message.contains("\"secrets.json\" is ignored by git"))
        << prompter.lastQuestion().message.toStdString();
    EXPECT_EQ(untracked(), "?? .gitignore\n");
    EXPECT_EQ(doc.content(), "token=mine\n");

    const QString chosen = repo.absolutePath("private/secrets.json");
    QDir(repo.path()).mkdir("private");
    prompter.answerAlert(QStringLiteral("Keep Both"));
    prompter.answerAlert(QStringLiteral("Save As\u2026"));
    prompter.answerSaveFile(chosen);
    settle([&] { EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::savedAsCopy); });
    EXPECT_EQ(TestFiles::read(chosen), "token=mine\n");
    EXPECT_TRUE(doc.notice().contains(QStringLiteral("\u201cprivate/secrets.json\u201d, which is ignored by git.")))
        << doc.notice().toStdString();
    EXPECT_EQ(untracked(), "?? .gitignore\n");
}
