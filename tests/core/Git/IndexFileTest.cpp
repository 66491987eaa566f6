// The index is read without git after every write an agent makes to it, so what it reads must be
// what git reads, entry for entry, in every form git writes; and a form it does not know, or a
// file that does not hold together, must be refused (git is asked then), never half-read.
#include "Git/IndexFile.h"
#include "Git/Repository.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"

#include <Platform/FileName.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString indexFileOf(const QString &repo) { return repo + QStringLiteral("/.git/index"); }

// What git lists of each entry: "<mode> <id> <stage> <tag> <path>", in the index's order.
QStringList listedByGit(GitRepoFixture &fixture, const QString &repo)
{
    const QByteArray staged = fixture.git({QStringLiteral("-C"), repo, QStringLiteral("ls-files"), QStringLiteral("-s"),
                                           QStringLiteral("-z")})
                                  .out;
    const QByteArray tagged = fixture.git({QStringLiteral("-C"), repo, QStringLiteral("ls-files"), QStringLiteral("-v"),
                                           QStringLiteral("-s"), QStringLiteral("-z")})
                                  .out;
    const QList<QByteArray> records = staged.split('\0');
    const QList<QByteArray> tags = tagged.split('\0');
    QStringList listed;
    for (qsizetype i = 0; i < records.size() && !records.at(i).isEmpty(); ++i) {
        // "<mode> <id> <stage>\t<path>"; the tagged listing puts "<tag> " in front.
        const QByteArray &record = records.at(i);
        const qsizetype tab = record.indexOf('\t');
        listed << QString::fromUtf8(record.left(tab) + ' ' + tags.at(i).left(1) + ' ' + record.mid(tab + 1));
    }
    return listed;
}

QStringList listedByReader(const QString &repo, QString *why)
{
    QStringList listed;
    const std::optional<IndexFile::Read> read = IndexFile::forEach(
        indexFileOf(repo),
        [&listed](const IndexFile::Entry &entry) {
            // The tag git's "ls-files -v" gives: lower case when assumed unchanged.
            char tag = entry.stage != 0 ? 'M' : entry.skipWorktree ? 'S' : 'H';
            if (entry.assumeUnchanged)
                tag = char(tag - 'A' + 'a');
            listed << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(entry.mode, 6, 8, QLatin1Char('0'))
                          .arg(QString::fromLatin1(QByteArray(entry.id.data(), qsizetype(entry.id.size())).toHex()))
                          .arg(entry.stage)
                          .arg(QLatin1Char(tag))
                          .arg(QString::fromUtf8(entry.path.data(), qsizetype(entry.path.size())));
        },
        why);
    if (!read)
        return {QStringLiteral("refused: ") + *why};
    return listed;
}

GitResult gitInRepository(GitRepoFixture &fixture, const QString &repo, const QStringList &arguments, bool mayFail = false)
{
    const QStringList whole = QStringList{QStringLiteral("-C"), repo, QStringLiteral("-c"),
                                          QStringLiteral("user.name=Fixture"), QStringLiteral("-c"),
                                          QStringLiteral("user.email=fixture@example.com"), QStringLiteral("-c"),
                                          QStringLiteral("commit.gpgsign=false")}
                              + arguments;
    return mayFail ? fixture.tryGit(whole) : fixture.git(whole);
}

// Files in nested folders whose names share prefixes (what version 4 keeps in part), a commit,
// and a conflict's three stages on "merge.txt".
void fillWithAConflict(GitRepoFixture &fixture, const QString &repo)
{
    const QString prefix = QDir(fixture.path()).relativeFilePath(repo) + u'/';
    for (const char *name : {"a.txt", "lib/unit/deep one.txt", "lib/unit/deep two.txt", "lib/units.txt", "z/é.txt"})
        fixture.write(prefix + QString::fromUtf8(name), QByteArray(name) + '\n');
    fixture.write(prefix + QStringLiteral("merge.txt"), "base\n");
    gitInRepository(fixture, repo, {QStringLiteral("add"), QStringLiteral("-A")});
    gitInRepository(fixture, repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("start")});
    gitInRepository(fixture, repo, {QStringLiteral("checkout"), QStringLiteral("-qb"), QStringLiteral("side")});
    fixture.write(prefix + QStringLiteral("merge.txt"), "side\n");
    gitInRepository(fixture, repo, {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("side")});
    gitInRepository(fixture, repo, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-")});
    fixture.write(prefix + QStringLiteral("merge.txt"), "main\n");
    gitInRepository(fixture, repo, {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("main")});
    gitInRepository(fixture, repo, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("side")}, true);
}

