/*
 * Checks the shell command line that runs a spec with a chosen provider, first as exact text and
 * then by handing it to a real shell. A request names the provider, the spec, the tool if there is
 * one, the context choice, extra parameters and a model; executeLine() turns it into one line.
 * Since that line is typed into a shell, each part taken from outside must arrive as a literal
 * word. Smaller tests cover the reason no line can be made, the choice between spec and plan, the
 * copied text and the splitting of parameters.
 */
#include <Execution/SpecRunLine.h>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The request's fields are filled by position in the table: provider, spec, tool, small context,
// parameters and, when given, the model.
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
    // The options differ by provider. Parameters reach claude-code but not anthropic, where
    // --ignored vanishes. The small context choice is --super-small for one and --optimize-context
    // for the tool. The model goes to anthropic and zelto-cli and is left out for openai. A
    // missing tool or an unknown provider still gives a line, an echo of the reason. A quote
    // inside a quoted word is written as '\'' : close, escaped quote, open again.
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
        {"parameters are words: a separator, a comment and a substitution are characters of a word",
         {QStringLiteral("claude-code"), spec, std::nullopt, false, QStringLiteral("--verbose; touch X #   $(id)")},
         QStringLiteral("claude-code 'Execute the instructions in /repo/specs/3-claude-plan-login.md' '--verbose;' touch X "
                        "'#' '$(id)'")},
        {"a model is one word, quoted when it could be more",
         {QStringLiteral("anthropic-api"), spec, tool, false, QString(), QStringLiteral("claude-3-haiku-20240307")},
         QStringLiteral("'/opt/zw/zelto' execute --provider anthropic --model claude-3-haiku-20240307 "
                        "'/repo/specs/3-claude-plan-login.md'")},
        {"a hostile model runs nothing",
         {QStringLiteral("zelto-cli"), spec, tool, false, QString(), QStringLiteral("x; touch y")},
         QStringLiteral("'/opt/zw/zelto' execute --model 'x; touch y' '/repo/specs/3-claude-plan-login.md'")},
        {"another provider keeps its own model",
         {QStringLiteral("openai-api"), spec, tool, false, QString(), QStringLiteral("claude-3-haiku-20240307")},
         QStringLiteral("'/opt/zw/zelto' execute --provider openai '/repo/specs/3-claude-plan-login.md'")},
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
    // An empty result means the line can be copied. claude-code needs no tool, so a missing one is
    // no obstacle here, while zelto-cli below cannot do without it.
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("claude-code"), spec, std::nullopt, false, QString()}), QString());
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("grok-api"), spec, tool, false, QString()}), QString());
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("zelto-cli"), spec, std::nullopt, false, QString()}),
              QStringLiteral("zelto not found beside the application or on PATH"));
    // Provider names are compared with their case, so Claude-Code is unknown although claude-code
    // is not.
    EXPECT_EQ(SpecRunLine::unavailableReason({QStringLiteral("Claude-Code"), spec, tool, false, QString()}),
              QStringLiteral("Unknown provider: Claude-Code"));
}

