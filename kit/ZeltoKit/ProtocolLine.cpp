/*
 * Turns a message type and its payload into one line of bytes and back again. A single table of
 * type words drives both directions, so writer and reader agree on the spelling and on which types
 * carry a payload. When reading, a line that does not match the prefix, a word and that word's
 * payload form comes back as a plain line.
 */
#include "ProtocolLine.h"

#include <Platform/VisibleText.h>

#include <array>
#include <cstring>

namespace {

struct TypeWord {
    ProtocolLine::Type type;
    const char *word; // after the prefix, up to the payload's colon
    bool hasPayload;
};

constexpr std::array<TypeWord, 10> typeWords{{
    {ProtocolLine::Type::Ready, "READY", true},
    {ProtocolLine::Type::Prompt, "PROMPT", false},
    {ProtocolLine::Type::User, "USER", true},
    {ProtocolLine::Type::AssistantStart, "ASSISTANT:START", false},
    {ProtocolLine::Type::AssistantChunk, "ASSISTANT:CHUNK", true},
    {ProtocolLine::Type::AssistantEnd, "ASSISTANT:END", false},
    {ProtocolLine::Type::Error, "ERROR", true},
    {ProtocolLine::Type::Warning, "WARNING", true},
    {ProtocolLine::Type::Info, "INFO", true},
    {ProtocolLine::Type::Clear, "CLEAR", false},
}};

} // namespace

QString ProtocolLine::escape(const QString &text)
{
    return VisibleText::escape(text);
}

QString ProtocolLine::unescape(const QString &text)
{
    return VisibleText::unescape(text);
}

QByteArray ProtocolLine::format(Type type, const QString &payload)
{
    for (const auto &tw : typeWords) {
        if (tw.type != type)
            continue;
        // Escaped before it is encoded: a lone surrogate (a byte that was not UTF-8) has no
        // UTF-8 form and would reach the reader as another character.
        const QByteArray text = tw.hasPayload ? escape(payload).toUtf8() : QByteArray();
        QByteArray line;
        // The 2 extra bytes are for the colon and the line feed.
        line.reserve(qsizetype(std::strlen(prefix) + std::strlen(tw.word)) + text.size() + 2);
        line += prefix;
        line += tw.word;
        if (tw.hasPayload) {
            line += ':';
            line += text;
        }
        line += '\n';
        return line;
    }
    // Plain: the payload is the line itself, written as it is.
    return payload.toUtf8() + '\n';
}

ProtocolLine ProtocolLine::parse(const QString &rawLine)
{
    QString line = rawLine;
    if (line.endsWith(u'\r'))
        line.chop(1);
    const QLatin1StringView pre(prefix);
    if (!line.startsWith(pre))
        return {Type::Plain, rawLine};
    const QStringView rest = QStringView(line).mid(pre.size());
    // After the prefix, "ASSISTANT:CHUNK:a:b" matches its word, and just the colon right behind
    // the word is dropped, so the payload is "a:b".
    for (const auto &tw : typeWords) {
        const QLatin1StringView word(tw.word);
        if (!rest.startsWith(word))
            continue;
        const QStringView after = rest.mid(word.size());
        if (tw.hasPayload) {
            if (after.startsWith(u':'))
                return {tw.type, unescape(after.mid(1).toString())};
        } else if (after.isEmpty()) {
            // A word without payload must end the line: "CLEAR" matches, "CLEARED" falls through
            // to Plain.
            return {tw.type, {}};
        }
    }
    // Returns rawLine, not line, so a trailing carriage return survives in plain text.
    return {Type::Plain, rawLine};
}
