#pragma once

#include "GlobalOptions.h"
#include "OutputHandler.h"

#include <QString>

class Console;
class SimpleAnthropicClient;

/// The `code` command's worker: asks for code, collects the streamed reply, unwraps Markdown
/// code fences and, on request, asks the user to approve the result.
class CodeHandler {
public:
    CodeHandler(SimpleAnthropicClient &client, const GlobalOptions &options, Console &console, OutputHandler &output);

    /// Sends the request behind the code-generation guidelines and returns the cleaned code
    /// once the whole reply has arrived. With `review`, shows the code and asks "Apply this
    /// code? (y/n): "; only "y" or "Y" accepts. A failed request or a rejection is reported
    /// through the output handler and thrown on as ToolError.
    QString processCodeRequest(const QString &request, bool review);

    /// The request text for `code --file`: the path as given, the file's content, the request.
    static QString requestWithFile(const QString &path, const QString &content, const QString &request);

    /// Replaces every fenced block (an opening fence with any info string, such as "c++" or
    /// "objective-c", a line end, the content, a closing fence) by its content, then trims
    /// white space at both ends. Text outside the fences is kept; an unclosed fence stays.
    static QString cleanCodeOutput(const QString &reply);

private:
    SimpleAnthropicClient &m_client;
    GlobalOptions m_options;
    Console &m_console;
    OutputHandler &m_output;
};
