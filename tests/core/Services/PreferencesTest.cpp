/*
 * Tests the preference store as a file on disk: what survives a reload, when its signals fire, and
 * what happens if the file cannot be read or written. Most tests build a Preferences on a path in
 * a temporary folder, change it, then open a second one on the same path to see what really
 * landed. A file that cannot be read is moved aside, and a write that fails stays in memory until
 * a later sync() succeeds.
 */
#include <Services/Preferences.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/TestFiles.h"

#include <functional>
#include <sys/stat.h>

TEST(Preferences, ValuesKeepTheirTypeAcrossAReload)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.json");
    {
        // Nothing calls sync() here, so the values must be on disk by the time this object is
        // destroyed at the end of the block.
        Preferences prefs(file);
        prefs.setValue("flag", true);
        prefs.setValue("count", 42);
        prefs.setValue("ratio", 0.5);
        prefs.setValue("name", "zelto");
        prefs.setValue("paths", QStringList{"/a", "/b"});
        prefs.setValue("map", QVariantMap{{"k", 1}});
        prefs.setValue("key/with/slashes", "kept");
    }
    Preferences reloaded(file);
    EXPECT_EQ(reloaded.value("flag").typeId(), QMetaType::Bool);
    EXPECT_TRUE(reloaded.boolValue("flag"));
    EXPECT_EQ(reloaded.intValue("count"), 42);
    // JSON has a single number type, so the store has to tell 42 from 0.5 itself when loading;
    // otherwise counts would come back as doubles.
    EXPECT_NE(reloaded.value("count").typeId(), QMetaType::Double);
    EXPECT_EQ(reloaded.value("ratio").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(reloaded.doubleValue("ratio"), 0.5);
    EXPECT_EQ(reloaded.stringValue("name"), "zelto");
    EXPECT_EQ(reloaded.stringList("paths"), (QStringList{"/a", "/b"}));
    EXPECT_EQ(reloaded.value("map").toMap().value("k").toInt(), 1);
    EXPECT_EQ(reloaded.stringValue("key/with/slashes"), "kept");
}

TEST(Preferences, ChangedFiresOncePerWriteAndOnlyForRealRemovals)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("prefs.json"));
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setValue("a", 1);
    prefs.setValue("a", 2);
    prefs.remove("a");
    // Two writes and one real removal make three signals; removing a key that is not there stays
    // silent.
    prefs.remove("missing");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "a");
}

TEST(Preferences, ACorruptFileReadsAsEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    Preferences prefs(file);
    EXPECT_FALSE(prefs.contains("anything"));
    EXPECT_EQ(prefs.stringValue("anything", "fallback"), "fallback");
}

