#include "ViewModels/Editor/EditRecovery.h"
#include "ViewModels/Editor/EditorDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

#include <sys/stat.h>

namespace {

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
        // The write fails: its folder cannot take a new file (as on a full disk).
        {"write fails",
         [](const QString &path) { QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::ExeOwner); },
         EditorDocument::EndResult::keptAside, "on disk"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (::geteuid() == 0 && std::string(row.what) == "write fails")
            continue; // root writes into any folder
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("tree");
        const QString path = TestFiles::write(dir.filePath("tree/a.txt"), "on disk");
        EditRecovery recovery(dir.filePath("data/Recovery"));
        EditorDocument doc;
        openAndWait(doc, path);
        doc.edit("typed");
        row.afterTyping(path);
        QString error;
        EXPECT_EQ(doc.keepAtEnd(recovery, &error), row.result) << error.toStdString();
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

// The same file kept twice is one entry holding the later text; another file is another entry.
TEST(EditRecovery, OneEntryPerFileHoldingTheLatestEdits)
{
    QTemporaryDir dir;
    EditRecovery recovery(dir.filePath("Recovery"));
    ASSERT_EQ(recovery.keep("/r/a.txt", "/r", "first"), std::nullopt);
    ASSERT_EQ(recovery.keep("/r/a.txt", "/r", "second\n\u00e9"), std::nullopt);
    ASSERT_EQ(recovery.keep("/r/b.txt", "/r", ""), std::nullopt);
    QList<EditRecovery::Entry> kept = recovery.entries();
    ASSERT_EQ(kept.size(), 2);
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
    EXPECT_EQ(kept.at(0).text, QStringLiteral("second\n\u00e9"));
    EXPECT_EQ(kept.at(0).workingTree, "/r");
    EXPECT_EQ(kept.at(1).text, "");
    EXPECT_EQ(QDir(recovery.folder()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporaries left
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
    EXPECT_EQ(doc.keepAtEnd(linked, &why), EditorDocument::EndResult::lost);
    EXPECT_FALSE(why.isEmpty());
}
