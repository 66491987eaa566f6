// What automatic runs keep of a repository's configuration: reused only while every file it came
// from is as it was (a rewrite that restores the time included, a file that appears), for the
// same environment and submodules, and never kept from a file changed as it was read.
#include "Git/GitConfigCache.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A fixed modification time long past, so that no read counts as racy unless a test says so.
constexpr qint64 kOldSeconds = 1600000000;
// Nanoseconds since the epoch, the unit in which the cache is told when a read began. kNowNs lies
// an hour past the files' dates, well clear of the one second within which a change counts as
// racy.
constexpr qint64 kOldNs = kOldSeconds * 1000000000;
constexpr qint64 kNowNs = kOldNs + 3600 * qint64(1000000000);

// The dates are set after the close, since a later write would move the modification time again.
// Both writes of a path thus leave the same time behind. A failed assertion returns from this
// helper alone: the calling test is marked failed but runs on.
void writeDated(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    const struct timespec times[2] = {{kOldSeconds, 0}, {kOldSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Each field followed by a NUL, as `git config -z` ends them.
QByteArray zeroEnded(std::initializer_list<const char *> fields)
{
    // The NUL is added as a single char, because a C string holding just a NUL would append
    // nothing. A field cannot hold a NUL itself: QByteArray stops at the first one.
    QByteArray out;
    for (const char *field : fields)
        out += QByteArray(field) + '\0';
    return out;
}

// The value kept in these tests, compared whole when it is read back.
const QList<GitConfigOverride> kSwitchedOff{{"core.fsmonitor", "false"}};

} // namespace

TEST(GitConfigCache, AReadingHoldsOnlyWhileItsFilesEnvironmentAndSubmodulesAreAsTheyWere)
{
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    const QString missing = dir.filePath("config.worktree");
    const QStringList key{"/work/repo", "/usr/bin/git", "HOME=/home/u"};
    const QStringList submodules{dir.filePath("modules/sub")};

    // Each change runs between the keep and the lookup; key and submodules are what the lookup
    // asks with. The rewrite from "x = 1" to "x = 2" has the same length and the same modification
    // time, so neither of those two can give it away.
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList key;
        QStringList submodules;
        bool kept;
    } cases[] = {
        {"nothing changed", [] {}, key, submodules, true},
        {"another environment", [] {}, QStringList{"/work/repo", "/usr/bin/git", "HOME=/home/v"}, submodules, false},
        {"another submodule", [] {}, key, QStringList{dir.filePath("modules/other")}, false},
        {"rewritten, its time put back", [&] { writeDated(config, "[core]\n\tx = 2\n"); }, key, submodules, false},
        {"a file that was missing appears", [&] { writeDated(missing, ""); }, key, submodules, false},
        {"removed", [&] { QFile::remove(config); }, key, submodules, false},
    };
    for (const auto &c : cases) {
        // The cases share one folder and some create or delete files, so both files are put back
        // to their starting state before each.
        QFile::remove(missing);
        writeDated(config, "[core]\n\tx = 1\n");
        GitConfigCache cache;
        // The list names a file that does not exist, whose later appearance must end the reading,
        // and names config twice, as the list made from a real listing can.
        cache.keep(key, submodules, {config, missing, config}, kSwitchedOff, kNowNs);
        c.change();
        EXPECT_EQ(cache.kept(c.key, c.submodules), c.kept ? std::optional(kSwitchedOff) : std::nullopt) << c.name;
        // A refused lookup leaves the count at 1: it goes up with what is handed to keep, not with
        // questions to kept.
        EXPECT_EQ(cache.reads(), 1) << c.name;
    }
}

TEST(GitConfigCache, AFileChangedWithinASecondOfTheReadIsUsedOnceAndNotKept)
{
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    writeDated(config, "[core]\n");
    const QStringList key{"/work/repo"};
    // The file's time is kOldNs throughout and the start of the read moves around it. A start
    // 1000000001 ns later is kept and one 999999999 ns later is not; a start 5 ns before the
    // change is refused too.
    const struct {
        const char *name;
        qint64 readStartNs;
        bool kept;
    } cases[] = {
        {"changed an hour before", kNowNs, true},
        {"changed a second and more before", kOldNs + 1000000001, true},
        {"changed just before", kOldNs + 999999999, false},
        {"changed after the read began", kOldNs - 5, false},
    };
    for (const auto &c : cases) {
        GitConfigCache cache;
        cache.keep(key, {}, {config}, {{"core.fsmonitor", "false"}}, kOldNs - 1);
        cache.keep(key, {}, {config}, kSwitchedOff, c.readStartNs);
        // A racy reading also drops the one kept before it.
        EXPECT_EQ(cache.kept(key, {}).has_value(), c.kept) << c.name;
        // Both calls to keep count as reads, also where the reading was too fresh to be kept.
        EXPECT_EQ(cache.reads(), 2) << c.name;
    }
}

TEST(GitConfigCache, TheListingLosesItsOriginsAndNamesEveryFileItCameFromOrIncludes)
{
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    // Three fields an entry: scope, origin, then key and value parted by a newline. None of these
    // files exists, so the paths come from the text alone.
    const QByteArray listing = zeroEnded({"local", "file:.git/config", "core.bare\nfalse",
                                          "local", "file:.git/config", "include.path\nshared.inc",
                                          "local", "file:.git/config", "includeif.onbranch:main.path\n~/own.inc",
                                          "global", "file:/home/u/.gitconfig", "user.name\nU",
                                          "command", "command line:", "core.fsmonitor\nfalse"});
    QStringList files;
    const QByteArray scoped = GitConfigCache::withoutOrigins(listing, repo, "/home/u", files);
    // Just the origin goes, so the five entries shrink from fifteen fields to ten, in the same
    // order, with the include keys still among them.
    EXPECT_EQ(scoped, zeroEnded({"local", "core.bare\nfalse", "local", "include.path\nshared.inc", "local",
                                 "includeif.onbranch:main.path\n~/own.inc", "global", "user.name\nU", "command",
                                 "core.fsmonitor\nfalse"}));
    // The relative origin is resolved against the repository, shared.inc against the folder of the
    // file that includes it, and ~ against the home folder passed in. The second entry's config
    // repeats the last name listed and is left out; the third's comes after shared.inc and is
    // listed again. The command line adds no file.
    EXPECT_EQ(files, (QStringList{repo + "/.git/config", repo + "/.git/shared.inc", repo + "/.git/config",
                                  "/home/u/own.inc", "/home/u/.gitconfig"}));
}
