/*
 * Runs the command-line tool installer against a fake pkexec script and destinations in a
 * temporary folder. The installer asks first, then makes the system copy through the pkexec found
 * on PATH, and offers a copy for the user alone when rights are refused or pkexec is missing.
 * Tests queue the alert answers beforehand as button positions, run the installer to its end, then
 * look at the questions asked, the arguments received and the files made. PATH belongs to the
 * whole process, so it is restored after each test.
 */
#include "Services/ToolInstaller.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ToolInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedPath = qgetenv("PATH");
        QDir().mkpath(fakeBin());
        // A tool whose folder name would do harm if it ever reached a shell.
        toolDir = dir.filePath(QStringLiteral("my tools/it's \"quoted\" $(touch zw-pwned) `touch zw-pwned`"));
        QDir().mkpath(toolDir);
        QFile tool(toolPath());
        tool.open(QIODevice::WriteOnly);
        // The file is not made executable here, so an executable copy shows that the installation
        // set the mode.
        tool.write("#!/bin/sh\necho zelto\n");
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
    }

    QString fakeBin() const { return dir.filePath(QStringLiteral("fakebin")); }
    // A shell would have run the substitution in the working folder.
    QString pwnedPath() const { return QDir::current().filePath(QStringLiteral("zw-pwned")); }
    QString logPath() const { return dir.filePath(QStringLiteral("pkexec.args")); }
    QString toolPath() const { return toolDir + QStringLiteral("/zelto"); }

    // A pkexec that records its arguments, then runs them unprivileged or fails with `exitCode`.
    void installFakePkexec(int exitCode)
    {
        QFile script(fakeBin() + QStringLiteral("/pkexec"));
        script.open(QIODevice::WriteOnly);
        // Each argument is followed by a zero byte, which no argument can contain, so spaces and
        // quotes in the tool's path cannot be mistaken for a gap between arguments.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '%1'\n").arg(logPath()).toUtf8());
        if (exitCode == 0)
            script.write("exec \"$@\"\n");
        else
            script.write(QStringLiteral("echo 'pkexec: refused' >&2\nexit %1\n").arg(exitCode).toUtf8());
        // Closed before use: the text has to reach the file, and Linux refuses to run a file that
        // is still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        // The fake folder goes first so that its pkexec wins over a real one; the rest of PATH
        // stays so that the install program can be found.
        qputenv("PATH", (fakeBin() + QLatin1Char(':')).toUtf8() + savedPath);
    }

    QStringList recordedArguments() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList args = QString::fromUtf8(log.readAll()).split(QChar(0));
        // The log ends with a separator, so splitting leaves an empty last item: two arguments
        // give three pieces.
        args.removeLast();
        return args;
    }

    bool runInstaller(ToolInstaller &installer)
    {
        QSignalSpy done(&installer, &ToolInstaller::finished);
        installer.start();
        // A run that ends inside start() has already signalled, and waiting for another signal
        // would use up the 20 seconds and fail.
        if (done.isEmpty()) {
            EXPECT_TRUE(done.wait(20000));
        }
        return !done.isEmpty() && done.first().first().toBool();
    }

    ToolInstaller::Locations locations() const
    {
        // The fake pkexec can write to the system destination without extra rights because it lies
        // in the temporary folder. The parent folders of both destinations do not exist yet, so
        // installing has to create them.
        return {toolPath(), dir.filePath(QStringLiteral("usr/local/bin/zelto")),
                dir.filePath(QStringLiteral("home/.local/bin/zelto"))};
    }

    QTemporaryDir dir;
    QString toolDir;
    QByteArray savedPath;
    ScriptedPrompter prompter;

    QStringList titles() const
    {
        QStringList out;
        for (const auto &q : prompter.questions())
            out << q.title;
        return out;
    }
    QString message(int i) const { return prompter.questions().at(i).message; }
};

TEST_F(ToolInstallerTest, CancelStartsNothing)
{
    installFakePkexec(0);
    ToolInstaller installer(locations(), prompter);
    prompter.answerAlert(1);
    EXPECT_FALSE(runInstaller(installer));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Install Zelto CLI")});
    EXPECT_EQ(prompter.questions().first().buttons, (QStringList{QStringLiteral("Install"), QStringLiteral("Cancel")}));
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_FALSE(installer.isRunning());
}