// What the store finds at its path at start and cannot read is kept under a dated name beside
// it, never read as preferences, never overwritten; the store starts empty and works.
TEST(Preferences, AnUnreadableFileIsSetAsideUnderADatedNameAndTheStoreStartsEmpty)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        QString reason;     // part of the reason given
        QByteArray kept;    // the bytes kept beside, for a regular file
    };
    const auto write = [](const QByteArray &bytes) {
        // Returns a function to be run later, so the bytes are captured by value; a reference
        // would dangle once write() has returned. A failed ASSERT in here leaves only this lambda,
        // not the test that called it.
        return [bytes](const QString &path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
    };
    const QByteArray trailingComma = "{\n  \"theme\": \"dark\",\n  \"editorFontSize\": 15,\n}\n";
    // The first two cases are ordinary files with bad content, and their bytes must survive. The
    // others are not files at all: a plain blocking open of a FIFO for reading waits for a writer,
    // so a store that tried it would hang.
    const Case cases[] = {
        {"a trailing comma", write(trailingComma), "not valid JSON", trailingComma},
        {"JSON that is not one object", write("[1, 2]"), "does not hold one JSON object", "[1, 2]"},
        {"a FIFO", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "not a regular file", {}},
        {"a folder", [](const QString &path) { ASSERT_TRUE(QDir().mkdir(path)); }, "not a regular file", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("preferences.json");
        c.make(file);
        {
            Preferences prefs(file);
            ASSERT_TRUE(prefs.setAside().has_value());
            const Preferences::SetAside aside = *prefs.setAside();
            EXPECT_TRUE(aside.reason.contains(c.reason)) << aside.reason.toStdString();
            // A name such as preferences.unreadable-2025-03-04-080910.json fits.
            EXPECT_TRUE(QRegularExpression("^preferences\\.unreadable-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.json$")
                            .match(QFileInfo(aside.path).fileName())
                            .hasMatch())
                << aside.path.toStdString();
            EXPECT_EQ(QFileInfo(aside.path).absolutePath(), QFileInfo(file).absolutePath());
            EXPECT_TRUE(prefs.allKeys().isEmpty());
            prefs.setValue("theme", "light");
            prefs.sync();
            // Empty for the FIFO and the folder, which have no bytes to compare; for them it is
            // enough that something exists under the new name.
            if (!c.kept.isEmpty()) {
                QFile kept(aside.path);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), c.kept);
            } else {
                EXPECT_TRUE(QFileInfo(aside.path).exists() || QFileInfo(aside.path).isSymLink());
            }
        }
        // The path now holds the file the store wrote itself, so nothing is set aside a second
        // time.
        Preferences reopened(file);
        EXPECT_FALSE(reopened.setAside().has_value());
        EXPECT_EQ(reopened.stringValue("theme"), "light");
    }

    // A readable file, an empty one and none at all are the store's own.
    for (const QByteArray &bytes : {QByteArray("{\"a\": 1}"), QByteArray(" \n")}) {
        QTemporaryDir dir;
        const QString file = dir.filePath("preferences.json");
        write(bytes)(file);
        Preferences prefs(file);
        EXPECT_FALSE(prefs.setAside().has_value());
        EXPECT_TRUE(QDir(dir.path()).entryList({"*unreadable*"}, QDir::AllEntries | QDir::System).isEmpty());
    }
    QTemporaryDir empty;
    EXPECT_FALSE(Preferences(empty.filePath("preferences.json")).setAside().has_value());
}

// Two unreadable files within the same second: neither replaces the other.
TEST(Preferences, ASecondSetAsideNeverReplacesTheFirst)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.json");
    QStringList kept;
    // Each pass puts a new broken file at the path the previous store has freed. The two contents
    // differ, so the loop below can tell whether one replaced the other.
    for (const QByteArray &bytes : {QByteArray("{,"), QByteArray("{,,")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        Preferences prefs(file);
        ASSERT_TRUE(prefs.setAside().has_value());
        kept << prefs.setAside()->path;
    }
    ASSERT_NE(kept.at(0), kept.at(1));
    for (int i = 0; i < 2; ++i) {
        QFile f(kept.at(i));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), i == 0 ? QByteArray("{,") : QByteArray("{,,"));
    }
}

TEST(Preferences, AFailedWriteIsToldOnceKeptAndWrittenWhenItCan)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("config");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/preferences.json";
    Preferences prefs(file);
    prefs.setValue("ShowHiddenFiles", false);
    prefs.sync();
    EXPECT_TRUE(prefs.writeFailure().isEmpty());

    // A file where the folder was: no write lands there, whoever runs the test.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Removing write permission would not stop root, but a path that runs through a regular file
    // fails for everyone.
    TestFiles::write(folder, "not a folder");
    QSignalSpy told(&prefs, &Preferences::writeFailureChanged);
    prefs.setValue("ShowHiddenFiles", true);
    prefs.sync();
    ASSERT_EQ(told.count(), 1);
    EXPECT_TRUE(prefs.writeFailure().contains(folder)) << prefs.writeFailure().toStdString();
    EXPECT_TRUE(prefs.writeFailure().contains("Not a directory")) << prefs.writeFailure().toStdString();
    EXPECT_TRUE(prefs.boolValue("ShowHiddenFiles")) << "the change lives on in memory";
    prefs.setValue("AutoRefreshInterval", 30);
    prefs.sync();
    EXPECT_EQ(told.count(), 1) << "a failure goes on without being told again";

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // No value is set before this call, so the pending changes must be written by sync() alone.
    // The second signal reports the recovery, and the reread finds both changes made while writing
    // failed.
    prefs.sync();
    EXPECT_EQ(told.count(), 2);
    EXPECT_TRUE(prefs.writeFailure().isEmpty());
    Preferences reread(file);
    EXPECT_TRUE(reread.boolValue("ShowHiddenFiles"));
    EXPECT_EQ(reread.intValue("AutoRefreshInterval"), 30);
}
