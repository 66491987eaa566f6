/*
 * Resolves the specs folder, picks the next spec number, builds a time stamp and writes bug
 * reports, with the files kept in temporary folders. The writer test brings the parts together: it
 * makes the folder, numbers the reports one after the other, fills in the system name and notes
 * its own write. Times and clocks are passed in, so the results do not depend on when the tests
 * run.
 */
#include <Services/BugReportWriter.h>
#include <Services/OwnWrites.h>
#include <Services/Preferences.h>
#include <Services/SpecsFolder.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/FakeClock.h"
#include "support/TestFiles.h"

namespace {

// Numbering looks at names, so empty files are enough. ASSERT_TRUE returns from this helper alone;
// the calling test goes on after a failure here.
void createEmpty(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(SpecsFolder, StaysInsideTheRepository)
{
    struct Case {
        QString value;
        // nullopt means the value is refused. An empty value is not refused: it stands for the
        // repository itself.
        std::optional<QString> expected;
    };
    // Dots are resolved before the result is judged: a/../b ends in /repo/b and is accepted, while
    // a/../../out climbs above /repo and is refused. The tilde is not expanded.
    const QList<Case> cases = {
        {"specs", QString("/repo/specs")},
        {"docs/specs/", QString("/repo/docs/specs")},
        {"a/../b", QString("/repo/b")},
        {"", QString("/repo")},
        {"..", std::nullopt},
        {"../elsewhere", std::nullopt},
        {"a/../../out", std::nullopt},
        {"/etc", std::nullopt},
        {"~/specs", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpecsFolder::resolve("/repo/", c.value), c.expected) << c.value.toStdString();
}

TEST(BugReportWriter, NumbersFromEntriesThatStartWithDigitsAndADash)
{
    struct Case {
        const char *name;
        QStringList files;
        QStringList folders;
        int expected;
    };
    // The number is one above the highest found, with files and folders counted together: 3, 10
    // and 12 give 13. Leading zeros are plain decimal, so 0012 also gives 13. A number too large
    // to hold is passed over, leaving 4 and the answer 5.
    const QList<Case> cases = {
        {"empty", {}, {}, 1},
        {"no numbered names", {"readme.md", "x-1.md", "-3-x.md"}, {}, 1},
        {"files and a folder", {"3-a.md", "10-b.md"}, {"12-assets"}, 13},
        {"leading zeros", {"0012-x.md"}, {}, 13},
        {"any extension counts", {"7-notes.txt"}, {}, 8},
        {"too large is skipped", {"99999999999999999999999-x.md", "4-y.md"}, {}, 5},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        for (const QString &f : c.files)
            createEmpty(dir.filePath(f));
        for (const QString &d : c.folders)
            QDir(dir.path()).mkdir(d);
        EXPECT_EQ(BugReportWriter::nextSpecNumber(dir.path()), c.expected) << c.name;
    }
    EXPECT_EQ(BugReportWriter::nextSpecNumber("/no/such/folder"), 1);
}

TEST(BugReportWriter, TimeStampFollowsTheLocaleWithoutColons)
{
    const QTime time(9, 41, 7);
    EXPECT_EQ(BugReportWriter::timeStamp(time, QLocale(QLocale::German, QLocale::Germany)), "09-41-07");
    const QString us = BugReportWriter::timeStamp(time, QLocale(QLocale::English, QLocale::UnitedStates));
    // The character before AM depends on the locale data, so the two ends are compared and not the
    // whole text.
    EXPECT_FALSE(us.contains(':'));
    EXPECT_TRUE(us.startsWith("9-41-07")) << us.toStdString();
    EXPECT_TRUE(us.endsWith("AM")) << us.toStdString();
}

TEST(BugReportWriter, WritesTheTemplateWithTheRunningSystemAndANewNumber)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("specs/nested");   // created on demand
    const QDateTime now(QDate(2026, 1, 2), QTime(14, 5, 9));
    FakeClock clock;
    OwnWrites ownWrites(clock);
    const BugReportWriter::Result first = BugReportWriter::write(folder, "It crashed\non save", now, &ownWrites);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_TRUE(ownWrites.covers(first.path, clock.now())) << "noted where the caller said";
    EXPECT_TRUE(first.fileName.startsWith("1-bug-report-"));
    const QString text = QString::fromUtf8(TestFiles::read(first.path, {}));
    EXPECT_TRUE(text.startsWith("# Bug Report: "));
    EXPECT_TRUE(text.contains("## Description\nIt crashed\non save\n\n## Steps to Reproduce\n"));
    EXPECT_TRUE(text.contains("- OS: " + BugReportWriter::osName() + "\n"));
    EXPECT_FALSE(text.contains("macOS"));
    EXPECT_TRUE(text.endsWith("---\n*AI Enhancement: Enabled*"));

    // Same second: a new number, so nothing is replaced.
    const BugReportWriter::Result second = BugReportWriter::write(folder, "again", now, nullptr);
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(second.fileName.startsWith("2-bug-report-"));
    EXPECT_EQ(QString::fromUtf8(TestFiles::read(first.path, {})), text);

    // A folder that cannot be made fails with a reason.
    createEmpty(dir.filePath("blocker"));
    // A plain file stands where the parent folder would have to be, so the path cannot be created.
    const BugReportWriter::Result failed = BugReportWriter::write(dir.filePath("blocker/specs"), "x", now, nullptr);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.isEmpty());
}

TEST(BugReportWriter, ReadsTheSystemNameFromOsRelease)
{
    // PRETTY_NAME wins over NAME even when it comes later. Quotes are removed, and without either
    // entry the answer is "Linux".
    EXPECT_EQ(BugReportWriter::osNameFrom("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(BugReportWriter::osNameFrom("NAME=Fedora\nID=fedora\n"), "Fedora");
    EXPECT_EQ(BugReportWriter::osNameFrom(""), "Linux");
}