TEST_F(ToolInstallerTest, ToolPathReachesInstallLiterallyAsOneArgument)
{
    installFakePkexec(0);
    ToolInstaller installer(locations(), prompter);
    prompter.answerAlert(0);
    prompter.answerAlert(0);
    EXPECT_TRUE(runInstaller(installer));

    const QStringList args = recordedArguments();
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(QFileInfo(args[0]).fileName(), QStringLiteral("install"));
    // The path arrives as one item after "--", which ends the options, so its spaces, quotes and
    // substitutions stay plain text.
    EXPECT_EQ(args.mid(1), (QStringList{QStringLiteral("-D"), QStringLiteral("-m"), QStringLiteral("0755"),
                                        QStringLiteral("--"), toolPath(), locations().systemDestination}));
    EXPECT_FALSE(QFile::exists(pwnedPath()));
    const QFileInfo installed(locations().systemDestination);
    EXPECT_TRUE(installed.isExecutable());
    EXPECT_EQ(titles().last(), QStringLiteral("Installation Successful"));
    EXPECT_EQ(prompter.lastQuestion().message, QStringLiteral("The 'zelto' command has been installed successfully.\n\n"
                                                       "You can now use 'zelto --help' in any terminal window."));
}

TEST_F(ToolInstallerTest, RefusedRightsOfferAUserInstallAndSayWhetherItIsOnPath)
{
    // The installer reports this exit code as rights not granted. The script copies nothing in
    // this mode, so the executable user copy must have been made without its help.
    installFakePkexec(126);
    ToolInstaller installer(locations(), prompter);
    prompter.answerAlert(0);
    prompter.answerAlert(0);
    prompter.answerAlert(0);
    EXPECT_TRUE(runInstaller(installer));
    ASSERT_EQ(titles().size(), 3);
    EXPECT_TRUE(message(1).contains(QStringLiteral("Administrator rights were not granted.")));
    EXPECT_TRUE(message(1).contains(QStringLiteral("is not on your PATH")));
    EXPECT_TRUE(QFileInfo(locations().userDestination).isExecutable());
    EXPECT_FALSE(QFile::exists(locations().systemDestination));
    EXPECT_EQ(titles()[2], QStringLiteral("Installation Successful"));
    EXPECT_TRUE(message(2).contains(QStringLiteral("is not on your PATH")));
}

TEST_F(ToolInstallerTest, MissingPkexecOffersUserInstallWhichCanBeDeclined)
{
    qputenv("PATH", fakeBin().toUtf8()); // no pkexec anywhere
    ToolInstaller installer(locations(), prompter);
    prompter.answerAlert(0);
    prompter.answerAlert(1);
    EXPECT_FALSE(runInstaller(installer));
    ASSERT_EQ(titles().size(), 2);
    EXPECT_TRUE(message(1).contains(QStringLiteral("pkexec")));
    EXPECT_FALSE(QFile::exists(locations().userDestination));
}

TEST_F(ToolInstallerTest, FailedCopyReportsInstallationFailedWithTheToolsMessage)
{
    // Here pkexec works but the command it runs fails, so the alert has to carry that command's
    // own error text, which names the missing file.
    installFakePkexec(0);
    ToolInstaller::Locations where = locations();
    where.toolPath = dir.filePath(QStringLiteral("no such tool"));
    ToolInstaller installer(where, prompter);
    prompter.answerAlert(0);
    prompter.answerAlert(0);
    EXPECT_FALSE(runInstaller(installer));
    EXPECT_EQ(titles().last(), QStringLiteral("Installation Failed"));
    EXPECT_TRUE(prompter.lastQuestion().message.startsWith(
        QStringLiteral("Failed to install the zelto command. Please try again or install manually.")));
    EXPECT_TRUE(prompter.lastQuestion().message.contains(QStringLiteral("no such tool")));
}

// A trailing slash makes no difference, but a folder that merely begins with the same text, such
// as bin2, does not count.
TEST(ToolInstallerPath, FolderMatchesAWholePathEntry)
{
    EXPECT_TRUE(ToolInstaller::isOnPath("/home/u/.local/bin", "/usr/bin:/home/u/.local/bin/"));
    EXPECT_FALSE(ToolInstaller::isOnPath("/home/u/.local/bin", "/usr/bin:/home/u/.local/bin2"));
    EXPECT_FALSE(ToolInstaller::isOnPath("/home/u/.local/bin", ""));
}

} // namespace
