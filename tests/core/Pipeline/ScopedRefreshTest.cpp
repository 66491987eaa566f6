// A refresh of only the paths the watcher named must show what a refresh of everything shows:
// random writes, each batch refreshed both ways and compared item for item.
#include "Pipeline/RefreshWork.h"

#include "Pipeline/StatusScope.h"
#include "Services/Logger.h"
#include "support/GitRepoFixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

QString describe(const QList<FileItem> &items, int depth = 0)
{
    QString out;
    for (const FileItem &item : items) {
        out += QString(depth * 2, u' ') + item.name() + (item.isDirectory ? QStringLiteral("/") : QString())
               + (item.isModified ? QStringLiteral(" *") : QString())
               + (item.fileStatus ? QStringLiteral(" s%1").arg(int(*item.fileStatus)) : QString()) + u'\n';
        if (item.children)
            out += describe(*item.children, depth + 1);
    }
    return out;
}

QString describe(const StatusMap &status)
{
    QStringList lines;
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(it.key())
                     .arg(int(it.value()))
                     .arg(QLatin1Char(status.staged.value(it.key(), ' ')))
                     .arg(status.renamedFrom.value(it.key()));
    lines.sort();
    return lines.join(u'\n');
}

// Each file `shown` lists with another status than `truth` gives it: what a refresh shows falsely.
// A file `shown` does not list yet (its event is still to come) is no false row.
QStringList falseRowsAgainst(const QList<FileItem> &shown, const QList<FileItem> &truth)
{
    QHash<QString, const FileItem *> byUrl;
    std::function<void(const QList<FileItem> &)> index = [&](const QList<FileItem> &items) {
        for (const FileItem &item : items) {
            byUrl.insert(item.url(), &item);
            if (item.children)
                index(*item.children);
        }
    };
    index(truth);
    QStringList rows;
    std::function<void(const QList<FileItem> &)> walk = [&](const QList<FileItem> &items) {
        for (const FileItem &item : items) {
            const FileItem *trueItem = byUrl.value(item.url());
            if (!item.isDirectory && trueItem && trueItem->fileStatus != item.fileStatus)
                rows << QStringLiteral("%1 shown s%2, git s%3")
                            .arg(item.url())
                            .arg(item.fileStatus ? int(*item.fileStatus) : -1)
                            .arg(trueItem->fileStatus ? int(*trueItem->fileStatus) : -1);
            if (item.children)
                walk(*item.children);
        }
    };
    walk(shown);
    return rows;
}

QString describe(const FileChangeSummary &s)
{
    return QStringList{s.modifiedFiles.join(u','), s.newFiles.join(u','), s.untrackedFiles.join(u','),
                       s.deletedFiles.join(u','), s.renamedFiles.join(u',')}
        .join(u'|');
}

// Writes the way an agent does, each returning the paths the watcher would name for it: the
// file written, or the folder removed; a new folder's files without the folder itself, as a
// watcher that added the folder's watch late reports them.
class Writer {
public:
    /// `keepAsFiles`: files never turned into a folder. git status lists the files of a folder
    /// that replaced a file with staged changes when asked for that path, and leaves them out
    /// when asked for everything.
    Writer(GitRepoFixture &repo, unsigned seed, QSet<QString> keepAsFiles = {})
        : m_repo(repo), m_random(seed), m_keepAsFiles(std::move(keepAsFiles))
    {
    }

