#include "ViewModels/Editor/EditorAutoSave.h"

#include "Services/Preferences.h"
#include "ViewModels/Editor/EditorDocument.h"

#include <support/FakeClock.h>
#include <support/ScriptedPrompter.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include "support/TestFiles.h"

namespace {

class EditorAutoSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestFiles::write(path, "one");
        QSignalSpy loaded(&doc, &EditorDocument::loaded);
        doc.open(path);
        ASSERT_TRUE(loaded.wait(10000));
    }

    QTemporaryDir dir;
    QString path = dir.filePath("a.txt");
    Preferences prefs{dir.filePath("prefs.json")};
    FakeClock clock;
    ScriptedPrompter prompter; // an auto-save never asks: any question would show up here
    EditorDocument doc{clock};
    EditorAutoSave autoSave{doc, prefs, clock};
};

// The file is written one second after the last keystroke, not after the first, and only once.
TEST_F(EditorAutoSaveTest, SavesASecondAfterTheLastEdit)
{
    doc.edit("one!");
    clock.advance(600);
    doc.edit("one!!");
    clock.advance(EditorAutoSave::kDelayMs - 1);
    EXPECT_EQ(TestFiles::read(path), "one");
    EXPECT_TRUE(autoSave.isPending());
    QSignalSpy saved(&doc, &EditorDocument::saved);
    clock.advance(1);
    EXPECT_EQ(TestFiles::read(path), "one!!");
    EXPECT_FALSE(doc.hasUnsavedChanges());
    EXPECT_EQ(saved.size(), 1);
    clock.advance(5000);
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(prompter.questions().isEmpty());
}

// Off (stored off, or switched off while a save waits): the edits stay unsaved until the user saves.
TEST_F(EditorAutoSaveTest, NothingIsWrittenWhileTheSettingIsOff)
{
    for (const bool offBeforeTyping : {true, false}) {
        SCOPED_TRACE(offBeforeTyping ? "off before typing" : "switched off while waiting");
        prefs.setValue("enableAutoSave", !offBeforeTyping);
        doc.edit(offBeforeTyping ? "typed while off" : "typed while on");
        prefs.setValue("enableAutoSave", false);
        clock.advance(10 * EditorAutoSave::kDelayMs);
        EXPECT_EQ(TestFiles::read(path), "one");
        EXPECT_TRUE(doc.hasUnsavedChanges());
        EXPECT_FALSE(autoSave.isPending());
    }
    prefs.setValue("enableAutoSave", true);
    doc.edit("typed while on again");
    clock.advance(EditorAutoSave::kDelayMs);
    EXPECT_EQ(TestFiles::read(path), "typed while on again");
}

// A file another program changed is never overwritten behind the user's back, and the auto-save
// asks nothing: the edits stay, the notice says why, and Save still asks which version to keep.
TEST_F(EditorAutoSaveTest, AFileChangedOnDiskIsLeftForTheUserWithoutAQuestion)
{
    TestFiles::write(path, "changed by another program");
    doc.edit("mine");
    clock.advance(EditorAutoSave::kDelayMs);
    EXPECT_EQ(TestFiles::read(path), "changed by another program");
    EXPECT_TRUE(doc.hasUnsavedChanges());
    EXPECT_EQ(doc.content(), "mine");
    EXPECT_TRUE(doc.notice().contains("not saved automatically")) << doc.notice().toStdString();
    EXPECT_TRUE(prompter.questions().isEmpty());
}

/// Files this process writes are cut at `bytes` while it lives, as a full disk cuts them: a
/// write past it fails (EFBIG) for root too, where a read-only folder would not hold.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedAction = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { lift(); }
    void lift()
    {
        if (m_lifted)
            return;
        m_lifted = true;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_savedAction);
    }

private:
    rlimit m_saved {};
    sighandler_t m_savedAction = SIG_DFL;
    bool m_lifted = false;
};