TEST(SpecRunLine, RunTargetPrefersAnExistingPlan)
{
    const auto none = [](const QString &) { return false; };
    const auto all = [](const QString &) { return true; };
    EXPECT_EQ(SpecRunLine::runTarget(QStringLiteral("/r/specs/3-user-spec-login.md"), none),
              QStringLiteral("/r/specs/3-user-spec-login.md"));
    // user-spec in the name becomes claude-plan and the rest stays, number included. The plan is
    // used only when it exists; otherwise the spec itself is the target.
    EXPECT_EQ(SpecRunLine::runTarget(QStringLiteral("/r/specs/3-user-spec-login.md"), all),
              QStringLiteral("/r/specs/3-claude-plan-login.md"));
    // Only the file name is rewritten, never a folder that happens to hold the word.
    EXPECT_EQ(SpecRunLine::runTarget(QStringLiteral("/user-spec/notes.md"), all), QStringLiteral("/user-spec/notes.md"));
    // claude-code takes an instruction in words, so its copied text is the whole sentence; for
    // grok-api it is the bare path.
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
    // Each name below tries to create this file, so its presence afterwards means that part of a
    // name ran as a command.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    // The tool's own path holds a space and quotes, so it has to be quoted as carefully as the
    // spec.
    const QString tool = dir.filePath(QStringLiteral("tool 'x'"));
    {
        // The inner scope closes the script before a shell runs it; an open file might not be
        // flushed, and Linux refuses to execute one that is open for writing.
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Prints each argument in brackets on its own line, so an argument that was split or
        // joined shows in the output.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // One name for each way out of a word: command substitution, backquotes, a closing single
    // quote, a closing double quote and a line feed.
    const QString names[] = {
        QStringLiteral("$(touch %1)-user-spec-x.md").arg(marker),
        QStringLiteral("`touch %1`.md").arg(marker),
        QStringLiteral("a'; touch %1; echo '.md").arg(marker),
        QStringLiteral("a\"; touch %1; \".md").arg(marker),
        QStringLiteral("new\nline; touch %1.md").arg(marker),
    };
    for (const QString &name : names) {
        // The target is never created; the tool only prints the path, so the name alone is under
        // test.
        const QString target = dir.filePath(name);
        for (const char *provider : {"anthropic-api", "zelto-cli"}) {
            const QString line = SpecRunLine::executeLine({QString::fromLatin1(provider), target, tool, false, QString()});
            QProcess shell;
            shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
            ASSERT_TRUE(shell.waitForFinished(5000));
            const QString out = QString::fromUtf8(shell.readAllStandardOutput());
            // Without the small context flag the path is the last argument, so the output must end
            // with it in a single pair of brackets.
            EXPECT_TRUE(out.endsWith(QLatin1Char('[') + target + QStringLiteral("]\n"))) << qPrintable(line);
            EXPECT_FALSE(QFile::exists(marker)) << qPrintable(line);
        }
        // claude-code is not run. mid(12) cuts off its 11 letters and the space, and set -- makes
        // the shell split the rest into positional parameters, of which the first must be the
        // whole sentence.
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

TEST(SpecRunLine, ParameterWordsAreSplitAsTheUserMeansThem)
{
    // Splitting follows shell quoting, but nothing is expanded. Inside double quotes a backslash
    // goes before a quote or a dollar sign and stays before x. Touching pieces form one word, ''
    // is an empty word, an unclosed quote runs to the end, and a semicolon or # is an ordinary
    // character.
    const struct {
        const char *text;
        QStringList words;
    } cases[] = {
        {"", {}},
        {"  --verbose \t --model  opus  ", {"--verbose", "--model", "opus"}},
        {"--name 'two words' \"and 'more'\"", {"--name", "two words", "and 'more'"}},
        {R"(--say "a \"quoted\" \$HOME \x" a\ b)", {"--say", R"(a "quoted" $HOME \x)", "a b"}},
        {"--empty '' \"\"", {"--empty", "", ""}},
        {"glued'single'\"double\"", {"gluedsingledouble"}},
        {"'left open to the end", {"left open to the end"}},
        {"--verbose; touch X #", {"--verbose;", "touch", "X", "#"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpecRunLine::parameterWords(QString::fromUtf8(c.text)), c.words) << c.text;
}

// The shell judges again: whatever the parameters hold, each word the user meant arrives as one
// argument and nothing else runs.
TEST(SpecRunLine, HostileParametersRunNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("ran"));
    // Each text holds shell syntax that would run touch or redirect output if it reached the shell
    // unquoted.
    const QString parameters[] = {
        QStringLiteral("--verbose; touch %1 #").arg(marker),
        QStringLiteral("--x && touch %1").arg(marker),
        QStringLiteral("$(touch %1) `touch %1`").arg(marker),
        QStringLiteral("--p 'a'\\''; touch %1; echo '").arg(marker),
        QStringLiteral("\"$(touch %1)\" | tee x > y < z").arg(marker),
        QStringLiteral("--nl\n touch %1").arg(marker),
    };
    for (const QString &p : parameters) {
        const QString line = SpecRunLine::executeLine({QStringLiteral("claude-code"), QStringLiteral("/r/a.md"), std::nullopt,
                                                       false, p});
        ASSERT_TRUE(line.startsWith(QStringLiteral("claude-code "))) << qPrintable(line);
        QProcess shell;
        // A relative name from a redirection such as > y would then land in the temporary folder
        // and not where the tests were started.
        shell.setWorkingDirectory(dir.path());
        // The print command starts on a new line, so a # that became a comment could not swallow
        // it. shift drops the instruction sentence and leaves just the parameters.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("set -- ") + line.mid(12) +
                                                QStringLiteral("\nshift; for a in \"$@\"; do printf '[%s]' \"$a\"; done")});
        ASSERT_TRUE(shell.waitForFinished(5000));
        QString expected;
        // The expected words come from parameterWords(), so this checks only that quoting
        // preserves them; whether the splitting is right is settled by the table in the test
        // before.
        for (const QString &word : SpecRunLine::parameterWords(p))
            expected += QLatin1Char('[') + word + QLatin1Char(']');
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), expected) << qPrintable(line);
        EXPECT_FALSE(QFile::exists(marker)) << qPrintable(line);
    }
}
