/*
 * Turns the chat's events into console output by two routes. Messages, prompts and state changes
 * each become a typed protocol line through writeLine, while notices, code and questions go
 * through writePlain as text outside the protocol. Both routes share m_console, so output keeps
 * the order of the calls.
 */
#include "AppOutput.h"

#include "Console.h"

#include <Platform/VisibleText.h>

using PT = ProtocolLine::Type;

void AppOutput::writeLine(ProtocolLine::Type type, const QString &payload, bool flush)
{
    m_console.write(ProtocolLine::format(type, payload));
    if (flush)
        m_console.flush();
}

void AppOutput::writePlain(const QString &text, bool lineEnd)
{
    // Outside the protocol nothing is unescaped, so a plain line (code from a reply among them)
    // carries its controls visible, as the window would show them, with its own lines kept.
    m_console.write(VisibleText::of(text, VisibleText::Lines::kept).toUtf8());
    if (lineEnd)
        m_console.write("\n");
    m_console.flush();
}

void AppOutput::showWelcome()
{
    writeLine(PT::Ready, QString::fromLatin1(zeltoVersion));
}

void AppOutput::showPrompt()
{
    writeLine(PT::Prompt);
}

void AppOutput::showUserMessage(const QString &text)
{
    writeLine(PT::User, text);
}

void AppOutput::startAssistantResponse()
{
    writeLine(PT::AssistantStart);
}

void AppOutput::appendAssistantText(const QString &text)
{
    // Pieces of a reply are not flushed one by one; the next flushing write, at the latest the one
    // in endAssistantResponse, sends on what is still held.
    writeLine(PT::AssistantChunk, text, false);
}

void AppOutput::endAssistantResponse()
{
    writeLine(PT::AssistantEnd);
}

void AppOutput::showError(const QString &description)
{
    writeLine(PT::Error, QStringLiteral("Error: ") + description);
}

void AppOutput::showWarning(const QString &text)
{
    writeLine(PT::Warning, text);
}

void AppOutput::showInfo(const QString &text)
{
    writeLine(PT::Info, text);
}

void AppOutput::clearScreen()
{
    writeLine(PT::Clear);
}

void AppOutput::showNotice(const QString &text)
{
    writePlain(text, true);
}

void AppOutput::showCode(const QString &code)
{
    writePlain(code, true);
}

void AppOutput::showQuestion(const QString &text)
{
    // The line stays open after the question, but writePlain still flushes, so the text is out
    // before an answer is awaited.
    writePlain(text, false);
}
