/*
 * Picks the writer for an output format and holds the failure reporting that the formats share.
 */
#include "OutputHandler.h"

#include "AppOutput.h"
#include "Console.h"
#include "JsonOutput.h"
#include "TerminalOutput.h"
#include "TerminalText.h"
#include "ToolError.h"

std::unique_ptr<OutputHandler> OutputHandler::create(OutputFormat format, Console &console)
{
    switch (format) {
    case OutputFormat::json:
        return std::make_unique<JsonOutput>(console);
    case OutputFormat::app:
        return std::make_unique<AppOutput>(console);
    case OutputFormat::terminal:
        break;
    }
    // Placed after the switch so that a value outside the enumeration also gets a writer, never a
    // null pointer.
    return std::make_unique<TerminalOutput>(console);
}

void OutputHandler::flushText() { m_console.flush(); }

void OutputHandler::reportFailure(ToolError &error)
{
    showError(error.description());
    // Marked only after the line was shown; the caller's own object is changed, so the mark
    // travels with a rethrow.
    if (reportsOnStandardError())
        error.markReported();
}

QByteArray OutputHandler::errorLine(const QString &description, bool terminal)
{
    if (!terminal)
        return (QStringLiteral("Error: ") + description + u'\n').toUtf8();
    return (QStringLiteral("\x1b[1;31mError:\x1b[0m ") + TerminalText::neutraliseControls(description) + u'\n').toUtf8();
}