    QStringList step()
    {
        const QStringList files = filesNow();
        const QStringList folders = foldersNow();
        const QString name = QStringLiteral("n%1").arg(m_next++);
        switch (pick(9)) {
        case 0: // edit a file
            if (!files.isEmpty())
                return write(any(files), "edited " + name.toUtf8());
            [[fallthrough]];
        case 1: // a new file beside others
            return write(joined(any(folders), name + QStringLiteral(".txt")), "new");
        case 2: // a new folder, two levels deep
            return write(joined(any(folders), name + QStringLiteral("/deep/f.txt")), "deep");
        case 3: // delete a file
            if (!files.isEmpty()) {
                const QString gone = any(files);
                m_repo.remove(gone);
                return {m_repo.absolutePath(gone)};
            }
            return {};
        case 4: // delete a folder with what it holds
            if (folders.size() > 1) {
                const QString gone = any(folders.mid(1));
                m_repo.remove(gone);
                return {m_repo.absolutePath(gone)};
            }
            return {};
        case 5: { // move a file within the tree (two events)
            if (files.isEmpty())
                return {};
            const QString from = any(files);
            const QString to = joined(any(folders), name + QStringLiteral(".moved"));
            if (!QDir().rename(m_repo.absolutePath(from), m_repo.absolutePath(to)))
                return {};
            return {m_repo.absolutePath(from), m_repo.absolutePath(to)};
        }
        case 6: // a file becomes a folder of the same name
            if (!files.isEmpty() && !m_keepAsFiles.contains(any(files))) {
                const QString file = files.at(m_lastPick);
                m_repo.remove(file);
                return write(file + QStringLiteral("/inner.txt"), "inner");
            }
            return {};
        case 7: // an ignored file: listed in the tree, never in the status
            return write(joined(any(folders), name + QStringLiteral(".log")), "ignored");
        default: // a file written with the bytes it had: nothing changes
            if (!files.isEmpty()) {
                const QString same = any(files);
                QFile file(m_repo.absolutePath(same));
                if (!file.open(QIODevice::ReadOnly))
                    return {};
                return write(same, file.readAll());
            }
            return {};
        }
    }

private:
    QStringList write(const QString &rel, const QByteArray &bytes)
    {
        m_repo.write(rel, bytes);
        return {m_repo.absolutePath(rel)};
    }
    static QString joined(const QString &folder, const QString &name)
    {
        return folder.isEmpty() ? name : folder + u'/' + name;
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    QString any(const QStringList &from) { return from.at(m_lastPick = pick(int(from.size()))); }

    QStringList entries(bool folders) const
    {
        QStringList out;
        if (folders)
            out << QString();
        const QDir root(m_repo.path());
        QDirIterator it(m_repo.path(), folders ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = root.relativeFilePath(it.next());
            if (!rel.startsWith(QLatin1String(".git")))
                out << rel;
        }
        out.sort();
        return out;
    }
    QStringList filesNow() const { return entries(false); }
    QStringList foldersNow() const { return entries(true); }

    GitRepoFixture &m_repo;
    std::mt19937 m_random;
    QSet<QString> m_keepAsFiles;
    int m_lastPick = 0;
    int m_next = 0;
};

class ScopedRefreshTest : public ::testing::TestWithParam<unsigned> {
protected:
    /// Reads `repository` whole, as a refresh without a base does.
    std::shared_ptr<RefreshWork::Result> whole(const Repository &repository)
    {
        return RefreshWork::run(RefreshWork::Request{repository, nullptr, std::nullopt, false, {}, std::nullopt},
                                logger);
    }
    /// Reads the `changed` paths of `repository` again on what `shown` read.
    std::shared_ptr<RefreshWork::Result> scoped(const Repository &repository, const RefreshWork::Result &shown,
                                                const QStringList &changed)
    {
        auto base = std::make_shared<const RefreshWork::Base>(RefreshWork::Base{shown.tree, shown.status, shown.anchor});
        return RefreshWork::run(RefreshWork::Request{repository, base, changed, false, {}, std::nullopt}, logger);
    }
    /// As scoped(), after the index or HEAD moved as well.
    std::shared_ptr<RefreshWork::Result> afterIndexMoved(const Repository &repository, const RefreshWork::Result &shown,
                                                         const QStringList &changed)
    {
        auto base = std::make_shared<const RefreshWork::Base>(RefreshWork::Base{shown.tree, shown.status, shown.anchor});
        return RefreshWork::run(RefreshWork::Request{repository, base, changed, false, {}, std::nullopt, true}, logger);
    }

