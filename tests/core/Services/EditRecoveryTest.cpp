#include "Services/EditRecovery.h"
#include "ViewModels/Editor/EditorDocument.h"
#include "Services/RecoverySession.h"

#include <support/ScriptedPrompter.h>

#include <Platform/FileName.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

#include <csignal>
#include <sys/stat.h>

namespace {

const char *const kTakerFolderVariable = "ZW_EDIT_RECOVERY_TAKER_FOLDER";

mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void openAndWait(EditorDocument &doc, const QString &path)
{
    QSignalSpy loaded(&doc, &EditorDocument::loaded);
    doc.open(path);
    ASSERT_TRUE(loaded.wait(10000));
}

} // namespace

// At an end nobody can answer for, edits go to their file when that takes no question; every
// file that cannot take them leaves them in the recovery folder, whole, and the file untouched.
TEST(EditRecovery, EditsTheirFileCannotTakeAreKeptAsideAtTheEnd)
{
    struct Row {
        const char *what;
        std::function<void(const QString &path)> afterTyping; // what happens to the file meanwhile
        EditorDocument::EndResult result;
        QByteArray fileAfter;
        QString name = QStringLiteral("a.txt");
    };
    const Row rows[] = {
        {"writable", [](const QString &) {}, EditorDocument::EndResult::saved, "typed"},
        {"read-only", [](const QString &path) { QFile::setPermissions(path, QFile::ReadOwner); },
         EditorDocument::EndResult::keptAside, "on disk"},
        {"changed by another program",
         [](const QString &path) { TestFiles::write(path, "another program's text, longer"); },
         EditorDocument::EndResult::keptAside, "another program's text, longer"},
        {"replaced by a folder",
         [](const QString &path) {
             QFile::remove(path);
             QDir().mkdir(path);
         },
         EditorDocument::EndResult::keptAside, "<missing>"},
        // The write fails for every user, root included: the temporary a save writes beside a
        // name of 255 bytes would pass the file system's limit on names.
        {"write fails", [](const QString &) {}, EditorDocument::EndResult::keptAside, "on disk",
         QString(255, QLatin1Char('n'))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("tree");
        const QString path = TestFiles::write(dir.filePath("tree/" + row.name), "on disk");
        EditRecovery recovery(dir.filePath("data/Recovery"));
        EditorDocument doc;
        openAndWait(doc, path);
        doc.edit("typed");
        row.afterTyping(path);
        QString error;
        EXPECT_EQ(doc.keepAtEnd(recovery, "k", {}, &error), row.result) << error.toStdString();
        QFile::setPermissions(dir.filePath("tree"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(TestFiles::read(path), row.fileAfter);
        }
        const QList<EditRecovery::Entry> kept = recovery.entries();
        if (row.result == EditorDocument::EndResult::saved) {
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept.first().path, path);
        EXPECT_EQ(kept.first().text, "typed");
        EXPECT_EQ(modeOf(kept.first().file), 0600u);
        EXPECT_EQ(modeOf(recovery.folder()), 0700u);
        EXPECT_TRUE(recovery.discard(kept.first()));
        EXPECT_TRUE(recovery.entries().isEmpty());
    }
}

// Every kept edit is kept: an editor's later keeps replace its own entry only, while another
// editor, window or instance keeping edits of the same file gets an entry of its own.
TEST(EditRecovery, EveryEditorsEditsOfAFileAreKeptSeparately)
{
    QTemporaryDir dir;
    EditRecovery recovery(dir.filePath("Recovery"));
    const auto edit = [](const QString &key, const QString &path, const QString &text) {
        EditRecovery::Entry entry;
        entry.key = key;
        entry.path = path;
        entry.workingTree = "/r";
        entry.text = text;
        entry.base = "base of " + key.toUtf8();
        return entry;
    };
    ASSERT_EQ(recovery.keep(edit("one", "/r/a.txt", "first")), std::nullopt);
    ASSERT_EQ(recovery.keep(edit("one", "/r/a.txt", "second\n\u00e9")), std::nullopt);
    ASSERT_EQ(recovery.keep(edit("two", "/r/a.txt", "another window's")), std::nullopt);
    ASSERT_EQ(recovery.keep("/r/a.txt", "/r", "kept with a key of its own"), std::nullopt);
    ASSERT_EQ(recovery.keep(edit("one", "/r/b.txt", "")), std::nullopt);
    QList<EditRecovery::Entry> kept = recovery.entries();
    ASSERT_EQ(kept.size(), 4);
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.path + a.text < b.path + b.text; });
    EXPECT_EQ(kept.at(0).text, "another window's");
    EXPECT_EQ(kept.at(0).key, "two");
    EXPECT_EQ(kept.at(1).text, "kept with a key of its own");
    EXPECT_EQ(kept.at(2).text, QStringLiteral("second\n\u00e9"));
    EXPECT_EQ(kept.at(2).base, "base of one");
    EXPECT_EQ(kept.at(2).workingTree, "/r");
    EXPECT_EQ(kept.at(3).text, "");
    EXPECT_EQ(QDir(recovery.folder()).entryList(QDir::Files | QDir::Hidden).size(), 4); // no temporaries left
    EXPECT_TRUE(recovery.discard("/r/a.txt", "two"));
    EXPECT_EQ(recovery.entries().size(), 3);
}

