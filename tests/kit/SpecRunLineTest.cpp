#include <Execution/SpecRunLine.h>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char *name;
    SpecRunLine::Request request;
    QString expected;
};

} // namespace

TEST(SpecRunLine, LinesPerProvider)
{
    const QString spec = QStringLiteral("/repo/specs/3-claude-plan-login.md");
    const QString tool = QStringLiteral("/opt/zw/zelto");
    const LineCase cases[] = {
        {"claude code, small context, parameters",
         {QStringLiteral("claude-code"), spec, tool, true, QStringLiteral("--verbose")},
         QStringLiteral("claude-code --super-small 'Execute the instructions in /repo/specs/3-claude-plan-login.md' --verbose")},
        {"claude code without parameters ends at the quote",
         {QStringLiteral("claude-code"), spec, std::nullopt, false, QString()},
         QStringLiteral("claude-code 'Execute the instructions in /repo/specs/3-claude-plan-login.md'")},
        {"anthropic", {QStringLiteral("anthropic-api"), spec, tool, false, QStringLiteral("--ignored")},
         QStringLiteral("'/opt/zw/zelto' execute --provider anthropic '/repo/specs/3-claude-plan-login.md'")},
        {"openai, small context", {QStringLiteral("openai-api"), spec, tool, true, QString()},
         QStringLiteral("'/opt/zw/zelto' execute --provider openai '/repo/specs/3-claude-plan-login.md' --optimize-context")},
        {"grok", {QStringLiteral("grok-api"), spec, tool, false, QString()},
         QStringLiteral("'/opt/zw/zelto' execute --provider grok '/repo/specs/3-claude-plan-login.md'")},
        {"zelto cli", {QStringLiteral("zelto-cli"), spec, tool, true, QString()},
         QStringLiteral("'/opt/zw/zelto' execute '/repo/specs/3-claude-plan-login.md' --optimize-context")},
        {"tool missing", {QStringLiteral("anthropic-api"), spec, std::nullopt, true, QString()},
         QStringLiteral("echo 'zelto not found beside the application or on PATH'")},
        {"unknown provider is quoted too", {QStringLiteral("x'; rm -rf ~; '"), spec, tool, true, QString()},
         QStringLiteral("echo 'Unknown provider: x'\\''; rm -rf ~; '\\'''")},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(SpecRunLine::executeLine(c.request), c.expected) << c.name;
}

// A caller that copies the line instead of typing it asks first whether there is one to copy.
TEST(SpecRunLine, UnavailableReasonNamesWhatIsMissing)
{
    const QString spec = QStringLiteral("/r/a.md");
    const QString tool = QStringLiteral("/opt/zw/zelto");
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("claude-code"), spec, std::nullopt, false, QString()}), QString());
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("grok-api"), spec, tool, false, QString()}), QString());
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("zelto-cli"), spec, std::nullopt, false, QString()}),
              QStringLiteral("zelto not found beside the application or on PATH"));
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("Claude-Code"), spec, tool, false, QString()}),
              QStringLiteral("Unknown provider: Claude-Code"));
}

TEST(SpecRunLine, RunTargetPrefersAnExistingPlan)
{
    const auto none = [](const QString &) { return false; };
    const auto all = [](const QString &) { return true; };
    EXPECT_EQ(SpecRunLine::runTarget(QStringLiteral("/r/specs/3-user-spec-login.md"), none),
              QStringLiteral("/r/specs/3-user-spec-login.md"));
    EXPECT_EQ(SpecRunLine::runTarget(QStringLiteral("/r/specs/3-user-spec-login.md"), all),
              QStringLiteral("/r/specs/3-claude-plan-login.md"));
    // Only the file name is rewritten, never a folder that happens to hold the word.
    EXPECT_EQ(SpecRunLine::runTarget(QStringLiteral("/user-spec/notes.md"), all), QStringLiteral("/user-spec/notes.md"));
    EXPECT_EQ(SpecRunLine::copyText(QStringLiteral("claude-code"), QStringLiteral("/r/a.md")),
              QStringLiteral("Execute the instructions in /r/a.md"));
    EXPECT_EQ(SpecRunLine::copyText(QStringLiteral("grok-api"), QStringLiteral("/r/a.md")), QStringLiteral("/r/a.md"));
}

// The shell itself is the judge: a stand-in tool prints each argument it gets, and a hostile
// name must arrive as one literal argument without anything else running.
TEST(SpecRunLine, HostileNamesRunNothingButTheTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString tool = dir.filePath(QStringLiteral("tool 'x'"));
    {
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString names[] = {
        QStringLiteral("$(touch %1)-user-spec-x.md").arg(marker),
        QStringLiteral("`touch %1`.md").arg(marker),
        QStringLiteral("a'; touch %1; echo '.md").arg(marker),
        QStringLiteral("a\"; touch %1; \".md").arg(marker),
        QStringLiteral("new\nline; touch %1.md").arg(marker),
    };
    for (const QString &name : names) {
        const QString target = dir.filePath(name);
        for (const char *provider : {"anthropic-api", "zelto-cli"}) {
            const QString line = SpecRunLine::executeLine({QString::fromLatin1(provider), target, tool, false, QString()});
            QProcess shell;
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
            ASSERT_TRUE(shell.waitForFinished(5000));
            const QString out = QString::fromUtf8(shell.readAllStandardOutput());
            EXPECT_TRUE(out.endsWith(QLatin1Char('[') + target + QStringLiteral("]\n"))) << qPrintable(line);
            EXPECT_FALSE(QFile::exists(marker)) << qPrintable(line);
        }
        const QString claude = SpecRunLine::executeLine({QStringLiteral("claude-code"), target, tool, false, QString()});
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("set -- ") + claude.mid(12) +
                                                                          QStringLiteral("; printf '[%s]' \"$1\"")});
        ASSERT_TRUE(shell.waitForFinished(5000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()),
                  QStringLiteral("[Execute the instructions in ") + target + QLatin1Char(']'));
        EXPECT_FALSE(QFile::exists(marker));
    }
}
