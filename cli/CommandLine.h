#pragma once

#include "GlobalOptions.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

struct CommandLineOutcome;

/// The tool's command line: `zelto [chat | ask | code | review | execute] [options and arguments]`,
/// `chat` when no command name comes first.
struct CommandLine {
    enum class Command { chat, ask, code, review, execute };

    Command command = Command::chat;
    GlobalOptions options;
    // chat
    std::optional<QString> message;
    std::optional<QString> file;  ///< chat: the initial message's file; code: the file to modify
    bool stream = true;           ///< chat: false (--no-stream) asks for whole replies
    // ask
    QString question;
    bool withContext = false;
    // code
    QString request;
    std::optional<QString> output;
    bool review = false;
    // review
    QString path;
    ReviewType reviewType = ReviewType::general;
    bool withFixes = false;
    // execute
    QString spec;
    bool optimizeContext = false; ///< accepted from the editor's run lines; the conversation is always sent whole

    /// Parses the arguments that follow the program name. Touches no I/O.
    static CommandLineOutcome parse(const std::vector<std::string> &arguments);
};

/// What parsing decided: a command to run, or an answer to print and an exit status (help
/// and version: standard output, 0; usage errors: message and usage on standard error, 64).
struct CommandLineOutcome {
    std::optional<CommandLine> command;
    int exitStatus = 0;
    std::string standardOutput;
    std::string standardError;
};