// Entries are named from the path's bytes: names that differ only in bytes that are not UTF-8
// are separate files with separate entries, each read back with its own bytes.
TEST(EditRecovery, NamesThatAreNotUtf8KeepEntriesOfTheirOwn)
{
    QTemporaryDir dir;
    EditRecovery recovery(dir.filePath("Recovery"));
    const QList<QByteArray> names{"/r/\xff.txt", "/r/\xfe.txt", "/r/?.txt", "/r/\xef\xbf\xbd.txt"};
    for (const QByteArray &name : names)
        ASSERT_EQ(recovery.keep(FileName::decode(name), FileName::decode("/r/\xff"), QString::fromLatin1(name.toHex())),
                  std::nullopt);
    const QList<EditRecovery::Entry> kept = recovery.entries();
    ASSERT_EQ(kept.size(), names.size());
    for (const EditRecovery::Entry &entry : kept) {
        EXPECT_EQ(QString::fromLatin1(FileName::encode(entry.path).toHex()), entry.text);
        EXPECT_EQ(FileName::encode(entry.workingTree), QByteArray("/r/\xff"));
    }
}

// Edits kept at an end and restored into an editor after another program wrote the file: the
// notice says so, and saving asks which version to keep, for a read-only file too (not only
// "Save Anyway", which would hide the change).
TEST(EditRecovery, RestoredEditsOfAFileChangedSinceAskWhichVersionToKeep)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        QTemporaryDir dir;
        const QString path = TestFiles::write(dir.filePath("a.txt"), "on disk\n");
        EditRecovery recovery(dir.filePath("Recovery"));
        {
            EditorDocument doc;
            openAndWait(doc, path);
            doc.edit("on disk\ntyped\n");
            TestFiles::write(path, "another program's\n");
            ASSERT_EQ(doc.keepAtEnd(recovery, "k"), EditorDocument::EndResult::keptAside);
        }
        TestFiles::write(path, "another program's\nsecond write\n");
        const QList<EditRecovery::Entry> kept = recovery.entries();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept.first().base, QCryptographicHash::hash("on disk\n", QCryptographicHash::Sha1));
        if (readOnly)
            QFile::setPermissions(path, QFile::ReadOwner);

        EditorDocument doc;
        openAndWait(doc, path);
        ASSERT_TRUE(doc.restoreEdits(kept.first().text, kept.first().base));
        EXPECT_TRUE(doc.notice().contains("changed by another program since they were typed"))
            << doc.notice().toStdString();
        EXPECT_EQ(doc.autoSave(), EditorDocument::SaveResult::kept);
        ScriptedPrompter prompter;
        prompter.answerAlert(QStringLiteral("Keep Editing"));
        EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::kept);
        ASSERT_EQ(prompter.questions().size(), 1);
        EXPECT_EQ(prompter.lastQuestion().title, "File Changed on Disk");
        EXPECT_EQ(prompter.lastQuestion().buttons, EditorDocument::externalChangeButtons());
        EXPECT_EQ(prompter.lastQuestion().message.contains("read-only"), readOnly);
        EXPECT_EQ(TestFiles::read(path), "another program's\nsecond write\n");
        // Kept both: the edits beside the file, the file as the other program left it.
        prompter.answerAlert(QStringLiteral("Keep Both"));
        EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::savedAsCopy);
        EXPECT_EQ(TestFiles::read(doc.copyPath()), "on disk\ntyped\n");
        EXPECT_EQ(TestFiles::read(path), "another program's\nsecond write\n");
    }
}

