#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <QFile>

#include <set>
#include <sstream>

namespace {

constexpr int usageErrorStatus = 64;

const char *const abstract = "A CLI tool that mirrors Claude Code functionality through Anthropic's API";

const char *const discussion =
    "Zelto is a command-line interface for interacting with Claude AI models through Anthropic's API.\n"
    "\n"
    "EXAMPLES:\n"
    "  # Start an interactive chat session\n"
    "  zelto chat\n"
    "  \n"
    "  # Ask a single question\n"
    "  zelto ask \"What is the capital of France?\"\n"
    "  \n"
    "  # Generate code with a specific model\n"
    "  zelto code \"Create a Python function to sort a list\" --model claude-3-sonnet-20240229\n"
    "  \n"
    "  # Review code for security issues\n"
    "  zelto review /path/to/code.py --type security\n"
    "  \n"
    "  # Carry out a spec: write the files its replies name into the repository that holds it\n"
    "  zelto execute specs/3-user-spec-login.md\n"
    "\n"
    "API KEY:\n"
    "  Your API key can be provided in three ways:\n"
    "  1. Command line: --api-key sk-ant-...\n"
    "  2. Environment variable: export ANTHROPIC_API_KEY=sk-ant-...\n"
    "  3. Secret Service keyring (automatically prompted and saved)\n"
    "\n"
    "API SERVER:\n"
    "  Requests go to https://api.anthropic.com unless ANTHROPIC_BASE_URL names another server's\n"
    "  root, without /v1 (requests go to <root>/v1/messages); plain http only for this machine:\n"
    "  export ANTHROPIC_BASE_URL=http://127.0.0.1:8080\n"
    "  ZeltoWorks started with that variable sends its own requests, and the zelto it runs, there too.\n"
    "  ZELTO_REPLY_TIMEOUT sets the longest a reply may take, in seconds (default 600).\n"
    "\n"
    "For more information, visit: https://docs.zeltoworks.com/zelto";

// The raw values of the global options, collected per subcommand before they become a
// GlobalOptions (the parser knows std::string, not QString).
struct RawGlobals {
    bool skipPermissions = false;
    std::string apiKey;
    CLI::Option *apiKeyOption = nullptr;
    std::string model = "claude-3-opus-20240229";
    bool verbose = false;
    std::string outputFormat = "terminal";
};

void addGlobalOptions(CLI::App *command, RawGlobals &globals)
{
    command->add_flag("--dangerously-skip-permissions", globals.skipPermissions,
                      "Skip permission checks (use with caution)");
    globals.apiKeyOption = command->add_option("--api-key", globals.apiKey,
                                               "API key for Anthropic (can also be set via ANTHROPIC_API_KEY env var)");
    command->add_option("--model", globals.model, "Model to use (default: claude-3-opus-20240229)")
        ->capture_default_str();
    command->add_flag("--verbose", globals.verbose, "Enable verbose output");
    command->add_option("--output-format", globals.outputFormat, "Output format: terminal, json, or app")
        ->check(CLI::IsMember({"terminal", "json", "app"}))
        ->capture_default_str();
}

GlobalOptions toGlobalOptions(const RawGlobals &raw)
{
    GlobalOptions options;
    options.dangerouslySkipPermissions = raw.skipPermissions;
    if (raw.apiKeyOption->count() > 0)
        options.apiKey = QString::fromStdString(raw.apiKey);
    options.model = QString::fromStdString(raw.model);
    options.verbose = raw.verbose;
    options.outputFormat = raw.outputFormat == "json" ? OutputFormat::json
        : raw.outputFormat == "app"                  ? OutputFormat::app
                                                     : OutputFormat::terminal;
    return options;
}

ReviewType toReviewType(const std::string &value)
{
    if (value == "security")
        return ReviewType::security;
    if (value == "performance")
        return ReviewType::performance;
    if (value == "style")
        return ReviewType::style;
    return ReviewType::general;
}

std::optional<QString> optionalPath(CLI::Option *option, const std::string &value)
{
    if (option->count() == 0)
        return std::nullopt;
    return QFile::decodeName(QByteArray::fromStdString(value));
}

std::string usageOf(const CLI::App *command)
{
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(command->get_formatter());
    if (!formatter)
        return {};
    std::string name = command->get_name();
    if (command->get_parent())
        name = command->get_parent()->get_name() + " " + name;
    return formatter->make_usage(command, name);
}

bool isCommandName(const std::string &word)
{
    return word == "chat" || word == "ask" || word == "code" || word == "review" || word == "execute";
}

// The usage line puts the global options before the command ("zelto [OPTIONS] [SUBCOMMAND]"),
// and each command's parser takes them after its name: global options that come first are
// moved behind the command name they precede. Anything else is left where it is.
std::vector<std::string> globalsAfterTheCommand(const std::vector<std::string> &arguments)
{
    static const std::set<std::string> withValue{"--api-key", "--model", "--output-format"};
    static const std::set<std::string> flags{"--verbose", "--dangerously-skip-permissions"};
    std::vector<std::string> leading;
    size_t i = 0;
    while (i < arguments.size()) {
        const std::string &word = arguments[i];
        if (withValue.count(word.substr(0, word.find('=')))) {
            leading.push_back(word);
            if (word.find('=') == std::string::npos && i + 1 < arguments.size())
                leading.push_back(arguments[++i]);
        } else if (flags.count(word)) {
            leading.push_back(word);
        } else {
            break;
        }
        ++i;
    }
    if (leading.empty() || i >= arguments.size() || !isCommandName(arguments[i]))
        return arguments;
    std::vector<std::string> moved{arguments[i]};
    moved.insert(moved.end(), leading.begin(), leading.end());
    moved.insert(moved.end(), arguments.begin() + qsizetype(i) + 1, arguments.end());
    return moved;
}

} // namespace