QStringList wordsOf(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *word : words)
        list << QString::fromUtf8(word);
    return list;
}

struct IndexForm {
    const char *name;
    const char *objectFormat;
    QList<QStringList> commands; // run after the conflict
};

} // namespace

TEST(IndexFile, ReadsEveryEntryAsGitListsItInEachFormGitWrites)
{
    const QList<QStringList> bits{wordsOf({"update-index", "--skip-worktree", "a.txt"}),
                                  wordsOf({"update-index", "--assume-unchanged", "lib/units.txt"}),
                                  wordsOf({"update-index", "--skip-worktree", "lib/unit/deep one.txt"}),
                                  wordsOf({"update-index", "--assume-unchanged", "lib/unit/deep one.txt"}),
                                  wordsOf({"add", "-N", "new.txt"})};
    const QStringList four = wordsOf({"update-index", "--index-version", "4"});
    const QList<IndexForm> forms{
        {"version 2", "sha1", {}},
        {"bits of version 3", "sha1", bits},
        {"names kept in part by version 4", "sha1", QList<QStringList>{four} + bits},
        {"ids of SHA-256", "sha256", bits},
        {"SHA-256 in version 4", "sha256", QList<QStringList>{four} + bits},
    };
    for (const IndexForm &form : forms) {
        SCOPED_TRACE(form.name);
        GitRepoFixture fixture;
        const QString repo = fixture.path() + QStringLiteral("/r");
        fixture.git({QStringLiteral("init"), QStringLiteral("-q"),
                     QStringLiteral("--object-format=") + QString::fromLatin1(form.objectFormat), repo});
        fillWithAConflict(fixture, repo);
        fixture.write(QStringLiteral("r/new.txt"), "new\n");
        for (const QStringList &command : form.commands)
            gitInRepository(fixture, repo, command);
        QString why;
        const QStringList listed = listedByGit(fixture, repo);
        ASSERT_GT(listed.size(), 7);
        EXPECT_EQ(listedByReader(repo, &why).join(u'\n').toStdString(), listed.join(u'\n').toStdString());
    }
}

TEST(IndexFile, RefusesWhatItCannotReadWhole)
{
    GitRepoFixture fixture;
    const QString repo = fixture.path();
    fillWithAConflict(fixture, repo);
    const QString index = indexFileOf(repo);
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();

    // Cut short anywhere, or a byte of its header changed: refused, never read past its end.
    const QString cut = fixture.absolutePath(QStringLiteral("cut"));
    for (qsizetype length = 0; length < whole.size(); ++length) {
        QFile shorter(cut);
        ASSERT_TRUE(shorter.open(QIODevice::WriteOnly | QIODevice::Truncate));
        shorter.write(whole.left(length));
        shorter.close();
        QString why;
        EXPECT_FALSE(IndexFile::forEach(cut, [](const IndexFile::Entry &) {}, &why)) << length;
        EXPECT_FALSE(why.isEmpty()) << length;
    }

    // A name that is not the index git would read: a link to it, a FIFO (never waited on).
    ASSERT_EQ(::symlink(FileName::encode(index).constData(), FileName::encode(cut + u'l').constData()), 0);
    ASSERT_EQ(::mkfifo(FileName::encode(cut + u'f').constData(), 0600), 0);
    for (const QString &name : {cut + u'l', cut + u'f'}) {
        QString why;
        EXPECT_FALSE(IndexFile::forEach(name, [](const IndexFile::Entry &) {}, &why)) << qPrintable(name);
    }

    // A split index keeps entries in another file, a sparse one folders for files: not all there.
    gitInRepository(fixture, repo, {QStringLiteral("merge"), QStringLiteral("--abort")});
    for (const QStringList &command :
         {wordsOf({"update-index", "--split-index"}), wordsOf({"update-index", "--no-split-index"}),
          wordsOf({"sparse-checkout", "set", "--cone", "--sparse-index", "lib"})}) {
        gitInRepository(fixture, repo, command);
        QString why;
        const bool read = IndexFile::forEach(index, [](const IndexFile::Entry &) {}, &why).has_value();
        EXPECT_EQ(read, command.contains(QStringLiteral("--no-split-index"))) << qPrintable(command.join(u' '));
    }

    // No index at all: nothing staged, which is an answer.
    ASSERT_TRUE(QFile::remove(index));
    const std::optional<IndexFile::Read> none = IndexFile::forEach(index, [](const IndexFile::Entry &) {}, nullptr);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->stamp.exists);
}

