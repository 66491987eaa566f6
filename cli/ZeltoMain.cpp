#include "ZeltoMain.h"

#include "ApiKeyLookup.h"
#include "ChatSession.h"
#include "CodeHandler.h"
#include "ExecuteHandler.h"
#include "CommandLine.h"
#include "Console.h"
#include "OutputHandler.h"
#include "ReviewHandler.h"
#include "Security/KeyHandOver.h"
#include "Security/SecretStore.h"
#include "KeychainManager.h"
#include "SimpleAnthropicClient.h"
#include "TextFile.h"
#include "ToolError.h"

#include <Platform/Clock.h>
#include <Platform/FileAccess.h>

#include <QCoreApplication>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

std::optional<QByteArray> environmentValue(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

// Creating the client is where the key is looked up, as every command does first. The
// endpoint and the reply limit are checked before, so a mistake there costs no key prompt.
SimpleAnthropicClient createClient(const GlobalOptions &options, Console &console, OutputHandler &output)
{
    const QUrl root = SimpleAnthropicClient::resolveRoot(qEnvironmentVariable("ANTHROPIC_BASE_URL"));
    const int replyLimit = SimpleAnthropicClient::replyLimitFromEnvironment(environmentValue("ZELTO_REPLY_TIMEOUT"));
    KeychainManager keychain(SecretStore::system());
    // Started from the application's terminal panel, the tool is handed the key saved in the
    // application on a channel of its own, which stands where ANTHROPIC_API_KEY would: the shell
    // around it never holds that key.
    std::optional<QByteArray> environmentKey = environmentValue("ANTHROPIC_API_KEY");
    if (const std::optional<SendableKey> handed = KeyHandOver::receive(qEnvironmentVariable(KeyHandOver::kVariable)))
        environmentKey = handed->text().toUtf8();
    const QString key = lookupApiKey(options, environmentKey, keychain, console, output);
    SimpleAnthropicClient client(key, root, options.model, Clock::system(), replyLimit);
    // A reply's pieces are written as they are decoded and sent on once per arrival: a write
    // per piece cost the stream up to a fifth of its time, and delays nothing a reader could see.
    client.setAfterEachArrival([&output] { output.flushText(); });
    return client;
}

void runChat(const CommandLine &line, Console &console, OutputHandler &output)
{
    SimpleAnthropicClient client = createClient(line.options, console, output);
    client.setStreaming(line.stream);
    ChatSession session(client, line.options, console, output);
    const bool singleExchange = line.options.outputFormat == OutputFormat::app && line.message;
    session.setRemembersReplies(!singleExchange);
    if (line.message)
        session.sendMessage(*line.message);
    else if (line.file)
        session.sendMessage(TextFile::read(*line.file));

    if (line.options.outputFormat != OutputFormat::app)
        session.startInteractiveMode();
    else if (!line.message)
        session.runAppMode();
}

void runCode(const CommandLine &line, Console &console, OutputHandler &output)
{
    SimpleAnthropicClient client = createClient(line.options, console, output);
    CodeHandler handler(client, line.options, console, output);
    const QString request = line.file
        ? CodeHandler::requestWithFile(*line.file, TextFile::read(*line.file), line.request)
        : line.request;
    // Returns only with a complete reply, so a cut-off answer never replaces the file.
    const QString code = handler.processCodeRequest(request, line.review);
    if (line.output) {
        if (const std::optional<QString> failure = FileAccess::writeAtomically(*line.output, code.toUtf8()))
            throw ToolError(QStringLiteral("Cannot write %1: %2").arg(*line.output, *failure));
        output.showNotice(QStringLiteral("Code written to: ") + *line.output);
    } else {
        output.showCode(code);
    }
}

void run(const CommandLine &line, Console &console, OutputHandler &output)
{
    switch (line.command) {
    case CommandLine::Command::chat:
        runChat(line, console, output);
        break;
    case CommandLine::Command::ask: {
        SimpleAnthropicClient client = createClient(line.options, console, output);
        ChatSession session(client, line.options, console, output);
        session.setRemembersReplies(false);
        session.askQuestion(line.question, line.withContext);
        break;
    }
    case CommandLine::Command::code:
        runCode(line, console, output);
        break;
    case CommandLine::Command::execute: {
        SimpleAnthropicClient client = createClient(line.options, console, output);
        ExecuteHandler(client, line.options, output).executeSpec(line.spec);
        break;
    }
    case CommandLine::Command::review: {
        SimpleAnthropicClient client = createClient(line.options, console, output);
        ReviewHandler(client, line.options, output).reviewPath(line.path, line.reviewType, line.withFixes);
        break;
    }
    }
}

} // namespace

int zeltoMain(int argc, char **argv)
{
    // Parsing comes first and needs no Qt application, so help, version and usage errors
    // answer without loading the network stack.
    const CommandLineOutcome outcome = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!outcome.command) {
        std::fputs(outcome.standardOutput.c_str(), stdout);
        std::fputs(outcome.standardError.c_str(), stderr);
        return outcome.exitStatus;
    }

#ifdef __GLIBC__
    // A streamed reply allocates and frees the same few blocks for every event. With the
    // default threshold the heap's top is handed back to the system and taken again each
    // time, which costs more than the whole of the reading; a tool that runs for one
    // conversation can keep it.
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    Console &console = Console::standard();
    const std::unique_ptr<OutputHandler> output = OutputHandler::create(outcome.command->options.outputFormat, console);
    try {
        run(*outcome.command, console, *output);
    } catch (const ToolError &error) {
        if (!error.isReported())
            console.writeError(OutputHandler::errorLine(error.description(), console.errorIsTerminal()));
        console.flush();
        return 1;
    }
    console.flush();
    return 0;
}