CommandLineOutcome CommandLine::parse(const std::vector<std::string> &arguments)
{
    CLI::App app(abstract, "zelto");
    app.set_version_flag("--version", zeltoVersion, "Show the version.");
    app.require_subcommand(0, 1);

    CLI::App *chat = app.add_subcommand("chat", "Start an interactive chat session with Claude");
    CLI::App *ask = app.add_subcommand("ask", "Ask Claude a single question");
    CLI::App *code = app.add_subcommand("code", "Generate or modify code based on instructions");
    CLI::App *review = app.add_subcommand("review", "Review code for improvements, bugs, or security issues");
    CLI::App *execute =
        app.add_subcommand("execute", "Carry out a spec file: write the files Claude names into its repository");

    // Set after the subcommands exist: they would inherit it, and their help shows no discussion.
    app.footer(discussion);

    // Every command takes these; the root lists them too, so its help tells what they are.
    // The root never parses them: a command name is always put first (below).
    RawGlobals listedGlobals;
    addGlobalOptions(app.add_option_group("Global options", "Accepted by every command"), listedGlobals);

    RawGlobals chatGlobals, askGlobals, codeGlobals, reviewGlobals, executeGlobals;
    addGlobalOptions(chat, chatGlobals);
    addGlobalOptions(ask, askGlobals);
    addGlobalOptions(code, codeGlobals);
    addGlobalOptions(review, reviewGlobals);
    addGlobalOptions(execute, executeGlobals);

    std::string message, chatFile, question, request, codeFile, output, path, reviewType = "general";
    bool stream = true, withContext = false, codeReview = false, withFixes = false;
    CLI::Option *messageOption = chat->add_option("-m,--message", message, "Initial message to send");
    CLI::Option *chatFileOption = chat->add_option("-f,--file", chatFile, "Path to a file containing the initial message");
    chat->add_flag("--stream,!--no-stream", stream, "Enable streaming responses")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    ask->add_option("question", question, "The question to ask Claude")->required();
    ask->add_flag("--with-context", withContext, "Include system context");

    code->add_option("request", request, "Code generation or modification request")->required();
    CLI::Option *codeFileOption = code->add_option("-f,--file", codeFile, "Path to existing code file to modify");
    CLI::Option *outputOption = code->add_option("-o,--output", output, "Output file path");
    code->add_flag("--review", codeReview, "Review changes before applying");

    review->add_option("path", path, "Path to file or directory to review")->required();
    review->add_option("--type", reviewType, "Type of review: general, security, performance, style")
        ->check(CLI::IsMember({"general", "security", "performance", "style"}))
        ->capture_default_str();
    review->add_flag("--with-fixes", withFixes, "Include suggestions for fixes");

    std::string spec, provider = "anthropic";
    bool optimizeContext = false;
    execute->add_option("spec", spec, "The spec file to carry out")->required();
    execute->add_option("--provider", provider, "The AI provider (only anthropic is supported)")->capture_default_str();
    execute->add_flag("--optimize-context", optimizeContext, "Accepted for the desktop's run lines; has no effect");

    CommandLineOutcome outcome;
    // Without a command name every argument belongs to `chat`; only the root's own help and
    // version stay with the root. A first word that is not an option is meant as a command:
    // handing it to `chat` would only say that `chat` takes no argument.
    std::vector<std::string> args = globalsAfterTheCommand(arguments);
    const bool rootOnly = !args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "--version");
    const bool named = !args.empty() && isCommandName(args[0]);
    if (!args.empty() && !named && (args[0].empty() || args[0][0] != '-')) {
        outcome.exitStatus = usageErrorStatus;
        outcome.standardError = "Error: Unknown command '" + args[0] + "'. The commands are chat, ask, code, review and execute.\n"
            + usageOf(&app) + "\n  See 'zelto --help' for more information.\n";
        return outcome;
    }
    if (!rootOnly && !named)
        args.insert(args.begin(), "chat");

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp &) {
        outcome.standardOutput = app.help();
        return outcome;
    } catch (const CLI::CallForAllHelp &) {
        outcome.standardOutput = app.help("", CLI::AppFormatMode::All);
        return outcome;
    } catch (const CLI::CallForVersion &) {
        outcome.standardOutput = std::string(zeltoVersion) + "\n";
        return outcome;
    } catch (const CLI::ParseError &error) {
        const auto selected = app.get_subcommands();
        const CLI::App *failing = selected.empty() ? &app : selected.front();
        std::string name = failing == &app ? "zelto" : "zelto " + failing->get_name();
        outcome.exitStatus = usageErrorStatus;
        outcome.standardError = "Error: " + std::string(error.what()) + "\n" + usageOf(failing)
            + "\n  See '" + name + " --help' for more information.\n";
        return outcome;
    }

    CommandLine line;
    const auto decode = [](const std::string &s) { return QString::fromStdString(s); };
    if (chat->parsed()) {
        line.command = Command::chat;
        line.options = toGlobalOptions(chatGlobals);
        if (messageOption->count() > 0)
            line.message = decode(message);
        line.file = optionalPath(chatFileOption, chatFile);
        line.stream = stream;
    } else if (ask->parsed()) {
        line.command = Command::ask;
        line.options = toGlobalOptions(askGlobals);
        line.question = decode(question);
        line.withContext = withContext;
    } else if (code->parsed()) {
        line.command = Command::code;
        line.options = toGlobalOptions(codeGlobals);
        line.request = decode(request);
        line.file = optionalPath(codeFileOption, codeFile);
        line.output = optionalPath(outputOption, output);
        line.review = codeReview;
    } else if (execute->parsed()) {
        // Another provider would need another client and key; refusing now costs the user no
        // key prompt and no request.
        if (provider != "anthropic") {
            outcome.exitStatus = usageErrorStatus;
            outcome.standardError = "Error: The provider '" + provider
                + "' is not supported by zelto execute; use --provider anthropic.\n" + usageOf(execute)
                + "\n  See 'zelto execute --help' for more information.\n";
            return outcome;
        }
        line.command = Command::execute;
        line.options = toGlobalOptions(executeGlobals);
        line.spec = QFile::decodeName(QByteArray::fromStdString(spec));
        line.optimizeContext = optimizeContext;
    } else {
        line.command = Command::review;
        line.options = toGlobalOptions(reviewGlobals);
        line.path = QFile::decodeName(QByteArray::fromStdString(path));
        line.reviewType = toReviewType(reviewType);
        line.withFixes = withFixes;
    }
    outcome.command = std::move(line);
    return outcome;
}
