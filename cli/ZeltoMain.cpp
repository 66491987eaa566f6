#include "ZeltoMain.h"

#include "ApiKeyLookup.h"
#include "ChatSession.h"
#include "CodeHandler.h"
#include "CommandLine.h"
#include "Console.h"
#include "KeychainManager.h"
#include "ReviewHandler.h"
#include "Security/SecretStore.h"
#include "SimpleAnthropicClient.h"
#include "TextFile.h"
#include "ToolError.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

namespace {

std::optional<QByteArray> environmentValue(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

// Creating the client is where the key is looked up, as every command does first.
SimpleAnthropicClient createClient(const GlobalOptions &options, Console &console)
{
    const QUrl baseUrl = SimpleAnthropicClient::resolveBaseUrl(environmentValue("ANTHROPIC_BASE_URL"));
    KeychainManager keychain(SecretStore::system());
    const QString key = lookupApiKey(options, environmentValue("ANTHROPIC_API_KEY"), keychain, console);
    return SimpleAnthropicClient(key, baseUrl, options.model);
}

void writeAtomically(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ToolError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.write(text.toUtf8());
    if (!file.commit())
        throw ToolError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void runChat(const CommandLine &line, Console &console)
{
    SimpleAnthropicClient client = createClient(line.options, console);
    ChatSession session(client, line.options, console);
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

void runCode(const CommandLine &line, Console &console)
{
    SimpleAnthropicClient client = createClient(line.options, console);
    CodeHandler handler(client, line.options, console);
    const QString request = line.file
        ? CodeHandler::requestWithFile(*line.file, TextFile::read(*line.file), line.request)
        : line.request;
    const QString code = handler.processCodeRequest(request, line.review);
    if (line.output) {
        writeAtomically(*line.output, code);
        console.writePlainLine(QStringLiteral("Code written to: ") + *line.output);
    } else {
        console.writePlainLine(code);
    }
}

void run(const CommandLine &line, Console &console)
{
    switch (line.command) {
    case CommandLine::Command::chat:
        runChat(line, console);
        break;
    case CommandLine::Command::ask: {
        SimpleAnthropicClient client = createClient(line.options, console);
        ChatSession session(client, line.options, console);
        session.setRemembersReplies(false);
        session.askQuestion(line.question, line.withContext);
        break;
    }
    case CommandLine::Command::code:
        runCode(line, console);
        break;
    case CommandLine::Command::review: {
        SimpleAnthropicClient client = createClient(line.options, console);
        ReviewHandler(client, line.options, console).reviewPath(line.path, line.reviewType, line.withFixes);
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

    QCoreApplication app(argc, argv);
    Console &console = Console::standard();
    try {
        run(*outcome.command, console);
    } catch (const ToolError &error) {
        console.flush();
        std::fprintf(stderr, "Error: %s\n", error.description().toUtf8().constData());
        return 1;
    }
    console.flush();
    return 0;
}
