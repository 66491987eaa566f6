/*
 * Feeds argument lists, without the program name, to CommandLine::parse and checks the
 * CommandLineOutcome that comes back. An outcome either holds a parsed command, with both text
 * outputs empty, or holds none and carries an exit status with text for one of the two streams: 0
 * with standard output for help and version, 64 with standard error for misuse. The tests cover
 * accepted lines, usage errors, help and version, and unknown command names. Parsing is a plain
 * function call here, so the texts are compared in memory.
 */
#include "CommandLine.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Lets a test write parse({"--help"}) with plain literals; each one is copied into a std::string
// because CommandLine::parse takes a vector of those.
CommandLineOutcome parse(std::initializer_list<const char *> args)
{
    return CommandLine::parse(std::vector<std::string>(args.begin(), args.end()));
}

using C = CommandLine::Command;

} // namespace

TEST(CommandLine, ReadsEveryCommandAndOption)
{
    // One accepted command line and the checks on its result. A check looks at just the fields its
    // arguments should affect, so a field left out of it is not covered by that case.
    struct Case {
        std::vector<std::string> args;
        std::function<void(const CommandLine &)> check;
    };
    const Case cases[] = {
        {{}, [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::chat);
             EXPECT_EQ(c.options.outputFormat, OutputFormat::terminal);
             EXPECT_EQ(c.options.model, QStringLiteral("claude-3-opus-20240229"));
             // False here means the option was absent; a later row passes an empty key and expects
             // a value that is present but empty.
             EXPECT_FALSE(c.options.apiKey);
             EXPECT_FALSE(c.options.verbose);
             EXPECT_FALSE(c.options.dangerouslySkipPermissions);
             EXPECT_FALSE(c.message);
             EXPECT_TRUE(c.stream);
         }},
        {{"--output-format", "json"}, [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::chat);
             EXPECT_EQ(c.options.outputFormat, OutputFormat::json);
         }},
        {{"-m", "hi", "-f", "notes.txt", "--no-stream"}, [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::chat);
             EXPECT_EQ(c.message, QStringLiteral("hi"));
             EXPECT_EQ(c.file, QStringLiteral("notes.txt"));
             EXPECT_FALSE(c.stream);
         }},
        {{"chat", "--no-stream", "--stream", "--message", "h\u00e9", "--file", "f"}, [](const CommandLine &c) {
             // Of the two opposing flags the last one wins: --no-stream comes first and --stream
             // after it, so streaming stays on.
             EXPECT_TRUE(c.stream);
             // The argument is a narrow string and the expected value UTF-16, so this also checks
             // that a non-ASCII letter is decoded rather than copied byte by byte.
             EXPECT_EQ(c.message, QStringLiteral("h\u00e9"));
         }},
        {{"chat", "--api-key", "", "--output-format", "app", "--verbose", "--dangerously-skip-permissions",
          "--model", "m2"},
         [](const CommandLine &c) {
             EXPECT_EQ(c.options.apiKey, QString()); // given, though empty
             EXPECT_EQ(c.options.outputFormat, OutputFormat::app);
             EXPECT_TRUE(c.options.verbose);
             EXPECT_TRUE(c.options.dangerouslySkipPermissions);
             EXPECT_EQ(c.options.model, QStringLiteral("m2"));
         }},
        {{"ask", "--with-context", "What now?"}, [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::ask);
             EXPECT_EQ(c.question, QStringLiteral("What now?"));
             EXPECT_TRUE(c.withContext);
         }},
        {{"code", "make it faster", "-f", "a.py", "-o", "b.py", "--review"}, [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::code);
             EXPECT_EQ(c.request, QStringLiteral("make it faster"));
             EXPECT_EQ(c.file, QStringLiteral("a.py"));
             EXPECT_EQ(c.output, QStringLiteral("b.py"));
             EXPECT_TRUE(c.review);
         }},
        {{"code", "x"}, [](const CommandLine &c) {
             // Absent options stay unset rather than becoming empty strings, like the key in the
             // first row.
             EXPECT_FALSE(c.file);
             EXPECT_FALSE(c.output);
             EXPECT_FALSE(c.review);
         }},
        {{"review", "--with-fixes", "src/", "--type", "security"}, [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::review);
             EXPECT_EQ(c.path, QStringLiteral("src/"));
             EXPECT_EQ(c.reviewType, ReviewType::security);
             EXPECT_TRUE(c.withFixes);
         }},
        // Global options before the command name, as the usage line shows them.
        {{"--model", "claude-x", "ask", "hi"}, [](const CommandLine &c) {
             // The value claude-x must be consumed by --model; read as the first bare word, it
             // would stand where the command name is looked for.
             EXPECT_EQ(c.command, C::ask);
             EXPECT_EQ(c.question, QStringLiteral("hi"));
             EXPECT_EQ(c.options.model, QStringLiteral("claude-x"));
         }},
        {{"--api-key", "k", "--verbose", "--output-format=json", "review", "p", "--type", "style"},
         [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::review);
             EXPECT_EQ(c.options.apiKey, QStringLiteral("k"));
             EXPECT_TRUE(c.options.verbose);
             EXPECT_EQ(c.options.outputFormat, OutputFormat::json);
             EXPECT_EQ(c.reviewType, ReviewType::style);
         }},
        {{"--dangerously-skip-permissions", "--model=m3", "execute", "spec.md"}, [](const CommandLine &c) {
             EXPECT_EQ(c.command, C::execute);
             EXPECT_TRUE(c.options.dangerouslySkipPermissions);
             EXPECT_EQ(c.options.model, QStringLiteral("m3"));
             EXPECT_EQ(c.spec, QStringLiteral("spec.md"));
         }},
        {{"--model", "m4", "-m", "hi"}, [](const CommandLine &c) {
             // No command name follows the global option here, so -m must be handed on to the
             // default chat command.
             EXPECT_EQ(c.command, C::chat);
             EXPECT_EQ(c.options.model, QStringLiteral("m4"));
             EXPECT_EQ(c.message, QStringLiteral("hi"));
         }},
        {{"review", "p"}, [](const CommandLine &c) { EXPECT_EQ(c.reviewType, ReviewType::general); }},
        {{"review", "p", "--type", "performance"}, [](const CommandLine &c) { EXPECT_EQ(c.reviewType, ReviewType::performance); }},
        {{"review", "p", "--type", "style"}, [](const CommandLine &c) { EXPECT_EQ(c.reviewType, ReviewType::style); }},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const CommandLineOutcome outcome = CommandLine::parse(c.args);
        // A fatal check, because the call below dereferences the optional; it ends the whole test,
        // so the rows after a rejected one do not run.
        ASSERT_TRUE(outcome.command) << outcome.standardError;
        EXPECT_TRUE(outcome.standardOutput.empty());
        EXPECT_TRUE(outcome.standardError.empty());
        c.check(*outcome.command);
    }
}

