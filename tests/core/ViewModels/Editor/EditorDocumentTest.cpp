#include "ViewModels/Editor/EditorDocument.h"

#include <support/FakeClock.h>
#include <support/ScriptedPrompter.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include "support/TestFiles.h"

namespace {

/// Answers alerts through a function of their title and buttons, and records them.
class CallbackPrompter final : public Prompter {
public:
    using Answer = std::function<int(const QString &title, const QStringList &buttons)>;
    explicit CallbackPrompter(Answer answer) : m_answer(std::move(answer)) {}
    int alert(const QString &title, const QString &message, const QStringList &buttons, Style) override
    {
        titles << title;
        messages << message;
        this->buttons << buttons;
        return m_answer(title, buttons);
    }
    std::optional<QString> textInput(const QString &, const QString &, const QString &, const QString &,
                                     const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseFolder(const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }

    QStringList titles;
    QStringList messages;
    QList<QStringList> buttons;

private:
    Answer m_answer;
};

/// Waits for the read that `start` begins (or that is already under way) to be shown.
void waitForLoad(EditorDocument &doc, const std::function<void()> &start = {})
{
    QSignalSpy loaded(&doc, &EditorDocument::loaded);
    if (start)
        start();
    if (doc.isLoading()) {
        ASSERT_TRUE(loaded.wait(10000));
    }
}

class EditorDocumentTest : public ::testing::Test {
protected:
    void open(const QString &path) { waitForLoad(doc, [&] { doc.open(path); }); }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    EditorDocument doc;
};

} // namespace

TEST_F(EditorDocumentTest, FlagFollowsWhetherTheTextDiffersFromTheSavedOne)
{
    const QString path = TestFiles::write(dir.filePath("a.swift"), "");
    QSignalSpy saved(&doc, &EditorDocument::saved);
    doc.open(path);
    EXPECT_TRUE(doc.isLoading());
    EXPECT_TRUE(doc.isReadOnly());
    doc.edit("typed while loading"); // nothing to edit yet
    EXPECT_FALSE(doc.hasUnsavedChanges());
    waitForLoad(doc);
    EXPECT_FALSE(doc.isReadOnly());
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::nothingToSave);
    doc.edit("x");
    EXPECT_TRUE(doc.hasUnsavedChanges());
    doc.edit("");
    EXPECT_FALSE(doc.hasUnsavedChanges()); // editing back to the saved text clears it
    doc.edit("let a = 1\n");
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::saved);
    EXPECT_FALSE(doc.hasUnsavedChanges());
    EXPECT_EQ(TestFiles::read(path), "let a = 1\n");
    doc.edit("let a = 2\n");
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::saved); // our own save is no external change
    EXPECT_EQ(TestFiles::read(path), "let a = 2\n");
    EXPECT_EQ(saved.count(), 2);
}

TEST_F(EditorDocumentTest, SwitchingFilesSavesPendingEditsToTheOldFile)
{
    const QString first = TestFiles::write(dir.filePath("one.txt"), "one");
    const QString second = TestFiles::write(dir.filePath("two.txt"), "two");
    open(first);
    doc.edit("one edited");
    waitForLoad(doc, [&] { ASSERT_TRUE(doc.switchTo(second, prompter)); });
    EXPECT_EQ(TestFiles::read(first), "one edited");
    EXPECT_EQ(doc.path(), second);
    EXPECT_EQ(doc.content(), "two");
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

TEST_F(EditorDocumentTest, OnlyTheLastOpenedFileIsShown)
{
    const QString first = TestFiles::write(dir.filePath("one.txt"), "one");
    const QString second = TestFiles::write(dir.filePath("two.txt"), "two");
    QSignalSpy loaded(&doc, &EditorDocument::loaded);
    doc.open(first);
    doc.open(second);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(doc.path(), second);
    EXPECT_EQ(doc.content(), "two");
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.count(), 1); // the first read arrived late and was dropped
}