// A failed auto-save (the disk full) keeps the edits and tries again by itself: once there is
// room, they are on disk within five seconds without another keystroke, and no question is asked.
TEST_F(EditorAutoSaveTest, AFailedWriteIsTriedAgainUntilThereIsRoom)
{
    static_assert(EditorAutoSave::kRetryMs <= 5000);
    FileSizeLimit full(4);
    doc.edit("edits longer than the room left");
    clock.advance(EditorAutoSave::kDelayMs);
    EXPECT_EQ(TestFiles::read(path), "one");
    EXPECT_TRUE(doc.hasUnsavedChanges());
    EXPECT_TRUE(doc.notice().contains("Auto-save could not write")) << doc.notice().toStdString();
    // Still full: every try fails the same way and keeps the edits.
    clock.advance(3 * EditorAutoSave::kRetryMs);
    EXPECT_EQ(TestFiles::read(path), "one");
    EXPECT_TRUE(autoSave.isPending());

    full.lift();
    clock.advance(5000);
    EXPECT_EQ(TestFiles::read(path), "edits longer than the room left");
    EXPECT_FALSE(doc.hasUnsavedChanges());
    EXPECT_EQ(doc.notice(), "");
    EXPECT_FALSE(autoSave.isPending());
    EXPECT_TRUE(prompter.questions().isEmpty());
}

// Edits restored from an earlier end are no keystroke: they wait for the user's Save (or the next
// keystroke) instead of being written a second later; a read-only document takes none. The next
// keystroke saves them only when the file still holds the version they were typed on: one
// another program wrote since (or nobody knows which) is never replaced unseen, and Save asks.
TEST_F(EditorAutoSaveTest, RestoredEditsWaitForTheUserAndNeverReplaceAChangeUnseen)
{
    const struct {
        const char *what;
        QByteArray base;
        bool keystrokeSaves;
    } cases[] = {
        {"typed on the file as it is", QCryptographicHash::hash("one", QCryptographicHash::Sha1), true},
        {"typed on a version written over since", QCryptographicHash::hash("zero", QCryptographicHash::Sha1), false},
        {"typed on an unknown version", QByteArray(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype asked = prompter.questions().size();
        TestFiles::write(path, "one");
        QSignalSpy loaded(&doc, &EditorDocument::loaded);
        doc.open(path);
        ASSERT_TRUE(loaded.wait(10000));
        ASSERT_TRUE(doc.restoreEdits("kept from the last run", c.base));
        EXPECT_TRUE(doc.hasUnsavedChanges());
        EXPECT_EQ(doc.notice().contains("saving asks which version to keep"), !c.keystrokeSaves)
            << doc.notice().toStdString();
        EXPECT_FALSE(autoSave.isPending());
        clock.advance(10 * EditorAutoSave::kDelayMs);
        EXPECT_EQ(TestFiles::read(path), "one");
        EXPECT_EQ(doc.content(), "kept from the last run");

        doc.edit("kept from the last run, and typed");
        clock.advance(EditorAutoSave::kDelayMs);
        EXPECT_EQ(TestFiles::read(path), c.keystrokeSaves ? "kept from the last run, and typed" : "one");
        EXPECT_EQ(prompter.questions().size(), asked);
        if (c.keystrokeSaves)
            continue;
        EXPECT_TRUE(doc.hasUnsavedChanges());
        // The user's Save asks, as for any change on disk; Overwrite then writes, and from then on
        // the file is the edits' own version again.
        prompter.answerAlert(QStringLiteral("Overwrite"));
        EXPECT_EQ(doc.save(prompter), EditorDocument::SaveResult::saved);
        ASSERT_EQ(prompter.questions().size(), asked + 1);
        EXPECT_EQ(prompter.lastQuestion().title, "File Changed on Disk");
        EXPECT_EQ(prompter.lastQuestion().buttons, EditorDocument::externalChangeButtons());
        EXPECT_EQ(TestFiles::read(path), "kept from the last run, and typed");
        doc.edit("and more");
        clock.advance(EditorAutoSave::kDelayMs);
        EXPECT_EQ(TestFiles::read(path), "and more");
    }

    doc.open(QString());
    EXPECT_FALSE(doc.restoreEdits("nowhere to go", {}));
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

} // namespace