TEST(CommandLine, UsageErrorsExit64WithMessageAndUsageOnStandardError)
{
    const std::vector<std::vector<std::string>> cases = {
        {"ask"},                                  // missing question
        {"code"},                                 // missing request
        {"review"},                               // missing path
        {"review", "p", "--type", "bogus"},       // value outside the list
        {"--output-format", "xml"},
        {"chat", "--model"},                      // option without value
        {"chat", "--nope"},                       // unknown option
        {"stray"},                                // chat takes no positional argument
        {"ask", "--with-fixes", "q"},             // another command's flag
        {"chat", "--version"},
    };
    for (const auto &args : cases) {
        // back() on an empty vector is undefined, hence the guard; the last argument alone labels
        // the row.
        SCOPED_TRACE(args.empty() ? "" : args.back());
        const CommandLineOutcome outcome = CommandLine::parse(args);
        EXPECT_FALSE(outcome.command);
        EXPECT_EQ(outcome.exitStatus, 64);
        EXPECT_TRUE(outcome.standardOutput.empty());
        // rfind with start 0 can match only at position 0, so this tests for a prefix without
        // searching the rest of the text.
        EXPECT_EQ(outcome.standardError.rfind("Error: ", 0), 0u) << outcome.standardError;
        EXPECT_NE(outcome.standardError.find("Usage: zelto"), std::string::npos) << outcome.standardError;
    }
}