    QTemporaryDir logs;
    Logger logger{logs.path(), false};
};

TEST_P(ScopedRefreshTest, RandomWritesRefreshedByPathShowWhatAWholeRefreshShows)
{
    GitRepoFixture fixture;
    fixture.write(QStringLiteral(".gitignore"), "*.log\n");
    fixture.write(QStringLiteral("src/app.c"), "app\n");
    fixture.write(QStringLiteral("src/lib/util.c"), "util\n");
    fixture.write(QStringLiteral("docs/readme.md"), "readme\n");
    fixture.write(QStringLiteral("old-name.txt"), "renamed\n");
    fixture.commitAll(QStringLiteral("start"));
    // A staged rename: its two paths are paired only when both are read.
    fixture.git({QStringLiteral("mv"), QStringLiteral("old-name.txt"), QStringLiteral("src/new-name.txt")});
    fixture.write(QStringLiteral("untracked/a.txt"), "a\n");
    // Staged changes, which a later edit of the file must keep: "MM", "AM", "MD", "AD".
    fixture.write(QStringLiteral("src/app.c"), "app, staged\n");
    fixture.write(QStringLiteral("docs/staged-new.md"), "new, staged\n");
    fixture.git({QStringLiteral("add"), QStringLiteral("src/app.c"), QStringLiteral("docs/staged-new.md")});

    Repository repository(std::make_shared<GitRunner>(), fixture.path());
    ASSERT_TRUE(repository.open());
    // As the window's refreshes read: git never rewrites the index for them.
    repository.setBackground(true);
    std::shared_ptr<RefreshWork::Result> shown = whole(repository);
    ASSERT_FALSE(shown->failure);

    Writer writer(fixture, GetParam(), {QStringLiteral("src/app.c"), QStringLiteral("docs/staged-new.md")});
    int scopedRuns = 0;
    for (int batch = 0; batch < 25; ++batch) {
        QStringList changed;
        for (int write = 0; write <= batch % 3; ++write)
            changed += writer.step();
        const auto read = scoped(repository, *shown, changed);
        const auto expected = whole(repository);
        ASSERT_FALSE(read->failure) << read->failure->text.toStdString();
        SCOPED_TRACE(QStringLiteral("batch %1, changed: %2").arg(batch).arg(changed.join(u' ')).toStdString());
        EXPECT_EQ(describe(read->tree.items).toStdString(), describe(expected->tree.items).toStdString());
        EXPECT_EQ(describe(read->status).toStdString(), describe(expected->status).toStdString());
        EXPECT_EQ(describe(read->summary).toStdString(), describe(expected->summary).toStdString());
        EXPECT_EQ(read->changes.size(), expected->changes.size());
        scopedRuns += read->scoped ? 1 : 0;
        shown = read;
        if (::testing::Test::HasFailure())
            return;
    }
    // The comparison means something only when the paths were really read alone.
    EXPECT_GT(scopedRuns, 20);
}

TEST_F(ScopedRefreshTest, EditsOfFilesGitKnowsAreReadAgainstTheIndexAloneUntilTheIndexChanges)
{
    GitRepoFixture fixture;
    fixture.write(QStringLiteral("clean.txt"), "clean\n");
    fixture.write(QStringLiteral("staged.txt"), "staged\n");
    fixture.write(QStringLiteral("old.txt"), "moved\n");
    fixture.commitAll(QStringLiteral("start"));
    fixture.write(QStringLiteral("staged.txt"), "staged, changed\n");
    fixture.write(QStringLiteral("added.txt"), "added\n");
    fixture.git({QStringLiteral("add"), QStringLiteral("staged.txt"), QStringLiteral("added.txt")});
    fixture.git({QStringLiteral("mv"), QStringLiteral("old.txt"), QStringLiteral("new.txt")});

    Repository repository(std::make_shared<GitRunner>(), fixture.path());
    ASSERT_TRUE(repository.open());
    repository.setBackground(true);
    std::shared_ptr<RefreshWork::Result> shown = whole(repository);
    ASSERT_FALSE(shown->failure);

    struct Step {
        const char *name;
        std::function<void()> write;
        QString path;
        bool filesOnly;
    };
    const auto writeFile = [&](const char *rel, const char *bytes) {
        return [&fixture, rel, bytes] { fixture.write(QString::fromUtf8(rel), bytes); };
    };
    const Step steps[] = {
        {"a clean file edited", writeFile("clean.txt", "edited\n"), "clean.txt", true},
        // Its bytes back, its stat not: git tells it apart from the index's entry by content.
        {"its edit undone",
         [&] {
             fixture.write(QStringLiteral("clean.txt"), "clean\n");
             QFile file(fixture.absolutePath(QStringLiteral("clean.txt")));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
         },
         "clean.txt", true},
        {"a staged change edited again", writeFile("staged.txt", "again\n"), "staged.txt", true},
        {"a staged new file edited", writeFile("added.txt", "added, edited\n"), "added.txt", true},
        // Its old path is read with it, and that is no file on disk: git status pairs them.
        {"a staged rename edited", writeFile("new.txt", "moved, edited\n"), "new.txt", false},
        {"a staged new file deleted", [&] { fixture.remove(QStringLiteral("added.txt")); }, "added.txt", true},
        {"a new file", writeFile("fresh.txt", "fresh\n"), "fresh.txt", false},
        {"the index rewritten by a stage",
         [&] {
             fixture.write(QStringLiteral("clean.txt"), "staged now\n");
             fixture.git({QStringLiteral("add"), QStringLiteral("clean.txt")});
         },
         "clean.txt", false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        const auto read = scoped(repository, *shown, {fixture.absolutePath(step.path)});
        ASSERT_FALSE(read->failure) << read->failure->text.toStdString();
        const auto expected = whole(repository);
        EXPECT_EQ(read->filesOnly, step.filesOnly);
        EXPECT_EQ(describe(read->status).toStdString(), describe(expected->status).toStdString());
        EXPECT_EQ(describe(read->tree.items).toStdString(), describe(expected->tree.items).toStdString());
        // A refresh after an index change reads it whole, as the watcher asks then.
        shown = step.filesOnly ? read : expected;
    }
}

// A whole refresh lists the tree beside git's status: a file written after git passed its folder
// and before the listing reached it is listed with no status. It is no tracked file for that:
// its own event, read with an edit of a file the index does hold, reads what git says of it.
TEST_F(ScopedRefreshTest, AFileListedAfterGitsReadIsReadByGitWhenItsEventComes)
{
    // A split index is one the program does not read itself: git answers what it holds.
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "a split index" : "the index as git writes it");
        GitRepoFixture fixture;
        fixture.write(QStringLiteral(".gitignore"), "*.log\n");
        fixture.write(QStringLiteral("src/app.c"), "app\n");
        fixture.commitAll(QStringLiteral("start"));
        if (split)
            fixture.git({QStringLiteral("update-index"), QStringLiteral("--split-index")});

        Repository repository(std::make_shared<GitRunner>(), fixture.path());
        ASSERT_TRUE(repository.open());
        repository.setBackground(true);
        const std::shared_ptr<RefreshWork::Result> read = whole(repository);
        ASSERT_FALSE(read->failure);
        fixture.write(QStringLiteral("src/fresh.txt"), "API_KEY=secret\n");
        fixture.write(QStringLiteral("src/late.log"), "ignored\n");
        fixture.write(QStringLiteral("late/inner.txt"), "in a folder git names whole\n");
        RefreshWork::Result raced = *read;
        raced.tree = FileTreeBuilder::buildTree(fixture.path(), read->status);
        ASSERT_EQ(FileTreeBuilder::find(raced.tree.items, fixture.path(), QStringLiteral("src/fresh.txt"))->fileStatus,
                  std::nullopt);

        fixture.write(QStringLiteral("src/app.c"), "app, edited\n");
        const auto events = scoped(repository, raced,
                                   {fixture.absolutePath(QStringLiteral("src/app.c")),
                                    fixture.absolutePath(QStringLiteral("src/fresh.txt")),
                                    fixture.absolutePath(QStringLiteral("src/late.log")),
                                    fixture.absolutePath(QStringLiteral("late/inner.txt"))});
        ASSERT_FALSE(events->failure) << events->failure->text.toStdString();
        const auto expected = whole(repository);
        EXPECT_EQ(describe(events->status).toStdString(), describe(expected->status).toStdString());
        EXPECT_EQ(describe(events->tree.items).toStdString(), describe(expected->tree.items).toStdString());
        EXPECT_EQ(describe(events->summary).toStdString(), describe(expected->summary).toStdString());
    }
}