// A read-only file that became a folder offers Save As at once: "Save Anyway" could only fail.
TEST(EditRecovery, AReadOnlyFileThatBecameAFolderOffersSaveAsAtOnce)
{
    QTemporaryDir dir;
    const QString path = TestFiles::write(dir.filePath("a.txt"), "on disk");
    QFile::setPermissions(path, QFile::ReadOwner);
    EditorDocument doc;
    openAndWait(doc, path);
    ASSERT_TRUE(doc.isWriteProtected());
    doc.edit("typed");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    ScriptedPrompter prompter;
    prompter.answerAlert(QStringLiteral("Save As\u2026"));
    prompter.answerSaveFile(dir.filePath("elsewhere.txt"));
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::savedAsCopy);
    ASSERT_EQ(prompter.questions().size(), 2);
    EXPECT_EQ(prompter.questions().first().title, "File Replaced");
    EXPECT_EQ(TestFiles::read(dir.filePath("elsewhere.txt")), "typed");
}

// Never through a link nor inside a .git: a recovery folder that is either refuses, and nothing
// lands where the link leads.
TEST(EditRecovery, RefusesAFolderThatIsALinkOrInsideGit)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("elsewhere");
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("Recovery")));
    for (const QString &folder : {dir.filePath("Recovery"), dir.filePath("repo/.git/Recovery")}) {
        SCOPED_TRACE(folder.toStdString());
        const std::optional<QString> error = EditRecovery(folder).keep("/r/a.txt", "/r", "typed");
        EXPECT_TRUE(error.has_value());
        EXPECT_TRUE(EditRecovery(folder).entries().isEmpty());
    }
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("repo/.git")));

    // A document whose edits have nowhere to go says so: they are reported lost, not kept.
    const QString path = TestFiles::write(dir.filePath("a.txt"), "on disk");
    QFile::setPermissions(path, QFile::ReadOwner);
    EditorDocument doc;
    openAndWait(doc, path);
    doc.edit("typed");
    QString why;
    EditRecovery linked(dir.filePath("Recovery"));
    EXPECT_EQ(doc.keepAtEnd(linked, "k", {}, &why), EditorDocument::EndResult::lost);
    EXPECT_FALSE(why.isEmpty());
}