TEST(CommandLine, HelpAndVersionExitZeroOnStandardOutput)
{
    const CommandLineOutcome version = parse({"--version"});
    EXPECT_FALSE(version.command);
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.standardOutput, "1.0.0\n");

    const CommandLineOutcome root = parse({"--help"});
    EXPECT_EQ(root.exitStatus, 0);
    EXPECT_TRUE(root.standardError.empty());
    // These are fragments, not the full screen, so the layout between them may change; the two
    // that begin with two spaces and end in a newline also pin the indentation and end of their
    // own line.
    for (const char *expected : {"A CLI tool that mirrors Claude Code functionality through Anthropic's API",
                                 "Start an interactive chat session with Claude", "Ask Claude a single question",
                                 "Generate or modify code based on instructions",
                                 "Review code for improvements, bugs, or security issues",
                                 "  zelto ask \"What is the capital of France?\"\n",
                                 "  3. Secret Service keyring (automatically prompted and saved)",
                                 // Where requests go, and how to point them elsewhere.
                                 "  export ANTHROPIC_BASE_URL=http://127.0.0.1:8080\n",
                                 // The options every command takes, which the commands' list does not show.
                                 "--api-key", "API key for Anthropic (can also be set via ANTHROPIC_API_KEY env var)",
                                 "--model", "--output-format", "Output format: terminal, json, or app", "--verbose",
                                 "--dangerously-skip-permissions"}) {
        EXPECT_NE(root.standardOutput.find(expected), std::string::npos) << expected;
    }
    EXPECT_EQ(root.standardOutput.find("macOS"), std::string::npos);

    // Help for one command is asked for after its name, here by the short form -h, and shows
    // shared options such as the API key along with the command's own.
    const CommandLineOutcome sub = parse({"review", "-h"});
    EXPECT_EQ(sub.exitStatus, 0);
    EXPECT_FALSE(sub.command);
    for (const char *expected : {"Usage: zelto review", "Path to file or directory to review",
                                 "Type of review: general, security, performance, style", "--with-fixes",
                                 "API key for Anthropic (can also be set via ANTHROPIC_API_KEY env var)"}) {
        EXPECT_NE(sub.standardOutput.find(expected), std::string::npos) << expected;
    }
    // A subcommand's help is its own: the root's discussion stays on the root's screen.
    EXPECT_EQ(sub.standardOutput.find("EXAMPLES:"), std::string::npos);
}

TEST(CommandLine, UnknownCommandNamesItselfWithTheTopLevelUsage)
{
    // Names must match in full and in case: help is no command, chatt is not taken for chat, Ask
    // is not ask, and an empty argument is an unknown name too, quoted as ''.
    const std::vector<std::vector<std::string>> cases = {{"foo"}, {"help"}, {"chatt", "-m", "hi"}, {"Ask", "q"}, {""}};
    for (const auto &args : cases) {
        SCOPED_TRACE(args.front());
        const CommandLineOutcome outcome = CommandLine::parse(args);
        EXPECT_FALSE(outcome.command);
        EXPECT_EQ(outcome.exitStatus, 64);
        EXPECT_TRUE(outcome.standardOutput.empty());
        // The name is repeated exactly as typed, and options after it do not change the message:
        // chatt -m hi still reports chatt.
        EXPECT_EQ(outcome.standardError.rfind("Error: Unknown command '" + args.front() + "'.", 0), 0u) << outcome.standardError;
        EXPECT_NE(outcome.standardError.find("Usage: zelto [OPTIONS] [SUBCOMMAND]"), std::string::npos);
        // The default command must not take over an unknown name, which would show the usage of
        // chat instead of the top-level one.
        EXPECT_EQ(outcome.standardError.find("zelto chat"), std::string::npos) << outcome.standardError;
    }
    // Options alone still go to the default command.
    const CommandLineOutcome chat = parse({"--model", "m2"});
    ASSERT_TRUE(chat.command) << chat.standardError;
    EXPECT_EQ(chat.command->command, C::chat);
    EXPECT_EQ(chat.command->options.model, QStringLiteral("m2"));
}