namespace {

void setModifiedTime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, FileName::encode(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

// A file whose stat still matches its entry is taken as unchanged without git: every change git
// would see must make it "ask git", or an agent's edit right after a stage would not show.
TEST(IndexFile, AFileMatchesItsEntryOnlyWhileNothingGitComparesChanged)
{
    GitRepoFixture fixture;
    const QString repo = fixture.path();
    const QStringList names{QStringLiteral("same.txt"),    QStringLiteral("replaced.txt"), QStringLiteral("grown.txt"),
                            QStringLiteral("executable.txt"), QStringLiteral("link.txt")};
    for (const QString &name : names) {
        fixture.write(name, "text\n");
        setModifiedTime(fixture.absolutePath(name), 1600000000);
    }
    fixture.git(QStringList{QStringLiteral("add"), QStringLiteral("--")} + names);
    // Replaced by a file of the same size and time: only its inode says so.
    fixture.write(QStringLiteral("new.txt"), "TEXT\n");
    setModifiedTime(fixture.absolutePath(QStringLiteral("new.txt")), 1600000000);
    ASSERT_EQ(::rename(FileName::encode(fixture.absolutePath(QStringLiteral("new.txt"))).constData(),
                       FileName::encode(fixture.absolutePath(QStringLiteral("replaced.txt"))).constData()),
              0);
    fixture.write(QStringLiteral("grown.txt"), "text and more\n");
    ASSERT_TRUE(QFile::setPermissions(fixture.absolutePath(QStringLiteral("executable.txt")),
                                      QFile::permissions(fixture.absolutePath(QStringLiteral("executable.txt")))
                                          | QFileDevice::ExeOwner));
    fixture.remove(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("same.txt"), fixture.absolutePath(QStringLiteral("link.txt"))));

    // The entries as git recorded them.
    QHash<QString, IndexFile::Entry> entries;
    std::optional<IndexFile::Read> read = IndexFile::forEach(
        indexFileOf(repo),
        [&entries](const IndexFile::Entry &entry) {
            IndexFile::Entry kept = entry;
            kept.path = {};
            kept.id = {};
            entries.insert(QString::fromUtf8(entry.path.data(), qsizetype(entry.path.size())), kept);
        },
        nullptr);
    ASSERT_TRUE(read);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        struct stat info {};
        ASSERT_EQ(::lstat(FileName::encode(fixture.absolutePath(name)).constData(), &info), 0);
        EXPECT_EQ(IndexFile::matchesStat(entries.value(name), info, *read), name == QStringLiteral("same.txt"));
        // Written in the moment the index was: git reads its bytes to be sure, and so must we.
        IndexFile::Read racy = *read;
        racy.modifiedSec = 1600000000;
        racy.modifiedNsec = 0;
        EXPECT_FALSE(IndexFile::matchesStat(entries.value(name), info, racy));
    }

    // What the repository makes of it: git asked of all but the one that matches, and the same
    // answer as git's for every file.
    Repository repository(std::make_shared<GitRunner>(), repo);
    ASSERT_TRUE(repository.open());
    repository.setBackground(true);
    const QHash<QString, char> gits = valueOf(repository.getFileChangesOf(names));
    EXPECT_EQ(valueOf(repository.getFileChangesOfStaged(names, repository.indexStamp())), gits);
    EXPECT_EQ(gits.value(QStringLiteral("replaced.txt")), 'M');
    EXPECT_EQ(gits.value(QStringLiteral("link.txt")), 'T');
}