// Run only as the stand-in program of the test below: takes every kept entry, as a start does
// before it asks about them, says how many, and waits to be killed.
TEST(EditRecoveryTaking, StandInProgram)
{
    const QString folder = qEnvironmentVariable(kTakerFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "the stand-in program of AnEntryIsOneProgramsAtATimeAndOutlivesAKillOfItsTaker";
    RecoverySession mark(folder);
    const EditRecovery recovery(folder);
    int taken = 0;
    for (const EditRecovery::Entry &entry : recovery.entries())
        taken += recovery.take(entry, mark.id()) ? 1 : 0;
    // Whole when it appears: the test reads it as soon as it is there.
    TestFiles::write(folder + ".taken-count.part", QByteArray::number(taken));
    QFile::rename(folder + ".taken-count.part", folder + ".taken-count");
    QEventLoop forever;
    forever.exec();
}

// Two starts list the same kept edits; one takes them. While it runs they are out of the
// other's reach: not listed, not taken, and what the other does with its own listing (Discard)
// deletes nothing. A kill -9 of the taker leaves them for the next start, which can take them.
TEST(EditRecoveryTaking, AnEntryIsOneProgramsAtATimeAndOutlivesAKillOfItsTaker)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Recovery");
    const QString path = dir.filePath("notes.txt");
    const EditRecovery recovery(folder);
    ASSERT_EQ(recovery.keep(path, QString(), "first window"), std::nullopt);
    ASSERT_EQ(recovery.keep(path, QString(), "second window"), std::nullopt);
    const QList<EditRecovery::Entry> listedHere = recovery.entries();
    ASSERT_EQ(listedHere.size(), 2);

    QProcess taker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kTakerFolderVariable), folder);
    taker.setProcessEnvironment(env);
    taker.setProgram(QCoreApplication::applicationFilePath());
    taker.setArguments({QStringLiteral("--gtest_filter=EditRecoveryTaking.StandInProgram")});
    taker.setStandardInputFile(QProcess::nullDevice());
    taker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    taker.start();
    ASSERT_TRUE(taker.waitForStarted(10000));
    const QString count = folder + ".taken-count";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(count) || taker.state() == QProcess::NotRunning; },
                                30000));
    EXPECT_EQ(TestFiles::read(count), "2") << taker.readAllStandardOutput().toStdString();

    RecoverySession here(folder);
    EXPECT_TRUE(recovery.entries().isEmpty());
    for (const EditRecovery::Entry &entry : listedHere) {
        EXPECT_FALSE(recovery.take(entry, here.id()).has_value());
        recovery.discard(entry);
    }

    ::kill(pid_t(taker.processId()), SIGKILL);
    ASSERT_TRUE(taker.waitForFinished(10000));
    QStringList texts;
    for (const EditRecovery::Entry &entry : recovery.entries()) {
        texts << entry.text;
        EXPECT_TRUE(recovery.take(entry, here.id()).has_value()) << entry.file.toStdString();
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"first window", "second window"}));
}

// Entries of one file are told apart by their window, when they were kept, and their lines.
TEST(EditRecovery, DescribesAnEntryByItsWindowTimeAndLines)
{
    EditRecovery::Entry entry;
    entry.window = 2;
    entry.keptAt = QDateTime(QDate(2024, 5, 3), QTime(14, 3, 22), Qt::LocalTime).toUTC();
    const struct {
        const char *text;
        const char *lines;
    } rows[] = {{"", "0 lines"}, {"one", "1 line"}, {"one\n", "1 line"}, {"one\ntwo", "2 lines"}, {"a\nb\nc\n", "3 lines"}};
    for (const auto &row : rows) {
        entry.text = QString::fromLatin1(row.text);
        EXPECT_EQ(EditRecovery::describe(entry), QStringLiteral("window 2, kept 3 May 2024 14:03:22, %1").arg(row.lines))
            << row.text;
    }
}

// A disk that filled up before a start: the start takes the room the one before set aside for
// its mark, so it can still list what it fails to keep; with no room set aside either, its mark
// is left empty, and the next start says that run could list nothing, never silence.
TEST(RecoverySessionRoom, AStartOnAFullDiskStillSaysWhatItCouldNotKeep)
{
    // A full disk takes no new bytes; bytes a file already has can be written over.
    bool full = false;
    const RecoverySession::Writer writer = [&full](int fd, const char *data, size_t size) -> ssize_t {
        struct stat info {};
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (full && (::fstat(fd, &info) != 0 || at + off_t(size) > info.st_size)) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    const struct {
        const char *name;
        bool roomSetAside;
        QList<RecoverySession::NotKept> said;
    } cases[] = {
        {"room set aside", true, {{"/w/notes.txt", "No space left"}}},
        {"no room at all", false, {{}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.filePath("Recovery");
        full = false;
        { RecoverySession earlier(folder, writer); } // a clean end, with room left for the next
        if (!c.roomSetAside) {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                ASSERT_TRUE(QFile::remove(QDir(folder).filePath(name)));
        }
        full = true;
        {
            RecoverySession onAFullDisk(folder, writer);
            ASSERT_TRUE(onAFullDisk.isMarked());
            EXPECT_EQ(onAFullDisk.hasRoom(), c.roomSetAside);
            onAFullDisk.noteNotKept("/w/notes.txt", "No space left");
            EXPECT_TRUE(RecoverySession::collectEnded(folder).isEmpty()); // still running
        }
        EXPECT_EQ(RecoverySession::collectEnded(folder), c.said);
        EXPECT_TRUE(RecoverySession::collectEnded(folder).isEmpty()); // said once
    }
}
