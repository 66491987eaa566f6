// A ".git" file and a "commondir" are read exactly as git reads them: each form is put to git
// itself, and the folder git settles on (or its refusal) is what the reader must give.
#include <Platform/GitDirectories.h>
#include <Platform/GitPointerFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Git run on its own, reading none of the user's configuration; empty when it refused.
QString gitSays(const QString &folder, const QStringList &args)
{
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        if (key.startsWith(QLatin1String("GIT_")))
            env.remove(key);
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    env.insert("GIT_CEILING_DIRECTORIES", QFileInfo(folder).path());
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(folder);
    git.start("/usr/bin/git", args);
    if (!git.waitForFinished(30000) || git.exitCode() != 0)
        return {};
    QByteArray out = git.readAllStandardOutput();
    out.chop(1);
    return QFileInfo(QFile::decodeName(out)).canonicalFilePath();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A bare git folder at `path`.
void gitFolder(const QString &path)
{
    QProcess git;
    git.start("/usr/bin/git", {"init", "-q", "--bare", path});
    ASSERT_TRUE(git.waitForFinished(30000));
    ASSERT_EQ(git.exitCode(), 0) << path.toStdString();
}

} // namespace

TEST(GitPointerFile, ADotGitFileNamesTheFolderGitUses)
{
    QTemporaryDir scratch;
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    const QString absolute = base + "/elsewhere/abs.git";
    gitFolder(absolute);
    const struct {
        const char *name;
        QByteArray content;
        QString expected; // relative to the working tree; empty: git uses none
    } cases[] = {
        {"a trailing space is part of the name", "gitdir: g \n", "g "},
        {"a line end of CR LF", "gitdir: g\r\n", "g"},
        {"no line end", "gitdir: g", "g"},
        {"every line end at the end", "gitdir: g\n\r\n\n", "g"},
        {"two spaces: the second is the name's", "gitdir:  g\n", " g"},
        {"relative, up and down", "gitdir: ../wt-up/../shared/g.git\n", "../shared/g.git"},
        {"absolute", "gitdir: " + QFile::encodeName(absolute) + "\n", "../../elsewhere/abs.git"},
        {"a second line is part of the path", "gitdir: g\nmore\n", ""},
        {"a missing target", "gitdir: missing\n", ""},
        {"a folder that is no git folder", "gitdir: plain\n", ""},
        {"no space after the colon", "gitdir:g\n", ""},
        {"capitals", "GITDIR: g\n", ""},
        {"white space before", " gitdir: g\n", ""},
        {"nothing named", "gitdir: \n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(base + "/case-XXXXXX");
        const QString tree = dir.filePath("tree");
        QDir().mkpath(tree);
        QDir().mkpath(dir.filePath("tree/plain"));
        for (const char *folder : {"tree/g", "tree/g ", "tree/ g", "shared/g.git"})
            gitFolder(dir.filePath(folder));
        QDir().mkpath(dir.filePath("wt-up"));
        writeFile(tree + "/.git", c.content);
        // Git's own answer first: the table says what git 2.39 does, and git has the last word.
        const QString git = gitSays(tree, {"rev-parse", "--absolute-git-dir"});
        const QString expected =
            c.expected.isEmpty() ? QString() : QFileInfo(tree + "/" + c.expected).canonicalFilePath();
        EXPECT_EQ(git, expected);
        EXPECT_EQ(GitPointerFile::gitDirOf(tree + "/.git").value_or(QString()), expected);
        EXPECT_EQ(GitDirectories::at(tree).own, expected);
        // Git stops at a ".git" file it cannot use rather than look further up.
        EXPECT_EQ(GitDirectories::around(tree).own, expected);
    }
}

TEST(GitPointerFile, ACommondirNamesTheFolderGitShares)
{
    QTemporaryDir scratch;
    const QString base = QFileInfo(scratch.path()).canonicalFilePath();
    const struct {
        const char *name;
        QByteArray content;
        QString expected; // relative to the worktree's git folder; empty: git finds no repository
    } cases[] = {
        {"relative", "../main.git\n", "../main.git"},
        {"CR LF", "../main.git\r\n", "../main.git"},
        {"a trailing space is part of the name", "../main.git \n", "../main.git "},
        {"absolute", "ABSOLUTE\n", "../main.git"},
        {"a missing target", "../missing.git\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(base + "/case-XXXXXX");
        const QString main = dir.filePath("main.git");
        gitFolder(main);
        gitFolder(dir.filePath("main.git "));
        const QString own = dir.filePath("wt");
        gitFolder(own);
        QByteArray content = c.content;
        content.replace("ABSOLUTE", QFile::encodeName(main));
        writeFile(own + "/commondir", content);
        const QString expected = c.expected.isEmpty() ? QString() : QFileInfo(own + "/" + c.expected).canonicalFilePath();
        EXPECT_EQ(gitSays(dir.path(), {"--git-dir=" + own, "rev-parse", "--path-format=absolute", "--git-common-dir"}), expected);
        EXPECT_EQ(GitPointerFile::commonDirOf(own).value_or(QString()), expected);
        EXPECT_EQ(GitDirectories::of(own, dir.path()).common, expected);
    }
}