// git's status pairs a file deleted from the working tree with an entry added as intent-to-add
// (`git add -N`) as a rename, but only when it reads both: a refresh of some paths reads them
// together whichever of them changed.
TEST_F(ScopedRefreshTest, AnIntentToAddCopyIsPairedWithADeletionAsAWholeStatusPairsThem)
{
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "a split index" : "the index as git writes it");
        GitRepoFixture fixture;
        const QByteArray original = "a file of some length\nwith several lines\nthat a copy keeps\n";
        fixture.write(QStringLiteral("a.txt"), original);
        fixture.write(QStringLiteral("docs/other.md"), "other\n");
        fixture.commitAll(QStringLiteral("start"));
        if (split)
            fixture.git({QStringLiteral("update-index"), QStringLiteral("--split-index")});

        Repository repository(std::make_shared<GitRunner>(), fixture.path());
        ASSERT_TRUE(repository.open());
        repository.setBackground(true);
        std::shared_ptr<RefreshWork::Result> shown = whole(repository);
        ASSERT_FALSE(shown->failure);

        const auto intend = [&fixture](const char *rel) {
            fixture.git({QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("--"), QString::fromUtf8(rel)});
        };
        struct Step {
            const char *name;
            std::function<void()> write;
            QStringList changed;
            bool indexMoved;
        };
        const Step steps[] = {
            {"a copy intended",
             [&] {
                 fixture.write(QStringLiteral("b.txt"), original);
                 intend("b.txt");
             },
             {"b.txt"}, true},
            {"its original deleted", [&] { fixture.remove(QStringLiteral("a.txt")); }, {"a.txt"}, false},
            {"the original back", [&] { fixture.write(QStringLiteral("a.txt"), original); }, {"a.txt"}, false},
            {"deleted again", [&] { fixture.remove(QStringLiteral("a.txt")); }, {"a.txt"}, false},
            {"the copy rewritten", [&] { fixture.write(QStringLiteral("b.txt"), "nothing alike\n"); }, {"b.txt"},
             false},
            {"a second copy intended, in a folder",
             [&] {
                 fixture.write(QStringLiteral("docs/c.txt"), original);
                 intend("docs/c.txt");
             },
             {"docs/c.txt"}, true},
            {"a file edited beside them", [&] { fixture.write(QStringLiteral("docs/other.md"), "edited\n"); },
             {"docs/other.md"}, false},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            step.write();
            QStringList changed;
            for (const QString &rel : step.changed)
                changed << fixture.absolutePath(rel);
            const auto read = step.indexMoved ? afterIndexMoved(repository, *shown, changed)
                                              : scoped(repository, *shown, changed);
            ASSERT_FALSE(read->failure) << read->failure->text.toStdString();
            EXPECT_TRUE(read->scoped);
            const auto expected = whole(repository);
            EXPECT_EQ(describe(read->status).toStdString(), describe(expected->status).toStdString());
            EXPECT_EQ(describe(read->tree.items).toStdString(), describe(expected->tree.items).toStdString());
            shown = read;
    }
    }
}

