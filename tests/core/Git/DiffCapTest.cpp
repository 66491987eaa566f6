// One cap for every diff: a small committed file rewritten as a large one, and a large new
// file, are read from git (or disk) only up to the cap, kept to whole lines, and say how large
// the change is.
#include "Git/DiffLoader.h"
#include "Git/Repository.h"

#include <support/GitOutcomeChecks.h>
#include <support/GitRepoFixture.h>

#include <gtest/gtest.h>

namespace {

QByteArray numberedLines(int count, const char *prefix)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += prefix + QByteArray::number(i) + '\n';
    return out;
}

qsizetype lineCount(const QString &text) { return text.count(QLatin1Char('\n')); }

} // namespace

TEST(DiffCapTest, ALargeChangeIsCutToWholeLinesWithinTheCapAndSaysHowLargeItIs)
{
    GitRepoFixture f;
    f.write("big.txt", "small\n");
    f.commitAll("base");
    f.write("big.txt", numberedLines(5000, "line "));
    f.write("new.txt", numberedLines(5000, "new "));
    Repository repo(std::make_shared<GitRunner>(), f.path());
    ASSERT_TRUE(succeeded(repo.open()));
    const QString wholeTracked = valueOf(repo.diff().getDiff(f.absolutePath("big.txt"))).text;
    const QString wholeNew = valueOf(repo.diff().getDiff(f.absolutePath("new.txt"))).text;
    ASSERT_GT(lineCount(wholeTracked), 5000);

    const struct {
        const char *name;
        RepositoryDiff::Cap cap;
    } caps[] = {
        {"bytes", {4000, 1'000'000}},
        {"lines", {1 << 20, 100}},
    };
    for (const auto &c : caps) {
        const RepositoryDiff diff = repo.diff(c.cap);
        const FileDiff tracked = valueOf(diff.getDiff(f.absolutePath("big.txt")));
        EXPECT_LE(tracked.text.toUtf8().size(), c.cap.bytes) << c.name;
        EXPECT_LE(lineCount(tracked.text), c.cap.lines) << c.name;
        EXPECT_TRUE(tracked.text.endsWith('\n')) << c.name;
        // A line the byte cap cut keeps its start; the line end after it is the reader's.
        EXPECT_TRUE(wholeTracked.startsWith(tracked.text.chopped(1))) << c.name;
        const bool lastLineCut = !wholeTracked.startsWith(tracked.text);
        ASSERT_FALSE(tracked.notices.isEmpty()) << c.name;
        EXPECT_EQ(tracked.notices.first(),
                  QStringLiteral("This change is too large to show whole (%L1 lines added and 1 removed). ")
                          .arg(5000)
                      + (lastLineCut ? QStringLiteral("Its first %L1 lines are shown, the last of them cut: only its "
                                                      "start is shown.")
                                     : QStringLiteral("Its first %L1 lines are shown."))
                            // What the reader sees as the file's lines: git's four header lines
                            // and the hunk's header are not among them.
                            .arg(lineCount(tracked.text) - 5))
            << c.name << ": " << tracked.notices.first().toStdString();

        const FileDiff added = valueOf(diff.getDiff(f.absolutePath("new.txt")));
        EXPECT_LE(lineCount(added.text), c.cap.lines + 3) << c.name; // with the file header and hunk lines
        EXPECT_TRUE(wholeNew.section('\n', 3).startsWith(added.text.section('\n', 3).chopped(1))) << c.name;
        ASSERT_FALSE(added.notices.isEmpty()) << c.name;
        EXPECT_TRUE(added.notices.first().startsWith("new.txt is too large to show whole (")) << c.name;
    }
}

