#include "ProtocolLine.h"

#include <Http/JsonText.h>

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
    // Searching for each character on its own uses the library's fast search; most reply
    // pieces hold none of them and are returned without a copy.
    const auto nextSpecial = [&text](qsizetype from) {
        qsizetype next = text.size();
        for (const QChar c : {QChar(u'\\'), QChar(u'\n'), QChar(u'\r')}) {
            const qsizetype at = text.indexOf(c, from);
            if (at >= 0 && at < next)
                next = at;
        }
        return next;
    };
    qsizetype i = nextSpecial(0);
    if (i == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype runStart = 0;
    for (; i < text.size(); i = nextSpecial(runStart)) {
        out.append(QStringView(text).sliced(runStart, i - runStart));
        const QChar c = text.at(i);
        out += u'\\';
        out += c == u'\n' ? u'n' : c == u'\r' ? u'r' : u'\\';
        runStart = i + 1;
    }
    out.append(QStringView(text).sliced(runStart));
    return out;
}

QString ProtocolLine::unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == u'\\' || next == u'n' || next == u'r') {
                out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : QChar(u'\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QByteArray ProtocolLine::format(Type type, const QString &payload)
{
    for (const auto &tw : typeWords) {
        if (tw.type != type)
            continue;
        // Escaped in UTF-8, in one pass: the three escaped characters are ASCII, so no byte of a
        // longer character can be taken for one, and a reply's piece is converted only once.
        const QByteArray text = tw.hasPayload ? payload.toUtf8() : QByteArray();
        QByteArray line;
        line.reserve(qsizetype(std::strlen(prefix) + std::strlen(tw.word)) + text.size() + 18);
        line += prefix;
        line += tw.word;
        if (tw.hasPayload) {
            line += ':';
            qsizetype runStart = 0;
            // findSpecial stops at more bytes than these three (quotes, other controls); those
            // are copied as they are.
            for (qsizetype i = JsonText::findSpecial(text); i < text.size(); i = JsonText::findSpecial(text, runStart)) {
                line.append(text.constData() + runStart, i - runStart);
                const char c = text[i];
                if (c == '\\' || c == '\n' || c == '\r') {
                    line += '\\';
                    line += c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
                } else {
                    line += c;
                }
                runStart = i + 1;
            }
            line.append(text.constData() + runStart, text.size() - runStart);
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
    for (const auto &tw : typeWords) {
        const QLatin1StringView word(tw.word);
        if (!rest.startsWith(word))
            continue;
        const QStringView after = rest.mid(word.size());
        if (tw.hasPayload) {
            if (after.startsWith(u':'))
                return {tw.type, unescape(after.mid(1).toString())};
        } else if (after.isEmpty()) {
            return {tw.type, {}};
        }
    }
    return {Type::Plain, rawLine};
}
