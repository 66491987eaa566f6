#include "ViewModels/Editor/EditKeeper.h"

#include "ViewModels/Editor/EditorDocument.h"
#include "ViewModels/Editor/OpenDocuments.h"

#include <support/FakeClock.h>
#include <support/ScriptedPrompter.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

void openForKeeping(EditorDocument &doc, const QString &path)
{
    QSignalSpy loaded(&doc, &EditorDocument::loaded);
    doc.open(path);
    ASSERT_TRUE(loaded.wait(10000));
}

QStringList keptTextsOf(const EditRecovery &recovery, const QString &path)
{
    QStringList texts;
    for (const EditRecovery::Entry &entry : recovery.entries())
        if (entry.path == path)
            texts << entry.text;
    texts.sort();
    return texts;
}

class EditKeeperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkdir("tree");
        path = TestFiles::write(dir.filePath("tree/a.txt"), "on disk");
    }

    QTemporaryDir dir;
    QString path;
    FakeClock clock;
    EditRecovery recovery{dir.filePath("data/Recovery")};
    OpenDocuments documents; ///< the application's windows' editors
};

} // namespace

// Edits reach the recovery folder within kEveryMs of being typed, without any end: a kill loses
// seconds at most. The entry follows the edits, goes once they are saved, and while the
// program runs another start does not offer it (its edits are still in the window).
TEST_F(EditKeeperTest, EditsAreKeptAsTheyAreMadeAndGoOnceSaved)
{
    EditorDocument doc(clock);
    documents.add(doc);
    openForKeeping(doc, path);
    std::optional<EditKeeper> keeper;
    keeper.emplace(recovery, clock, documents);
    keeper->start();
    doc.edit("typed");
    EXPECT_TRUE(QDir(recovery.folder()).entryList({"*.json"}, QDir::Files).isEmpty());
    clock.advance(EditKeeper::kEveryMs);
    keeper->waitForKeeps();
    const QStringList written = QDir(recovery.folder()).entryList({"*.json"}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(recovery.entries().isEmpty()); // the running program's own

    doc.edit("typed more");
    clock.advance(EditKeeper::kEveryMs);
    keeper->waitForKeeps();
    EXPECT_EQ(QDir(recovery.folder()).entryList({"*.json"}, QDir::Files), written);
    EXPECT_EQ(TestFiles::read(recovery.folder() + "/" + written.first()).contains("typed more"), true);

    // The program is gone without an end of its own (its mark unlocked): the next start sees them.
    const QString session = keeper->session();
    keeper.reset();
    EXPECT_FALSE(RecoverySession::isAlive(recovery.folder(), session));
    EXPECT_EQ(keptTextsOf(recovery, path), QStringList{"typed more"});

    keeper.emplace(recovery, clock, documents);
    keeper->start();
    doc.edit("typed again");
    clock.advance(EditKeeper::kEveryMs);
    keeper->waitForKeeps();
    ScriptedPrompter prompter;
    EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::saved);
    EXPECT_EQ(TestFiles::read(path), "typed again");
    keeper.reset();
    EXPECT_EQ(keptTextsOf(recovery, path), QStringList{"typed more"}); // the earlier run's, untouched
}

// Two editors (two windows) with edits of one file, and edits kept from a run
// left for later: each stays kept, none replaces another.
TEST_F(EditKeeperTest, EditsOfOneFileInTwoEditorsAreBothKept)
{
    ASSERT_EQ(recovery.keep(path, dir.filePath("tree"), "left for later"), std::nullopt);
    QFile::setPermissions(path, QFile::ReadOwner); // the end cannot save them either
    EditorDocument first(clock);
    EditorDocument second(clock);
    documents.add(first);
    documents.add(second);
    openForKeeping(first, path);
    openForKeeping(second, path);
    {
        EditKeeper keeper(recovery, clock, documents);
        first.edit("first window");
        keeper.keepNow();
        keeper.waitForKeeps();
        second.edit("second window");
        keeper.keepNow();
        keeper.waitForKeeps();
        keeper.keepAtEnd();
    }
    EXPECT_EQ(keptTextsOf(recovery, path), (QStringList{"first window", "left for later", "second window"}));
}

// A window closed with its edits discarded, or moved on to another file, leaves no entry behind:
// only what the user did not settle is offered again.
TEST_F(EditKeeperTest, SettledEditsLeaveNoEntry)
{
    const QString other = TestFiles::write(dir.filePath("tree/b.txt"), "b");
    QFile::setPermissions(path, QFile::ReadOwner);
    EditKeeper keeper(recovery, clock, documents);
    {
        EditorDocument doc(clock);
        documents.add(doc);
        openForKeeping(doc, path);
        doc.edit("typed into a read-only file");
        keeper.keepNow();
        keeper.waitForKeeps();
        ScriptedPrompter prompter;
        prompter.answerAlert(QStringLiteral("Discard Edits"));
        ASSERT_TRUE(doc.switchTo(other, prompter));
        EXPECT_EQ(prompter.questions().size(), 1);
        QSignalSpy loaded(&doc, &EditorDocument::loaded);
        ASSERT_TRUE(loaded.wait(10000));
        doc.edit("b typed");
        keeper.keepNow();
        keeper.waitForKeeps();
        EXPECT_TRUE(keptTextsOf(recovery, path).isEmpty());
    }
    keeper.waitForKeeps();
    // The window closed (its question answered): its entry went with it.
    EXPECT_TRUE(QDir(recovery.folder()).entryList({"*.json"}, QDir::Files).isEmpty());
}