// A line longer than the cap (a minified file, a generated blob on one line) shows its start
// and says it is cut, rather than a header and nothing; the cut never splits a character.
TEST(DiffCapTest, ALineLongerThanTheCapShowsItsStartAndSaysItIsCut)
{
    GitRepoFixture f;
    f.write("tracked.txt", "small\n");
    f.commitAll("base");
    const QByteArray longLine = QByteArray("\xC3\xA9").repeated(6000);
    f.write("tracked.txt", longLine + '\n');
    f.write("new.txt", longLine);
    Repository repo(std::make_shared<GitRunner>(), f.path());
    ASSERT_TRUE(succeeded(repo.open()));
    const RepositoryDiff diff = repo.diff(RepositoryDiff::Cap{4000, 1000});

    const struct {
        const char *file;
        const char *notice;
    } rows[] = {
        {"tracked.txt", "(1 line added and 1 removed). Its first 2 lines are shown, the last of them cut: only its "
                        "start is shown."},
        {"new.txt", "Only the start of its first line is shown: the line is cut."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const FileDiff shown = valueOf(diff.getDiff(f.absolutePath(row.file)));
        ASSERT_FALSE(shown.notices.isEmpty());
        EXPECT_TRUE(shown.notices.first().endsWith(QString::fromLatin1(row.notice)))
            << shown.notices.first().toStdString();
        EXPECT_TRUE(shown.isCut);
        const QString last = shown.text.trimmed().section(u'\n', -1);
        EXPECT_TRUE(last.startsWith(u'+')) << last.left(40).toStdString();
        EXPECT_GT(last.size(), 1000);
        EXPECT_TRUE(QString::fromUtf8(longLine).startsWith(last.mid(1))) << "cut at a whole character";
        EXPECT_FALSE(shown.text.contains(QChar::ReplacementCharacter));
    }
}

// The case as it happens: a committed small file rewritten past the default cap. The view gets
// what fits and the notice, never the whole change.
TEST(DiffCapTest, ARewriteBeyondTheDefaultCapShowsWhatFits)
{
    GitRepoFixture f;
    f.write("big.txt", "small\n");
    f.commitAll("base");
    const QByteArray line(99, 'x');
    QByteArray large;
    large.reserve(10 * 1024 * 1024);
    while (large.size() < 10 * 1024 * 1024)
        large += line + '\n';
    f.write("big.txt", large);
    Repository repo(std::make_shared<GitRunner>(), f.path());
    ASSERT_TRUE(succeeded(repo.open()));

    const DiffLoadResult shown = DiffLoader::load(f.absolutePath("big.txt"), DiffLoader::GetDiff(
        [&repo](const QString &path) { return repo.diff().getDiff(path); }, f.path()));
    ASSERT_TRUE(shown.processedDiff.has_value()) << shown.errorMessage.value_or("").toStdString();
    EXPECT_LE(shown.gitDiffContent.size(), RepositoryDiff::Cap{}.bytes);
    EXPECT_GT(shown.processedDiff->unifiedLines.size(), 1000);
    EXPECT_LE(shown.processedDiff->unifiedLines.size(), RepositoryDiff::Cap{}.lines + 10);
    EXPECT_TRUE(shown.notice.startsWith(
        QStringLiteral("This change is too large to show whole (%L1 lines added and 1 removed)").arg(104858)))
        << shown.notice.toStdString();
}

// The AI input of a commit of many files: a few git runs whatever the number of files (never
// one per file), new files as the diff view shows them, and a cap past which the rest is summed
// up by count and name.
TEST(DiffCapTest, TheChangesOfManyFilesAreReadInAFewRunsAndCappedWithASummary)
{
    GitRepoFixture f;
    QStringList files;
    for (int i = 0; i < 1500; ++i) {
        const QString rel = QStringLiteral("d%1/f%2.txt").arg(i / 100).arg(i, 4, 10, QLatin1Char('0'));
        f.write(rel, "one\n");
        files << f.absolutePath(rel);
    }
    f.commitAll("base");
    for (const QString &file : std::as_const(files))
        f.write(file.mid(f.path().size() + 1), "one\ntwo\n");
    f.write("zz-new.txt", "brand new\n");
    files << f.absolutePath("zz-new.txt");

    QStringList runs;
    Repository repo(std::make_shared<GitRunner>(), f.path(), GitLog([&runs](GitLog::Level, const QString &message, const std::source_location &) {
                        if (message.startsWith("Reading the diff of"))
                            runs << message;
                    }));
    ASSERT_TRUE(succeeded(repo.open()));

    const QString whole = valueOf(repo.diff().changesText(files, 1 << 20));
    EXPECT_EQ(runs, (QStringList{"Reading the diff of 1000 files", "Reading the diff of 500 files"}));
    EXPECT_EQ(whole.count("\ndiff --git ") + 1, 1500);
    EXPECT_TRUE(whole.contains("+++ b/zz-new.txt\n@@ -0,0 +1,1 @@\n+brand new\n")) << whole.right(200).toStdString();
    EXPECT_FALSE(whole.contains("not shown"));

    const qint64 cap = 20 * 1024;
    const QString capped = valueOf(repo.diff().changesText(files, cap));
    EXPECT_LE(capped.toUtf8().size(), cap + 4096) << "the names listed may pass the cap a little, the diff never";
    const qsizetype shownFiles = capped.count("diff --git ");
    EXPECT_GT(shownFiles, 10);
    EXPECT_TRUE(capped.contains(QStringLiteral("[%1 more changed files are not shown, to keep this within 20 KB: ")
                                    .arg(1501 - shownFiles)))
        << capped.right(300).toStdString();
    EXPECT_TRUE(capped.contains(" and ")) << "more than the listed names are left out";
}
