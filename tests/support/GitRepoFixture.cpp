#include "GitRepoFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <memory>

namespace {

/// Sets a file's modification time an hour back. Configuration read within a second of a change to
/// one of its files is read again before every git run, since a second change in the same clock
/// tick would not show; a repository a user opens was not written a moment ago.
void writtenLongAgo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime))
        GitRepoFixture::fail(QStringLiteral("cannot set the time of %1").arg(path));
}

/// One isolated HOME per test process; never restored, so no fixture can hand the real
/// configuration back to code that is still running.
void isolateGitConfiguration()
{
    static std::unique_ptr<QTemporaryDir> home;
    if (home)
        return;
    home = std::make_unique<QTemporaryDir>();
    const QString globalConfig = home->filePath(QStringLiteral("gitconfig"));
    QFile config(globalConfig);
    if (!config.open(QIODevice::WriteOnly))
        GitRepoFixture::fail(QStringLiteral("cannot create %1").arg(globalConfig));
    config.close();
    writtenLongAgo(globalConfig);
    qputenv("HOME", QFile::encodeName(home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath(QStringLiteral(".config"))));
    qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(globalConfig));
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
}

} // namespace

void GitRepoFixture::fail(const QString &message)
{
    if (::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << message.toStdString();
    else
        qFatal("GitRepoFixture: %s", qPrintable(message));
}

GitRepoFixture::GitRepoFixture()
{
    isolateGitConfiguration();
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_dir.errorString()));
    // The canonical path, so paths the code under test builds from git's output compare equal.
    m_path = QFileInfo(m_dir.path()).canonicalFilePath();
    git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    // What three `git config` runs would write, in one write: a suite makes thousands of fixtures.
    QFile config(absolutePath(QStringLiteral(".git/config")));
    if (!config.open(QIODevice::Append)
        || config.write("[user]\n\tname = Fixture Author\n\temail = fixture@example.com\n[commit]\n\tgpgsign = false\n")
            < 0)
        fail(QStringLiteral("cannot write %1: %2").arg(config.fileName(), config.errorString()));
    config.close();
    writtenLongAgo(config.fileName());
    writtenLongAgo(absolutePath(QStringLiteral(".git/HEAD")));
}

QString GitRepoFixture::absolutePath(const QString &rel) const
{
    return m_path + QLatin1Char('/') + rel;
}

void GitRepoFixture::write(const QString &rel, const QByteArray &bytes)
{
    const QString file = absolutePath(rel);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
}

QByteArray GitRepoFixture::indexBytes() const
{
    QFile index(m_path + "/.git/index");
    return index.open(QIODevice::ReadOnly) ? index.readAll() : QByteArray();
}

QString GitRepoFixture::porcelain()
{
    return QString::fromUtf8(git({"status", "--porcelain=v1", "--untracked-files=all"}).out);
}

void GitRepoFixture::remove(const QString &rel)
{
    const QString file = absolutePath(rel);
    const QFileInfo info(file);
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(file).removeRecursively() : QFile::remove(file);
    if (!removed)
        fail(QStringLiteral("cannot remove %1").arg(file));
}

GitResult GitRepoFixture::tryGit(const QStringList &args) const
{
    // The fixture stands in for the user's terminal, where a folder is a remote like any other.
    GitRunner::Options options;
    options.extraTransports = {QStringLiteral("file")};
    options.configCache = m_configCache;
    return m_runner->run(m_path, args, options);
}

GitResult GitRepoFixture::git(const QStringList &args)
{
    GitResult result = tryGit(args);
    if (!result.ok())
        fail(GitRunner::failureMessage(QStringLiteral("git ") + args.join(QLatin1Char(' ')), m_path, result));
    return result;
}

void GitRepoFixture::commitAll(const QString &message)
{
    git({QStringLiteral("add"), QStringLiteral("-A")});
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"), message});
}

bool GitRepoFixture::mergeWithConflictOn(const QString &rel)
{
    git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")});
    write(rel, "theirs\n");
    commitAll(QStringLiteral("theirs"));
    git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    write(rel, "ours\n");
    commitAll(QStringLiteral("ours"));
    return !tryGit({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other")}).ok();
}
