#include <Execution/ConfinedPath.h>
#include <Execution/ExecutionWorkspace.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Status = ExecutionWorkspace::WriteOutcome::Status;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A repository folder with an outside neighbour, and links that point inside and out.
struct Playground {
    QTemporaryDir dir;
    QString repo = dir.filePath(QStringLiteral("repo"));
    QString outside = dir.filePath(QStringLiteral("outside"));
    Playground()
    {
        QDir().mkpath(repo + QStringLiteral("/.git"));
        QDir().mkpath(repo + QStringLiteral("/src"));
        QDir().mkpath(outside);
        QFile::link(outside, repo + QStringLiteral("/out"));
        QFile::link(repo + QStringLiteral("/src"), repo + QStringLiteral("/in"));
        QFile::link(outside + QStringLiteral("/x.txt"), repo + QStringLiteral("/dangling.txt"));
    }
};

} // namespace

TEST(ExecutionWorkspace, RefusesEveryPathThatLeavesTheRepository)
{
    Playground p;
    ExecutionWorkspace workspace(p.repo);
    const QString refused[] = {
        QStringLiteral("../outside/x.txt"),
        QStringLiteral("src/../../outside/x.txt"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("~/x.txt"),
        QStringLiteral(".git/hooks/pre-commit"),
        QStringLiteral("sub/.GIT/config"),
        QStringLiteral("a\u0007b.txt"),
        QStringLiteral("a\tb.txt"),
        QStringLiteral("out/x.txt"),
        QStringLiteral("dangling.txt"),
        QStringLiteral("src"),
        QStringLiteral("./"),
    };
    for (const QString &path : refused) {
        const auto outcome = workspace.write({path, QStringLiteral("pwned\n")});
        EXPECT_EQ(outcome.status, Status::refused) << qPrintable(path);
        EXPECT_FALSE(outcome.reason.isEmpty()) << qPrintable(path);
    }
    EXPECT_TRUE(QDir(p.outside).isEmpty());
    EXPECT_FALSE(QFile::exists(p.repo + QStringLiteral("/.git/hooks/pre-commit")));
    EXPECT_TRUE(workspace.writtenFiles().isEmpty());

    // A link that stays inside the repository is an ordinary way in.
    const auto inside = workspace.write({QStringLiteral("in/ok.txt"), QStringLiteral("ok\n")});
    EXPECT_EQ(inside.status, Status::written);
    EXPECT_EQ(readAll(p.repo + QStringLiteral("/src/ok.txt")), QByteArray("ok\n"));
    // ".." inside a name is not a component.
    EXPECT_EQ(workspace.write({QStringLiteral("a..b.txt"), QStringLiteral("x")}).status, Status::written);
}

TEST(ExecutionWorkspace, RevertPutsBackExactBytesAndRemovesWhatTheRunCreated)
{
    Playground p;
    const QByteArray latin1("caf\xe9\n", 5);
    writeBytes(p.repo + QStringLiteral("/src/changed.txt"), "original\n");
    writeBytes(p.repo + QStringLiteral("/src/latin1.txt"), latin1);
    writeBytes(p.repo + QStringLiteral("/keep.txt"), "untouched\n");

    ExecutionWorkspace workspace(p.repo);
    const FileBlock blocks[] = {
        {QStringLiteral("src/changed.txt"), QStringLiteral("first\n")},
        {QStringLiteral("src/changed.txt"), QStringLiteral("second\n")},
        {QStringLiteral("src/latin1.txt"), QStringLiteral("now utf-8 \u00e9\n")},
        {QStringLiteral("new/deep/er/file.txt"), QStringLiteral("created\n")},
        {QStringLiteral("src/created.txt"), QStringLiteral("created\n")},
    };
    for (const FileBlock &block : blocks)
        ASSERT_EQ(workspace.write(block).status, Status::written) << qPrintable(block.path);
    EXPECT_EQ(readAll(p.repo + QStringLiteral("/src/changed.txt")), QByteArray("second\n"));
    EXPECT_EQ(workspace.writtenFiles().size(), 4);

    // A file the user puts into a folder the run created keeps that folder alive.
    writeBytes(p.repo + QStringLiteral("/new/user.txt"), "mine\n");

    EXPECT_TRUE(workspace.revert().isEmpty());
    struct After {
        const char *path;
        QByteArray bytes;
    };
    const After after[] = {
        {"/src/changed.txt", "original\n"},
        {"/src/latin1.txt", latin1},
        {"/keep.txt", "untouched\n"},
        {"/new/deep/er/file.txt", "<missing>"},
        {"/src/created.txt", "<missing>"},
        {"/new/user.txt", "mine\n"},
    };
    for (const After &a : after)
        EXPECT_EQ(readAll(p.repo + QLatin1String(a.path)), a.bytes) << a.path;
    EXPECT_FALSE(QFileInfo::exists(p.repo + QStringLiteral("/new/deep")));
    EXPECT_TRUE(QFileInfo::exists(p.repo + QStringLiteral("/new")));
    EXPECT_TRUE(QFileInfo::exists(p.repo + QStringLiteral("/src")));

    // The snapshots are gone: a second revert leaves the file as it now is.
    writeBytes(p.repo + QStringLiteral("/src/changed.txt"), "edited later\n");
    EXPECT_TRUE(workspace.revert().isEmpty());
    EXPECT_EQ(readAll(p.repo + QStringLiteral("/src/changed.txt")), QByteArray("edited later\n"));
}