// When the edits cannot be written (a full disk), the editor says at once that they are only in
// its window, the program's mark lists the file for the next start, and both clear once a
// write succeeds again.
TEST_F(EditKeeperTest, EditsThatCannotBeKeptAreSaidOnScreenAndAtTheNextStart)
{
    bool full = true;
    recovery.setWriter([&](int fd, const char *data, size_t size) -> ssize_t {
        if (full) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    });
    EditorDocument doc(clock);
    documents.add(doc);
    openForKeeping(doc, path);
    {
        EditKeeper keeper(recovery, clock, documents);
        keeper.start();
        doc.edit("typed on a full disk");
        clock.advance(EditKeeper::kEveryMs);
        keeper.waitForKeeps();
        EXPECT_TRUE(doc.notice().contains("only in this window")) << doc.notice().toStdString();
        EXPECT_TRUE(doc.notice().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
        ASSERT_EQ(keeper.mark().notKept().size(), 1);
        EXPECT_EQ(keeper.mark().notKept().first().path, path);
        EXPECT_TRUE(RecoverySession::collectEnded(recovery.folder()).isEmpty()); // still running

        full = false;
        clock.advance(EditKeeper::kEveryMs);
        keeper.waitForKeeps();
        EXPECT_EQ(doc.notice(), "");
        EXPECT_TRUE(keeper.mark().notKept().isEmpty());

        full = true;
        doc.edit("typed on a full disk again");
        clock.advance(EditKeeper::kEveryMs);
        keeper.waitForKeeps();
        EXPECT_FALSE(doc.notice().isEmpty());
        // The end cannot keep them either: the mark keeps saying so.
        QFile::setPermissions(path, QFile::ReadOwner);
        doc.edit("typed into a read-only file on a full disk");
        const QList<EditKeeper::Ended> ended = keeper.keepAtEnd();
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(EditorDocument::EndResult(ended.first().result), EditorDocument::EndResult::lost);
    }
    const QList<RecoverySession::NotKept> lost = RecoverySession::collectEnded(recovery.folder());
    ASSERT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.first().path, path);
    EXPECT_TRUE(lost.first().reason.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_TRUE(RecoverySession::collectEnded(recovery.folder()).isEmpty()); // said once
    // What could be kept before the disk filled up is still offered.
    EXPECT_EQ(keptTextsOf(recovery, path), QStringList{"typed on a full disk"});
}

// Two applications in one process (as tests build them): each keeper keeps the edits of its own
// application's editors only, and numbers their windows among them alone.
TEST_F(EditKeeperTest, AKeeperFollowsOnlyTheEditorsOfItsOwnApplication)
{
    QFile::setPermissions(path, QFile::ReadOwner); // the end cannot save them: they are kept
    OpenDocuments otherDocuments;
    EditorDocument other(clock); // the other application's editor, made first
    otherDocuments.add(other);
    EditorDocument mine(clock);
    documents.add(mine);
    documents.add(mine); // listed once
    for (EditorDocument *doc : {&other, &mine})
        openForKeeping(*doc, path);
    other.edit("the other application's");
    mine.edit("this application's");
    {
        EditKeeper keeper(recovery, clock, documents);
        keeper.keepNow();
        keeper.waitForKeeps();
        const QList<EditKeeper::Ended> ended = keeper.keepAtEnd();
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended.first().path, path);
    }
    const QList<EditRecovery::Entry> kept = recovery.entries();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().text, "this application's");
    EXPECT_EQ(kept.first().window, 1);
}

// A disk that stalls never stalls typing: the keeper's writes wait on their own queue, and the
// window's thread goes on while one hangs; the edits land once the disk answers.
TEST_F(EditKeeperTest, AStalledDiskNeverHoldsTheWindowsThread)
{
    std::mutex mutex;
    std::condition_variable answered;
    bool released = false;
    std::atomic<bool> writing{false};
    std::thread::id writer;
    recovery.setWriter([&](int fd, const char *data, size_t size) -> ssize_t {
        std::unique_lock lock(mutex);
        writer = std::this_thread::get_id();
        writing = true;
        // Bounded, so a keeper that writes on the caller's thread fails below instead of hanging.
        answered.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        return ::write(fd, data, size);
    });
    EditorDocument doc(clock);
    documents.add(doc);
    openForKeeping(doc, path);
    EditKeeper keeper(recovery, clock, documents);
    keeper.start();
    doc.edit("typed while the disk stalls");
    clock.advance(EditKeeper::kEveryMs);
    // Back here while the write hangs: the window's thread never waited on the disk.
    {
        std::unique_lock lock(mutex);
        EXPECT_FALSE(released);
        EXPECT_NE(writer, std::this_thread::get_id());
        released = true;
    }
    answered.notify_all();
    keeper.waitForKeeps();
    EXPECT_TRUE(writing);
    EXPECT_EQ(doc.notice(), "");
    EXPECT_EQ(TestFiles::read(recovery.folder() + "/" + QDir(recovery.folder()).entryList({"*.json"}, QDir::Files).value(0))
                  .contains("typed while the disk stalls"),
              true);
}