// What a watcher would name after a command changed the working tree: every file whose bytes
// or kind differ between two looks at it.
class TreeLook {
public:
    explicit TreeLook(const GitRepoFixture &repo) : m_repo(repo), m_files(look()) {}
    QStringList changedSince()
    {
        const QHash<QString, QByteArray> now = look();
        QStringList changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (m_files.value(it.key()) != it.value() || !m_files.contains(it.key()))
                changed << m_repo.absolutePath(it.key());
        }
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            if (!now.contains(it.key()))
                changed << m_repo.absolutePath(it.key());
        }
        m_files = now;
        return changed;
    }

private:
    QHash<QString, QByteArray> look() const
    {
        QHash<QString, QByteArray> files;
        const QDir root(m_repo.path());
        QDirIterator it(m_repo.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = root.relativeFilePath(path);
            if (rel.startsWith(QLatin1String(".git/")))
                continue;
            QFile file(path);
            files.insert(rel, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
        return files;
    }

    const GitRepoFixture &m_repo;
    QHash<QString, QByteArray> m_files;
};

// The agent's own git between its writes: each command moves the index, HEAD or both, and
// may rewrite files, and a new file lands beside it before the refresh reads. A refresh that
// reads only the entries that moved (and the files the watcher named) shows nothing a whole
// refresh contradicts, and once the new file's own event is read, all a whole refresh shows.
TEST_P(ScopedRefreshTest, RandomGitCommandsReadAsTheEntriesTheyMovedShowWhatAWholeRefreshShows)
{
    GitRepoFixture fixture;
    fixture.write(QStringLiteral(".gitignore"), "*.log\n");
    fixture.write(QStringLiteral("src/app.c"), "app\n");
    fixture.write(QStringLiteral("src/lib/util.c"), "util\n");
    fixture.write(QStringLiteral("docs/readme.md"), "readme\n");
    fixture.write(QStringLiteral("docs/guide.md"), "a guide of some length\nwith lines\n");
    fixture.write(QStringLiteral("solo/only.txt"), "alone in its folder\n");
    fixture.commitAll(QStringLiteral("start"));
    fixture.write(QStringLiteral("src/app.c"), "app, staged\n");
    fixture.git({QStringLiteral("add"), QStringLiteral("src/app.c")});
    fixture.write(QStringLiteral("new/a.txt"), "untracked\n");

    Repository repository(std::make_shared<GitRunner>(), fixture.path());
    ASSERT_TRUE(repository.open());
    repository.setBackground(true);
    std::shared_ptr<RefreshWork::Result> shown = whole(repository);
    ASSERT_FALSE(shown->failure);
    ASSERT_TRUE(shown->anchor);

    std::mt19937 random(GetParam());
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    TreeLook look(fixture);
    int next = 0;
    int indexReads = 0;
    for (int step = 0; step < 30; ++step) {
        QStringList files;
        {
            QDirIterator it(fixture.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            const QDir root(fixture.path());
            while (it.hasNext()) {
                const QString rel = root.relativeFilePath(it.next());
                if (!rel.startsWith(QLatin1String(".git/")) && rel != QLatin1String(".gitignore"))
                    files << rel;
            }
            files.sort();
        }
        const QString any = files.isEmpty() ? QStringLiteral("src/app.c") : files.at(pick(int(files.size())));
        // A path git knows or knew, whether or not its file is still there.
        const QStringList known{QStringLiteral("src/app.c"), QStringLiteral("src/lib/util.c"),
                                QStringLiteral("docs/readme.md"), QStringLiteral("docs/guide.md"),
                                QStringLiteral("solo/only.txt"), any};
        const QString someKnown = known.at(pick(int(known.size())));
        const QString name = QStringLiteral("n%1").arg(next++);
        QString what;
        bool git = true;
        switch (pick(14)) {
        case 0:
            what = QStringLiteral("edit ") + any;
            fixture.write(any, "edited " + name.toUtf8() + "\n");
            git = false;
            break;
        case 1:
            what = QStringLiteral("new file");
            fixture.write(QStringLiteral("src/") + name + QStringLiteral(".c"), "new\n");
            git = false;
            break;
        case 2:
            what = QStringLiteral("add ") + any;
            fixture.tryGit({QStringLiteral("add"), QStringLiteral("--"), any});
            break;
        case 3:
            what = QStringLiteral("add -A");
            fixture.tryGit({QStringLiteral("add"), QStringLiteral("-A")});
            break;
        case 4:
            what = QStringLiteral("reset ") + someKnown;
            fixture.tryGit({QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--"), someKnown});
            break;
        case 5:
            what = QStringLiteral("commit");
            fixture.tryGit({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), name});
            break;
        case 6:
            what = QStringLiteral("stash");
            fixture.tryGit({QStringLiteral("stash"), QStringLiteral("-q")});
            break;
        case 7:
            what = QStringLiteral("checkout -- ") + someKnown;
            fixture.tryGit({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--"), someKnown});
            break;
        case 8:
            what = QStringLiteral("rm --cached ") + someKnown;
            fixture.tryGit({QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("--cached"), QStringLiteral("--"),
                            someKnown});
            break;
        case 9:
            what = QStringLiteral("skip-worktree ") + someKnown;
            fixture.tryGit({QStringLiteral("update-index"), QStringLiteral("--skip-worktree"), QStringLiteral("--"),
                            someKnown});
            break;
        case 10:
            what = QStringLiteral("mv ") + someKnown;
            fixture.tryGit({QStringLiteral("mv"), QStringLiteral("--"), someKnown, name + QStringLiteral(".moved")});
            break;
        case 11: {
            // A copy the index holds as intent-to-add: git pairs it with its original's deletion.
            QFile original(fixture.absolutePath(someKnown));
            const QByteArray bytes = original.open(QIODevice::ReadOnly) ? original.readAll() : "copied\n";
            const QString copy = QStringLiteral("copies/") + name + QStringLiteral(".txt");
            what = QStringLiteral("add -N a copy of ") + someKnown;
            fixture.write(copy, bytes);
            fixture.tryGit({QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("--"), copy});
            break;
        }
        case 12:
            // The commit HEAD named is replaced by one holding what is staged now.
            what = QStringLiteral("commit --amend");
            fixture.tryGit({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--amend"),
                            QStringLiteral("-m"), name});
            break;
        default:
            what = QStringLiteral("delete ") + any;
            fixture.remove(any);
            git = false;
            break;
        }
        const QStringList changed = look.changedSince();
        SCOPED_TRACE(QStringLiteral("step %1: %2").arg(step).arg(what).toStdString());
        if (git) {
            // A new file written a few milliseconds after the index: on disk when the refresh
            // the index started reads, its own event still to come. Beside what the command
            // named, where that folder is listed again; now and then one git ignores.
            const QString folder = QFileInfo(someKnown).path();
            const QString beside = folder == QLatin1String(".") ? QString() : folder + u'/';
            const QString fresh = beside + QStringLiteral("fresh%1").arg(step)
                                  + (pick(4) == 0 ? QStringLiteral(".log") : QStringLiteral(".txt"));
            fixture.write(fresh, "API_KEY=secret\n");
            const auto beforeItsEvent = afterIndexMoved(repository, *shown, changed);
            ASSERT_FALSE(beforeItsEvent->failure) << beforeItsEvent->failure->text.toStdString();
            indexReads += beforeItsEvent->indexRead ? 1 : 0;
            const auto truth = whole(repository);
            EXPECT_EQ(falseRowsAgainst(beforeItsEvent->tree.items, truth->tree.items).join(u'\n').toStdString(), "")
                << "before the event of " << fresh.toStdString();
            shown = beforeItsEvent;
        }
        const auto read = git ? scoped(repository, *shown, look.changedSince()) : scoped(repository, *shown, changed);
        const auto expected = whole(repository);
        ASSERT_FALSE(read->failure) << read->failure->text.toStdString();
        EXPECT_EQ(describe(read->status).toStdString(), describe(expected->status).toStdString());
        EXPECT_EQ(describe(read->tree.items).toStdString(), describe(expected->tree.items).toStdString());
        EXPECT_EQ(describe(read->summary).toStdString(), describe(expected->summary).toStdString());
        shown = read;
        if (::testing::Test::HasFailure())
            return;
    }
    // The comparison means something only when the moved entries were really read alone.
    EXPECT_GT(indexReads, 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ScopedRefreshTest, ::testing::Values(1u, 7u, 42u, 2024u));

// A refresh during which another program wrote the index again keeps the index it read as its
// anchor, and names what git read meanwhile: git may have compared those files with the newer
// index. The next refresh reads them again with the entries that moved, even when the index
// went back to what the anchor holds, and never reads everything.
TEST_F(ScopedRefreshTest, WhatGitReadWhileTheIndexWasRewrittenIsReadAgainByTheNextRefresh)
{
    GitRepoFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "a\n");
    fixture.write(QStringLiteral("b.txt"), "b\n");
    fixture.commitAll(QStringLiteral("start"));
    fixture.write(QStringLiteral("a.txt"), "a, edited\n");
    Repository repository(std::make_shared<GitRunner>(), fixture.path());
    ASSERT_TRUE(repository.open());
    repository.setBackground(true);
    const std::shared_ptr<RefreshWork::Result> edited = whole(repository);
    ASSERT_TRUE(edited->anchor);

    // What such a refresh leaves: the anchor of the index it read (a.txt not staged), and
    // a.txt as git saw it against the index the agent's stage wrote meanwhile.
    fixture.git({QStringLiteral("add"), QStringLiteral("a.txt")});
    const std::shared_ptr<RefreshWork::Result> staged = whole(repository);
    // Then the agent takes the stage back: for a.txt, the index holds what the anchor holds.
    fixture.git({QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--"), QStringLiteral("a.txt")});

    auto base = std::make_shared<const RefreshWork::Base>(
        RefreshWork::Base{staged->tree, staged->status, edited->anchor, {QStringLiteral("a.txt")}});
    const std::shared_ptr<RefreshWork::Result> read = RefreshWork::run(
        RefreshWork::Request{repository, base, QStringList(), false, {}, std::nullopt, true}, logger);
    ASSERT_FALSE(read->failure);
    // Read as the entry it is, against HEAD and its file: no status of it.
    EXPECT_TRUE(read->scoped && read->indexRead && read->filesOnly);
    EXPECT_TRUE(read->anchor);
    EXPECT_EQ(read->reread, QStringList());
    EXPECT_EQ(describe(read->status).toStdString(), describe(whole(repository)->status).toStdString());
}

TEST(StatusScopeTest, WidensToWhatGitNamesAsAWholeAndFallsBackWhenEveryPathDependsOnTheChange)
{
    StatusMap previous;
    previous.insert(QStringLiteral("new/"), FileStatus::untracked);
    previous.insert(QStringLiteral("b.txt"), FileStatus::renamed);
    previous.renamedFrom.insert(QStringLiteral("b.txt"), QStringLiteral("a.txt"));
    // Folders that hold a tracked file; "empty" holds only ignored files.
    const QSet<QString> tracked{QStringLiteral("src"), QStringLiteral("src/lib")};
    const QSet<QString> files{QStringLiteral("src/old.c"), QStringLiteral("src/lib/x.c")};
    const QSet<QString> onDisk{QStringLiteral("src"), QStringLiteral("src/lib"), QStringLiteral("new"),
                               QStringLiteral("fresh"), QStringLiteral("fresh/deep"), QStringLiteral("src/lib/empty"),
                               QStringLiteral("src/lib/empty/n")};
    const StatusScope::Lookups lookups{[&](const QString &rel) { return files.contains(rel); },
                                       [&](const QString &rel) { return tracked.contains(rel); },
                                       [&](const QString &rel) { return onDisk.contains(rel); }};
    const QString root = QStringLiteral("/r");
    struct Case {
        const char *name;
        QStringList changed;
        std::optional<QStringList> scope;
    };
    const Case cases[] = {
        {"a new file in a folder with tracked files", {"/r/src/x.c"}, QStringList{"src/x.c"}},
        {"a file shown before", {"/r/src/lib/x.c"}, QStringList{"src/lib/x.c"}},
        {"a new file in a folder of ignored files", {"/r/src/lib/empty/n/f"}, QStringList{"src/lib/empty"}},
        {"a file in a new folder", {"/r/fresh/deep/f"}, QStringList{"fresh"}},
        {"a file in a folder git named whole", {"/r/new/inner/f"}, QStringList{"new"}},
        {"a file of a removed folder", {"/r/gone/f"}, QStringList{"gone"}},
        {"one half of a staged rename", {"/r/b.txt"}, QStringList{"a.txt", "b.txt"}},
        {"paths inside another", {"/r/src", "/r/src/x.c", "/r/src a"}, QStringList{"src", "src a"}},
        {"the root: events were lost", {"/r"}, std::nullopt},
        {"an ignore file", {"/r/src/.gitignore"}, std::nullopt},
        {"attributes", {"/r/.gitattributes"}, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatusScope::scope(c.changed, root, previous, lookups), c.scope) << c.name;
    }
    QStringList many;
    for (int i = 0; i <= StatusScope::kMaxPaths; ++i)
        many << QStringLiteral("/r/src/f%1").arg(i);
    EXPECT_EQ(StatusScope::scope(many, root, previous, lookups), std::nullopt);
}

TEST(StatusScopeTest, AFileChangedAloneKeepsWhatIsStagedAndLeavesTheRestToGitStatus)
{
    using F = FileStatus;
    struct Case {
        const char *name;
        std::optional<F> before;
        char staged;
        char changed;
        std::optional<F> after; // nullopt: only git status can tell
    };
    const Case cases[] = {
        {"a clean file edited", std::nullopt, ' ', 'M', F::modified},
        {"a clean file deleted", std::nullopt, ' ', 'D', F::deleted},
        {"an edit undone", F::modified, ' ', ' ', F::unmodified},
        {"a staged change edited again", F::modified, 'M', 'M', F::modified},
        {"a staged change, its edit undone", F::modified, 'M', ' ', F::modified},
        {"a staged new file edited", F::added, 'A', 'M', F::added},
        {"a staged new file deleted", F::added, 'A', 'D', F::deleted},
        {"a staged rename edited", F::renamed, 'R', 'M', F::modified},
        {"a staged rename, its edit undone", F::modified, 'R', ' ', F::renamed},
        {"a file staged as deleted", F::deleted, 'D', 'M', std::nullopt},
        {"an untracked file", F::untracked, ' ', ' ', std::nullopt},
        {"a conflict", F::conflicted, 'U', 'M', std::nullopt},
        {"an unmerged letter", std::nullopt, ' ', 'U', std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusScope::afterFileChange(c.before, c.staged, c.changed), c.after) << c.name;
}

} // namespace