TEST_F(EditorDocumentTest, ASwitchWhoseSaveFailsAsksAndNeverLosesTheEdits)
{
    struct Row {
        QString answer;
        bool switched;
        QByteArray oldFileAfter;
    };
    const Row rows[] = {
        {"Keep Editing", false, "<missing>"},
        {"Discard", true, "<missing>"},
        {"Save", true, "new"}, // the folder is back by then: the second try writes
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        QDir(dir.path()).mkdir("sub");
        const QString path = TestFiles::write(dir.filePath("sub/f.txt"), "old");
        const QString other = TestFiles::write(dir.filePath("other.txt"), "other");
        open(path);
        doc.edit("new");
        QDir(dir.filePath("sub")).removeRecursively();
        // The file vanished, so each save asks before writing; then the write fails.
        CallbackPrompter asker([&](const QString &title, const QStringList &buttons) {
            if (title == "File Changed on Disk")
                return int(buttons.indexOf("Overwrite"));
            if (title == "File Deleted")
                return int(buttons.indexOf("Save Here"));
            if (row.answer == "Save")
                QDir(dir.path()).mkdir("sub");
            return int(buttons.indexOf(row.answer));
        });
        EXPECT_EQ(doc.switchTo(other, asker), row.switched);
        const qsizetype failed = asker.titles.indexOf("Save Failed");
        ASSERT_GE(failed, 0);
        EXPECT_EQ(asker.titles.count("Save Failed"), 1);
        EXPECT_TRUE(asker.messages.at(failed).startsWith("Could not save file: "));
        EXPECT_TRUE(asker.messages.at(failed).contains("Your edits to \"f.txt\" are not saved."));
        EXPECT_EQ(asker.buttons.at(failed), EditorDocument::unsavedEditsButtons());
        EXPECT_EQ(TestFiles::read(path), row.oldFileAfter);
        if (row.switched) {
            waitForLoad(doc);
            EXPECT_EQ(doc.path(), other);
            EXPECT_EQ(doc.content(), "other");
        } else {
            EXPECT_EQ(doc.path(), path);
            EXPECT_EQ(doc.content(), "new");
            EXPECT_TRUE(doc.hasUnsavedChanges());
            // The save button's way says why with the plain alert and keeps everything.
            prompter.answerAlert("Save Here");
            prompter.answerAlert(0);
            EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::failed);
            EXPECT_EQ(prompter.lastQuestion().title, "Save Failed");
            EXPECT_EQ(prompter.lastQuestion().style, Prompter::Style::Critical);
            EXPECT_EQ(doc.content(), "new");
            doc.open(QString());
        }
        QDir(dir.filePath("sub")).removeRecursively();
    }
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
    const Row rows[] = {
        {"Keep Editing", EditorDocument::SaveResult::kept, "agent!!!", "mine", true},
        {"Overwrite", EditorDocument::SaveResult::saved, "mine", "mine", false},
        {"Reload from Disk", EditorDocument::SaveResult::reloaded, "agent!!!", "agent!!!", false},
        {"Keep Both", EditorDocument::SaveResult::savedAsCopy, "agent!!!", "agent!!!", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer);
        const QString path = TestFiles::write(dir.filePath("main.py"), "original");
        open(path);
        doc.edit("mine");
        // Same size and same file: within its granularity a timestamp can miss this; the content cannot.
        TestFiles::write(path, "agent!!!");
        prompter.answerAlert(QString::fromLatin1(row.answer));
        EXPECT_EQ(doc.save(prompter), row.result);
        waitForLoad(doc);
        EXPECT_EQ(prompter.lastQuestion().title, "File Changed on Disk");
        EXPECT_EQ(TestFiles::read(path), row.fileAfter);
        EXPECT_EQ(doc.content(), row.contentAfter);
        EXPECT_EQ(doc.hasUnsavedChanges(), row.dirtyAfter);
        if (row.result == EditorDocument::SaveResult::savedAsCopy) {
            EXPECT_EQ(doc.copyPath(), dir.filePath("main copy.py"));
            EXPECT_EQ(TestFiles::read(doc.copyPath()), "mine");
        }
    }
}

