// The path list handed to git for a commit of many files.
#include "Git/PathspecFile.h"

#include "support/GitRepoFixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// The list is never a file in the temporary folder (a killed app would leave it there), and git
// reads every path from it, odd names included.
TEST(PathspecFileTest, GitReadsEveryPathAndNoFileIsLeftInTheTemporaryFolder)
{
    GitRepoFixture repo;
    const QStringList names{"plain.txt", "with space.txt", "new\nline.txt", "ünïcode.md"};
    for (const QString &name : names)
        repo.write(name, "x\n");
    repo.write("left out.txt", "x\n");

    QTemporaryDir temporary;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    {
        const PathspecFile pathspec(names);
        ASSERT_TRUE(pathspec.ok()) << pathspec.error().toStdString();
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
        repo.git(QStringList{"add"} + pathspec.args());
    }
    if (before.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);

    QStringList staged = QString::fromUtf8(repo.git({"diff", "--cached", "--name-only", "-z"}).out).split(QChar(0), Qt::SkipEmptyParts);
    staged.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(staged, expected);
}
