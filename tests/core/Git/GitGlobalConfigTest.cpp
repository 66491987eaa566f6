/*
 * Runs real git through GitRunner to set and read values of the global configuration, with a
 * scratch file in place of the user's own. One test sends awkward values through a write and a
 * read and expects them back unchanged; the other breaks the file, its folder and then the
 * executable, and checks the message each failure gives. The scratch object comes first in both
 * tests, so that it is in place before git runs. The steps within a test build on each other's
 * state, so their order matters.
 */
#include "Git/GitGlobalConfig.h"
#include "Git/GitRunner.h"
#include "support/GitOutcomeChecks.h"
#include "support/ScratchGitGlobal.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Values a user may type, each of which a shell or git's option parser would take apart.
TEST(GitGlobalConfigTest, ValuesReachTheGlobalFileExactlyAndReadBack)
{
    ScratchGitGlobal global;
    const GitGlobalConfig config(std::make_shared<GitRunner>());
    EXPECT_EQ(valueOf(config.value(QStringLiteral("user.name"))), std::nullopt) << "no file yet: not set";

    // Each value replaces the one before under the same key. The last, a single space, must come
    // back as a value and not as unset, and it is still in the file for the check at the end of
    // the test.
    const QString values[] = {
        QStringLiteral("Ada Lovelace"),
        QStringLiteral("  spaces around  "),
        QStringLiteral("-v"),
        QStringLiteral("--global"),
        QStringLiteral("O'Brien \"quoted\" \\ back"),
        QStringLiteral("$(touch pwned) `touch pwned` ; touch pwned"),
        QStringLiteral("# not a comment ; nor this"),
        QStringLiteral("J\u00fcrgen \u00c5ngstr\u00f6m \u4e2d"),
        QStringLiteral(" "),
    };
    for (const QString &value : values) {
        ASSERT_TRUE(succeeded(config.setValue(QStringLiteral("user.name"), value))) << value.toStdString();
        EXPECT_EQ(valueOf(config.value(QStringLiteral("user.name"))), std::optional<QString>(value))
            << value.toStdString();
    }
    // The file would appear if a shell had run one of the touch commands above; the scratch home
    // and the root are the two folders looked in.
    EXPECT_FALSE(QFile::exists(QDir(global.home()).filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QDir::root().filePath(QStringLiteral("pwned"))));
    // Written where GIT_CONFIG_GLOBAL points, not into the home folder's own file.
    EXPECT_TRUE(global.contents().contains("[user]"));
    EXPECT_FALSE(QFile::exists(QDir(global.home()).filePath(QStringLiteral(".gitconfig"))));

    // One key does not disturb another.
    ASSERT_TRUE(succeeded(config.setValue(QStringLiteral("user.email"), QStringLiteral("ada@example.com"))));
    EXPECT_EQ(valueOf(config.value(QStringLiteral("user.email"))), std::optional<QString>("ada@example.com"));
    // This is the last entry of the table above, so a value added after it changes what is
    // expected here.
    EXPECT_EQ(valueOf(config.value(QStringLiteral("user.name"))), std::optional<QString>(" "));
}

TEST(GitGlobalConfigTest, FailuresSayWhatGitCouldNotDo)
{
    ScratchGitGlobal global;
    const auto runner = std::make_shared<GitRunner>();
    const GitGlobalConfig config(runner);

    // The section header is never closed, so git fails to parse the file. Just the start of the
    // message is compared, as the rest is left to git.
    global.write("[user\n\tname = broken\n");
    EXPECT_TRUE(failureText(config.value(QStringLiteral("user.name")))
                    .startsWith(QStringLiteral("Git could not read user.name from your global configuration: ")));

    // The byte 0xff cannot occur in UTF-8, so the read fails instead of returning altered text.
    // The space after it also ends the hex escape, which would otherwise take in the "b" of
    // "byte".
    global.write(QByteArray("[user]\n\tname = Bad \xff byte\n"));
    EXPECT_EQ(failureText(config.value(QStringLiteral("user.name"))),
              QStringLiteral("The value of user.name in your global Git configuration is not UTF-8 text."));

    // A folder that does not exist: git cannot take the file's lock.
    global.pointAt(QStringLiteral("missing/folder/gitconfig"));
    const QString text = failureText(config.setValue(QStringLiteral("user.name"), QStringLiteral("Ada")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Git could not set user.name: "))) << text.toStdString();
    // Something must follow the prefix, so that the user learns a reason too.
    EXPECT_GT(text.size(), QStringLiteral("Git could not set user.name: ").size());

    // config shares this runner, so the new path applies to it although it was built earlier. It
    // comes last because no git runs in this test from here on. Reading and setting then give the
    // same opening, unlike the messages of a git that ran and failed.
    runner->setExecutable(QDir(global.home()).filePath(QStringLiteral("no-such-git")));
    const QString notStarted = failureText(config.value(QStringLiteral("user.email")));
    const QString notStartedSet = failureText(config.setValue(QStringLiteral("user.email"), QStringLiteral("a@b")));
    EXPECT_TRUE(notStarted.startsWith(QStringLiteral("Failed to run Git commands: "))) << notStarted.toStdString();
    EXPECT_TRUE(notStartedSet.startsWith(QStringLiteral("Failed to run Git commands: ")));
}

} // namespace