TEST_F(EditorDocumentTest, AReadOnlyFileIsWrittenOnlyAfterSaveAnyway)
{
    struct Row {
        const char *answer; ///< nullptr: auto-save, which never asks
        EditorDocument::SaveResult result;
        const char *fileAfter;
        const char *contentAfter;
    };
    const Row rows[] = {
        {nullptr, EditorDocument::SaveResult::kept, "original", "mine"},
        {"Keep Editing", EditorDocument::SaveResult::kept, "original", "mine"},
        {"Discard Edits", EditorDocument::SaveResult::reloaded, "original", "original"},
        {"Save Anyway", EditorDocument::SaveResult::saved, "mine", "mine"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer ? row.answer : "auto-save");
        const QString path = TestFiles::write(dir.filePath("app.c"), "original");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        open(path);
        EXPECT_TRUE(doc.isWriteProtected());
        EXPECT_TRUE(doc.notice().contains("read-only")) << doc.notice().toStdString();
        doc.edit("mine");
        EXPECT_TRUE(doc.hasUnsavedChanges()) << "a read-only file can still be edited";
        if (row.answer) {
            prompter.answerAlert(QString::fromLatin1(row.answer));
            EXPECT_EQ(doc.save(prompter), row.result);
            EXPECT_EQ(prompter.lastQuestion().title, "File Is Read-Only");
        } else {
            EXPECT_EQ(doc.autoSave(), row.result);
        }
        waitForLoad(doc);
        EXPECT_EQ(TestFiles::read(path), row.fileAfter);
        EXPECT_EQ(doc.content(), row.contentAfter);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u) << "the file stays read-only";
        ::chmod(QFile::encodeName(path).constData(), 0644);
    }

    const QString writable = TestFiles::write(dir.filePath("ok.c"), "original");
    open(writable);
    EXPECT_FALSE(doc.isWriteProtected());
    EXPECT_TRUE(doc.notice().isEmpty());
}

TEST_F(EditorDocumentTest, OldTimestampsAreTrustedWithoutReadingTheFile)
{
    // Long after the files were written, a stamp alone tells a change from none.
    FakeClock later(QDateTime::currentDateTime().addDays(1));
    EditorDocument stamped(later);
    const QString path = TestFiles::write(dir.filePath("a.txt"), "one");
    waitForLoad(stamped, [&] { stamped.open(path); });
    stamped.edit("two");
    EXPECT_EQ(stamped.save(prompter), EditorDocument::SaveResult::saved);
    stamped.edit("three");
    EXPECT_EQ(stamped.save(prompter), EditorDocument::SaveResult::saved);
    TestFiles::write(path, "agent's text");
    stamped.edit("four");
    prompter.answerAlert("Keep Editing");
    EXPECT_EQ(stamped.save(prompter), EditorDocument::SaveResult::kept);
    EXPECT_EQ(TestFiles::read(path), "agent's text");
}

