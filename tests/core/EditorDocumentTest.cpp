/*
 * Exercises EditorDocument as a cycle of load, edit, save and switchTo against real files in a
 * temporary directory. Where a save has to ask the user, the test scripts the prompter's answers
 * before the call, then checks the question, the file's bytes and the document's state. The
 * document counts as unsaved when its text differs from the saved text, and a save that fails
 * leaves that text in place.
 */
#include <ViewModels/EditorDocument.h>

#include <support/ScriptedPrompter.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which would otherwise
    // both read as no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class EditorDocumentTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the document goes first and the directory with
    // its files last. GoogleTest builds a new fixture for each test, so no answers or edits carry
    // over between tests.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    EditorDocument doc;
};

} // namespace

TEST_F(EditorDocumentTest, FlagFollowsWhetherTheTextDiffersFromTheSavedOne)
{
    const QString path = writeFile(dir.filePath("a.swift"), "");
    doc.load(path);
    EXPECT_FALSE(doc.hasUnsavedChanges());
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::nothingToSave);
    doc.edit("x");
    EXPECT_TRUE(doc.hasUnsavedChanges());
    doc.edit("");
    EXPECT_FALSE(doc.hasUnsavedChanges()); // editing back to the saved text clears it
    doc.edit("let a = 1\n");
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::saved);
    EXPECT_FALSE(doc.hasUnsavedChanges());
    EXPECT_EQ(readFile(path), "let a = 1\n");
    doc.edit("let a = 2\n");
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::saved); // our own save is no external change
    EXPECT_EQ(readFile(path), "let a = 2\n");
}

TEST_F(EditorDocumentTest, SwitchingFilesSavesPendingEditsToTheOldFile)
{
    const QString first = writeFile(dir.filePath("one.txt"), "one");
    const QString second = writeFile(dir.filePath("two.txt"), "two");
    doc.load(first);
    doc.edit("one edited");
    // No answer is scripted because the old file is unchanged on disk: its pending text is written
    // without a question, and only then is the second file loaded.
    ASSERT_TRUE(doc.switchTo(second, prompter));
    EXPECT_EQ(readFile(first), "one edited");
    EXPECT_EQ(doc.path(), second);
    EXPECT_EQ(doc.content(), "two");
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

TEST_F(EditorDocumentTest, RefusedSaveKeepsTheEditsTheFlagAndTheFile)
{
    QDir(dir.path()).mkdir("sub");
    const QString path = writeFile(dir.filePath("sub/f.txt"), "old");
    doc.load(path);
    doc.edit("new");
    QDir(dir.filePath("sub")).removeRecursively(); // the folder is gone
    prompter.answerAlert("Overwrite");             // the file vanished: asked first
    // Answers the second question of the same save, the failure alert that follows once
    // "Overwrite" was chosen and the write could not succeed. The lastQuestion checks below look
    // at this alert.
    prompter.answerAlert(0);
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::failed);
    EXPECT_EQ(prompter.lastQuestion().title, "Save Failed");
    EXPECT_TRUE(prompter.lastQuestion().message.startsWith("Could not save file: "));
    EXPECT_EQ(prompter.lastQuestion().style, Prompter::Style::Critical);
    EXPECT_TRUE(doc.hasUnsavedChanges());
    EXPECT_EQ(doc.content(), "new");
    // A switch does not load the next file while the edits could not be written.
    prompter.answerAlert("Overwrite");
    // The switch tries the save again and meets the same two questions, so both answers are
    // scripted anew.
    prompter.answerAlert(0);
    // The target is created in the directory that still exists, so the refusal comes from the
    // failed save and not from an unreadable target.
    EXPECT_FALSE(doc.switchTo(writeFile(dir.filePath("other.txt"), "other"), prompter));
    EXPECT_EQ(doc.path(), path);
    EXPECT_EQ(doc.content(), "new");
}

TEST_F(EditorDocumentTest, AnExternalChangeIsNeverOverwrittenSilently)
{
    struct Row {
        const char *answer;
        EditorDocument::SaveResult result;
        const char *fileAfter;
        const char *contentAfter;
        bool dirtyAfter;
    };
    // In each row the disk holds "agent" and the editor "mine" when the save asks. "Keep Both",
    // for example, writes "mine" to the copy, leaves "agent" in main.py and shows "agent" in the
    // editor, so nothing is left unsaved.
    const Row rows[] = {
        {"Keep Editing", EditorDocument::SaveResult::kept, "agent", "mine", true},
        {"Overwrite", EditorDocument::SaveResult::saved, "mine", "mine", false},
        {"Reload from Disk", EditorDocument::SaveResult::reloaded, "agent", "agent", false},
        {"Keep Both", EditorDocument::SaveResult::savedAsCopy, "agent", "agent", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer);
        const QString path = writeFile(dir.filePath("main.py"), "original");
        doc.load(path);
        doc.edit("mine");
        // Has to come after the load, so that the disk no longer matches what the document read.
        // The new text also differs in length from "original", so the change does not show in the
        // timestamp alone.
        writeFile(path, "agent");
        prompter.answerAlert(QString::fromLatin1(row.answer));
        EXPECT_EQ(doc.save(prompter), row.result);
        EXPECT_EQ(prompter.lastQuestion().title, "File Changed on Disk");
        EXPECT_EQ(readFile(path), row.fileAfter);
        EXPECT_EQ(doc.content(), row.contentAfter);
        EXPECT_EQ(doc.hasUnsavedChanges(), row.dirtyAfter);
        if (row.result == EditorDocument::SaveResult::savedAsCopy) {
            // The suffix goes before the extension. Only one row makes a copy, so the name is
            // still free in the directory that all rows share.
            EXPECT_EQ(doc.copyPath(), dir.filePath("main copy.py"));
            EXPECT_EQ(readFile(doc.copyPath()), "mine");
        }
    }
}

TEST_F(EditorDocumentTest, ReadOnlyAfterAFailedLoad)
{
    const QString binary = writeFile(dir.filePath("img.png"), QByteArray("\x89PNG\xff\xfe", 6));
    const QString missing = dir.filePath("gone.txt");
    for (const QString &path : {binary, missing}) {
        SCOPED_TRACE(path.toStdString());
        doc.load(path);
        EXPECT_TRUE(doc.isReadOnly());
        EXPECT_TRUE(doc.content().startsWith("Error loading file: "));
        EXPECT_FALSE(doc.hasUnsavedChanges());
        // The edit is ignored after a failed load. If it counted, a save could put the error text
        // or the typing in place of the real file, which the checks after the loop rule out for
        // both paths.
        doc.edit("typed over the error");
        EXPECT_FALSE(doc.hasUnsavedChanges());
        EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::nothingToSave);
    }
    EXPECT_EQ(readFile(binary), QByteArray("\x89PNG\xff\xfe", 6));
    EXPECT_FALSE(QFile::exists(missing));
}
