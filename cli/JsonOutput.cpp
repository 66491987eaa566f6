/*
 * Writes each output event as a single JSON object on its own line. The show methods name the
 * event's type and text and pass them to writeObject, which builds the line in a reused buffer and
 * hands it to the console. String values go through two layers of escaping: appendString cuts out
 * the hidden characters beyond ASCII, and appendJsonText handles the stretches between them. Reply
 * chunks are the one kind of line written without a flush, so their caller has to flush.
 */
#include "JsonOutput.h"

#include "Console.h"

#include <Http/JsonText.h>
#include <Platform/VisibleText.h>

#include <utility>

namespace {

void appendEscapedByte(QByteArray &out, unsigned char c)
{
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    default: {
        static constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
        out.append(escaped, sizeof escaped);
    }
    }
}

// `text` escaped for a JSON string, without the quotes, where nothing needs a \u escape of its own.
void appendJsonText(QByteArray &out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    // Runs without anything to escape are copied whole.
    qsizetype runStart = 0;
    // The search returns the size of the text when nothing is left to escape, which ends the loop;
    // the append after it then copies the tail.
    for (qsizetype i = JsonText::findSpecial(utf8); i < utf8.size(); i = JsonText::findSpecial(utf8, runStart)) {
        out.append(utf8.constData() + runStart, i - runStart);
        appendEscapedByte(out, static_cast<unsigned char>(utf8[i]));
        // Skips the byte just escaped, so it is not copied again with the next run.
        runStart = i + 1;
    }
    out.append(utf8.constData() + runStart, utf8.size() - runStart);
}

} // namespace

void JsonOutput::appendString(QByteArray &out, QStringView text)
{
    out += '"';
    qsizetype runStart = 0;
    // Works on UTF-16 units before any conversion, because toUtf8() would replace a lone surrogate
    // and its value would be lost.
    for (qsizetype i = VisibleText::nextHidden(text); i < text.size(); i = VisibleText::nextHidden(text, i + 1)) {
        // A C1 or bidirectional control (or a lone surrogate) is valid in a JSON string, but the
        // line may well reach a terminal: it goes as its \u escape, which every reader decodes to
        // the same text. JSON's own escapes take the C0 controls and DEL.
        if (text.at(i).unicode() < 0x80)
            continue;
        // The text before the hidden character goes out first, keeping the order. An ASCII control
        // passed over above is still inside this run and is escaped there.
        appendJsonText(out, text.sliced(runStart, i - runStart));
        static constexpr char hex[] = "0123456789abcdef";
        const char16_t c = text.at(i).unicode();
        const char escaped[] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 0xf], hex[(c >> 4) & 0xf], hex[c & 0xf]};
        out.append(escaped, sizeof escaped);
        runStart = i + 1;
    }
    appendJsonText(out, text.sliced(runStart));
    out += '"';
}

void JsonOutput::writeObject(std::initializer_list<std::pair<const char *, QStringView>> members, bool flush)
{
    // resize(0) keeps the allocated capacity, where clear() would give it up.
    m_line.resize(0);
    m_line += '{';
    bool first = true;
    for (const auto &[key, value] : members) {
        if (!std::exchange(first, false))
            m_line += ',';
        m_line += '"';
        // Keys are written without escaping, so they must be plain literals with no quote,
        // backslash or control character.
        m_line += key;
        m_line += "\":";
        appendString(m_line, value);
    }
    m_line += "}\n";
    m_console.write(m_line);
    if (flush)
        m_console.flush();
}

void JsonOutput::showWelcome()
{
    // The temporary version string lives until the full call ends, so the view taken of it stays
    // valid while the line is built.
    writeObject({{"type", u"welcome"}, {"version", QString::fromLatin1(zeltoVersion)}});
}

void JsonOutput::showPrompt()
{
    writeObject({{"type", u"prompt"}});
}

void JsonOutput::showUserMessage(const QString &text)
{
    writeObject({{"type", u"user"}, {"content", text}});
}

void JsonOutput::startAssistantResponse()
{
    writeObject({{"type", u"assistant_start"}});
}

void JsonOutput::appendAssistantText(const QString &text)
{
    writeObject({{"type", u"assistant_chunk"}, {"content", text}}, false);
}

void JsonOutput::endAssistantResponse()
{
    writeObject({{"type", u"assistant_end"}});
}

void JsonOutput::showError(const QString &description)
{
    // The prefix is added here, so callers pass the bare description.
    writeObject({{"type", u"error"}, {"message", QStringLiteral("Error: ") + description}});
}

void JsonOutput::showWarning(const QString &text)
{
    writeObject({{"type", u"warning"}, {"message", text}});
}

void JsonOutput::showInfo(const QString &text)
{
    writeObject({{"type", u"info"}, {"message", text}});
}

void JsonOutput::clearScreen()
{
    writeObject({{"type", u"clear"}});
}

void JsonOutput::showNotice(const QString &text)
{
    // Gives the same object as showInfo: in this format a reader cannot tell the two apart.
    writeObject({{"type", u"info"}, {"message", text}});
}

void JsonOutput::showCode(const QString &code)
{
    writeObject({{"type", u"code"}, {"content", code}});
}

void JsonOutput::showQuestion(const QString &text)
{
    writeObject({{"type", u"question"}, {"message", text}});
}