TEST_F(EditorDocumentTest, FilesThatCannotBeEditedOpenReadOnlyAndSayWhy)
{
    const QString binary = TestFiles::write(dir.filePath("img.png"), QByteArray("\x89PNG\xff\xfe", 6));
    const QString fifo = dir.filePath("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.filePath("s.sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const QString zero = dir.filePath("zero.txt");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString target = TestFiles::write(dir.filePath("target.txt"), "real");
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    // 10 bytes of text whose cap falls inside the two-byte "é".
    const QString big = TestFiles::write(dir.filePath("big.txt"), "abcdefgh\xc3\xa9xyz");

    const QString wide = TestFiles::write(dir.filePath("min.js"), QByteArray(EditorDocument::kLongestLine + 1, 'w') + "\nshort\n");
    // A key outside the working tree, reached by a link and through a folder that is a link.
    QTemporaryDir outside;
    const QString secret = TestFiles::write(outside.filePath("id_rsa"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    const QString leak = dir.filePath("leak.md");
    ASSERT_TRUE(QFile::link(secret, leak));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("keys")));
    doc.setWorkingTree(dir.path());

    struct Row {
        QString path;
        QString content; ///< the text shown (a prefix for errors)
        QString notice;  ///< part of the notice; empty: none
        qint64 cap = EditorDocument::kDefaultReadCap;
    };
    const QList<Row> rows = {
        {binary, "Error loading file: The file is not valid UTF-8 text.", ""},
        {dir.filePath("gone.txt"), "Error loading file: ", ""},
        {fifo, "Error loading file: It is a named pipe, not a regular file.", ""},
        {socketPath, "Error loading file: It is a socket, not a regular file.", ""},
        // A link shows where it points, as git keeps it, never the file it leads to.
        {zero, "/dev/zero", "is a symbolic link"},
        {dir.path(), "Error loading file: It is a folder, not a regular file.", ""},
        {link, target, "is a symbolic link"},
        {leak, secret, "is a symbolic link"},
        {dir.filePath("keys/id_rsa"), "Error loading file: It leads to ", ""},
        {big, "abcdefgh", "Only its beginning is shown, read-only.", 9},
        {wide, QString(EditorDocument::kLongestLine, 'w') + "\u2026\nshort\n",
         "has lines longer than 10,000 characters. They are shown cut, read-only."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        doc.setReadCap(row.cap);
        open(row.path);
        EXPECT_TRUE(doc.isReadOnly());
        EXPECT_TRUE(doc.content().startsWith(row.content)) << doc.content().toStdString();
        EXPECT_FALSE(doc.content().contains("PRIVATE KEY"));
        if (row.notice.isEmpty())
            EXPECT_EQ(doc.notice(), "");
        else
            EXPECT_TRUE(doc.notice().contains(row.notice)) << doc.notice().toStdString();
        EXPECT_FALSE(doc.hasUnsavedChanges());
        doc.edit("typed over it");
        EXPECT_FALSE(doc.hasUnsavedChanges());
        EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::nothingToSave);
    }
    ::close(sock);
    EXPECT_EQ(TestFiles::read(binary), QByteArray("\x89PNG\xff\xfe", 6));
    EXPECT_EQ(TestFiles::read(target), "real");
    EXPECT_FALSE(QFile::exists(dir.filePath("gone.txt")));
}

TEST_F(EditorDocumentTest, AChangeOnDiskReloadsACleanDocumentAndWarnsADirtyOne)
{
    const QString path = TestFiles::write(dir.filePath("a.txt"), "first");
    open(path);
    doc.checkDisk(); // unchanged: nothing happens
    EXPECT_FALSE(doc.isLoading());

    TestFiles::write(path, "reverted");
    waitForLoad(doc, [&] { doc.checkDisk(); });
    EXPECT_EQ(doc.content(), "reverted");
    EXPECT_FALSE(doc.hasUnsavedChanges());
    EXPECT_EQ(doc.notice(), "\u201ca.txt\u201d was changed by another program and has been reloaded.")
        << "a reload under the user's eyes is said";

    // A file that is gone, then back (a revert of a deletion), is read again when it is back.
    QFile::remove(path);
    waitForLoad(doc, [&] { doc.checkDisk(); });
    EXPECT_TRUE(doc.isReadOnly());
    TestFiles::write(path, "restored");
    waitForLoad(doc, [&] { doc.checkDisk(); });
    EXPECT_EQ(doc.content(), "restored");
    EXPECT_FALSE(doc.isReadOnly());

    doc.edit("my edits");
    TestFiles::write(path, "agent's");
    doc.checkDisk();
    EXPECT_FALSE(doc.isLoading());
    EXPECT_EQ(doc.content(), "my edits");
    EXPECT_TRUE(doc.hasUnsavedChanges());
    EXPECT_TRUE(doc.notice().contains("was changed on disk by another program")) << doc.notice().toStdString();
    prompter.answerAlert("Overwrite");
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::saved);
    EXPECT_EQ(TestFiles::read(path), "my edits");
    EXPECT_EQ(doc.notice(), "");
}

