/*
 * Checks that a terminal command survives the trip into a key-value map and back. The round trip
 * must give an equal value with and without a working folder, and a map lacking a text command or
 * a text provider must give nullopt, not a half-filled command.
 */
#include "ViewModels/Terminal/TerminalCommand.h"

#include <gtest/gtest.h>

TEST(TerminalCommand, TheUserInfoHoldsTheFolderOnlyWhenThereIsOneAndReadsBack)
{
    const TerminalCommand bare{QStringLiteral("claude-code 'spec.md'"), std::nullopt, QStringLiteral("claude-code")};
    EXPECT_EQ(bare.userInfoDict(), (QVariantMap{{QStringLiteral("command"), bare.command},
                                                {QStringLiteral("provider"), bare.provider}}));
    const TerminalCommand inFolder{bare.command, QStringLiteral("/repo with space"), bare.provider};
    const QVariantMap info = inFolder.userInfoDict();
    EXPECT_EQ(info.size(), 3);
    EXPECT_EQ(info.value(QStringLiteral("workingDirectory")).toString(), QStringLiteral("/repo with space"));
    EXPECT_EQ(TerminalCommand::fromUserInfo(info), inFolder);
    EXPECT_EQ(TerminalCommand::fromUserInfo(bare.userInfoDict()), bare);
}

TEST(TerminalCommand, ARequestWithoutATextCommandOrProviderRunsNothing)
{
    // The last two maps hold both keys, but one value is a number or a list. QVariant would
    // convert 42 to the text "42", so these pass only when the stored type itself is checked.
    const QVariantMap cases[] = {
        {},
        {{QStringLiteral("command"), QStringLiteral("ls")}},
        {{QStringLiteral("provider"), QStringLiteral("claude-code")}},
        {{QStringLiteral("command"), 42}, {QStringLiteral("provider"), QStringLiteral("claude-code")}},
        {{QStringLiteral("command"), QStringLiteral("ls")}, {QStringLiteral("provider"), QStringList{"claude-code"}}},
    };
    for (const QVariantMap &info : cases)
        EXPECT_EQ(TerminalCommand::fromUserInfo(info), std::nullopt) << info.keys().join(',').toStdString();
}