// A file deleted under unsaved edits: said as deleted, never auto-saved back, and saving
// offers Save As (there is nothing on disk to reload or to keep beside the edits).
TEST_F(EditorDocumentTest, AFileDeletedUnderUnsavedEditsOffersSaveAs)
{
    const QString path = TestFiles::write(dir.filePath("a.txt"), "first");
    open(path);
    doc.edit("my edits");
    ASSERT_TRUE(QFile::remove(path));
    doc.checkDisk();
    EXPECT_EQ(doc.content(), "my edits");
    EXPECT_TRUE(doc.notice().contains("was deleted by another program")) << doc.notice().toStdString();
    EXPECT_EQ(doc.autoSave(), EditorDocument::SaveResult::kept);
    EXPECT_FALSE(QFile::exists(path));

    prompter.answerAlert("Keep Editing");
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::kept);
    EXPECT_EQ(prompter.lastQuestion().title, "File Deleted");
    EXPECT_EQ(prompter.lastQuestion().buttons, EditorDocument::deletedFileButtons());
    EXPECT_FALSE(prompter.lastQuestion().buttons.contains("Reload from Disk"));
    EXPECT_TRUE(doc.hasUnsavedChanges());

    const QString elsewhere = dir.filePath("kept.txt");
    prompter.answerAlert(QStringLiteral("Save As\u2026"));
    prompter.answerSaveFile(elsewhere);
    waitForLoad(doc, [&] { EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::savedAsCopy); });
    EXPECT_EQ(TestFiles::read(elsewhere), "my edits");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

// A folder where the file was: nothing there can be reloaded or overwritten, so saving offers
// only Save As or Keep Editing, and the edits survive both a Keep Editing and an auto-save.
TEST_F(EditorDocumentTest, AFileReplacedByAFolderOffersOnlySaveAs)
{
    const QString path = TestFiles::write(dir.filePath("a.txt"), "first");
    open(path);
    doc.edit("my edits");
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(dir.path()).mkdir("a.txt"));
    doc.checkDisk();
    EXPECT_EQ(doc.content(), "my edits");
    EXPECT_TRUE(doc.notice().contains("is now a folder")) << doc.notice().toStdString();
    EXPECT_EQ(doc.autoSave(), EditorDocument::SaveResult::kept);
    EXPECT_TRUE(doc.notice().contains("is now a folder")) << doc.notice().toStdString();

    prompter.answerAlert("Keep Editing");
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::kept);
    EXPECT_EQ(prompter.lastQuestion().title, "File Replaced");
    EXPECT_EQ(prompter.lastQuestion().buttons, EditorDocument::replacedFileButtons());
    EXPECT_EQ(prompter.lastQuestion().buttons, (QStringList{"Keep Editing", QStringLiteral("Save As\u2026")}));
    EXPECT_TRUE(doc.hasUnsavedChanges());
    EXPECT_EQ(doc.content(), "my edits");

    // Dismissed, or a Save As whose panel was cancelled: still kept.
    prompter.answerAlert(-1);
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::kept);
    prompter.answerAlert(QStringLiteral("Save As\u2026"));
    prompter.answerSaveFile(std::nullopt);
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::kept);
    EXPECT_EQ(doc.content(), "my edits");

    const QString elsewhere = dir.filePath("kept.txt");
    prompter.answerAlert(QStringLiteral("Save As\u2026"));
    prompter.answerSaveFile(elsewhere);
    waitForLoad(doc, [&] { EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::savedAsCopy); });
    EXPECT_EQ(TestFiles::read(elsewhere), "my edits");
    EXPECT_TRUE(QFileInfo(path).isDir());
}
