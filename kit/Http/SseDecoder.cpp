#include "SseDecoder.h"

#include "JsonText.h"

#include <Platform/JsonNumber.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QJsonDocument parseJson(QByteArrayView json, QJsonParseError *error)
{
    // The JSON parser refuses a whole document for one byte that is not UTF-8; a model's
    // text cut inside a character must lose that character only.
    if (!json.isValidUtf8())
        return QJsonDocument::fromJson(QString::fromUtf8(json).toUtf8(), error);
    return QJsonDocument::fromJson(json.toByteArray(), error);
}

// The four hex digits of a \u escape at `p`, or -1.
int hexQuad(QByteArrayView p)
{
    if (p.size() < 4)
        return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The API sends every piece of reply text in one shape, and a long reply is thousands of
// them. Reading that shape directly, without building a JSON document, takes most of the
// decoding cost out of streaming; anything that differs in the least goes to the parser.
std::optional<StreamEvent> decodeTextDelta(QByteArrayView json)
{
    static constexpr QByteArrayView head(R"({"type":"content_block_delta","index":)");
    static constexpr QByteArrayView middle(R"(,"delta":{"type":"text_delta","text":")");
    static constexpr QByteArrayView tail(R"("}})");
    if (!json.startsWith(head) || !json.endsWith(tail))
        return std::nullopt;
    qsizetype i = head.size();
    const qsizetype digits = i;
    while (i < json.size() && json[i] >= '0' && json[i] <= '9')
        ++i;
    if (i == digits || !json.sliced(i).startsWith(middle))
        return std::nullopt;
    i += middle.size();
    const qsizetype end = json.size() - tail.size();

    QString text;
    qsizetype runStart = i;
    const auto flushRun = [&] {
        text += QString::fromUtf8(json.sliced(runStart, i - runStart));
    };
    const QByteArrayView body = json.first(end);
    for (i = JsonText::findSpecial(body, i); i < end; i = JsonText::findSpecial(body, i)) {
        if (json[i] != '\\')
            return std::nullopt; // the string ends early, or holds a raw control character
        flushRun();
        if (i + 1 >= end)
            return std::nullopt;
        const char e = json[i + 1];
        i += 2;
        switch (e) {
        case '"': text += u'"'; break;
        case '\\': text += u'\\'; break;
        case '/': text += u'/'; break;
        case 'b': text += u'\b'; break;
        case 'f': text += u'\f'; break;
        case 'n': text += u'\n'; break;
        case 'r': text += u'\r'; break;
        case 't': text += u'\t'; break;
        case 'u': {
            const int unit = hexQuad(json.sliced(i, qMin<qsizetype>(4, end - i)));
            if (unit < 0)
                return std::nullopt;
            text += QChar(char16_t(unit));
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
        runStart = i;
    }
    flushRun();
    return StreamEvent{QStringLiteral("content_block_delta"), StreamEvent::Delta{QStringLiteral("text_delta"), text},
                       std::nullopt};
}

// The counts an event reports: its own "usage" (message_delta, output only) or its message's
// (message_start). A count that is not a whole number is left out rather than failing the
// event, whose text matters more than its bookkeeping.
std::optional<StreamEvent::Usage> readUsage(const QJsonObject &event)
{
    QJsonValue usage = event.value(QLatin1String("usage"));
    if (!usage.isObject())
        usage = event.value(QLatin1String("message")).toObject().value(QLatin1String("usage"));
    if (!usage.isObject())
        return std::nullopt;
    const QJsonObject counts = usage.toObject();
    const auto count = [&](QLatin1String name) { return jsonCount(counts.value(name)); };
    StreamEvent::Usage result{count(QLatin1String("input_tokens")), count(QLatin1String("output_tokens"))};
    if (!result.inputTokens && !result.outputTokens)
        return std::nullopt;
    return result;
}

} // namespace

QString SseDecoder::incompleteMessage()
{
    return QStringLiteral("the reply ended before it was complete");
}

std::optional<StreamEvent> SseDecoder::decodeEvent(QByteArrayView json)
{
    if (std::optional<StreamEvent> delta = decodeTextDelta(json))
        return delta;
    QJsonParseError error;
    const QJsonDocument doc = parseJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    StreamEvent event{type.toString(), std::nullopt, readUsage(object)};
    const QJsonValue delta = object.value(QLatin1String("delta"));
    if (delta.isUndefined() || delta.isNull())
        return event;
    if (!delta.isObject())
        return std::nullopt;
    const QJsonObject deltaObject = delta.toObject();
    // The closing message_delta carries only stop_reason and stop_sequence, no type of its own.
    const QJsonValue deltaType = deltaObject.value(QLatin1String("type"));
    if (!deltaType.isString() && !deltaType.isUndefined() && !deltaType.isNull())
        return std::nullopt;
    StreamEvent::Delta d{deltaType.toString(), std::nullopt};
    const QJsonValue text = deltaObject.value(QLatin1String("text"));
    if (text.isString())
        d.text = text.toString();
    else if (!text.isUndefined() && !text.isNull())
        return std::nullopt;
    event.delta = std::move(d);
    return event;
}

QList<StreamEvent> SseDecoder::feed(QByteArrayView bytes)
{
    QList<StreamEvent> events;
    if (m_state != State::Streaming || bytes.isEmpty())
        return events;
    qsizetype lineStart = 0;
    if (m_skipLineFeed) {
        m_skipLineFeed = false;
        if (bytes.front() == '\n')
            lineStart = 1;
    }
    // Lines are taken straight from the new bytes; only a line still incomplete at the end of
    // a read is copied and kept, so a large reply is not copied twice.
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    for (;;) {
        const char *at = std::find_if(begin + lineStart, end, [](char c) { return c == '\n' || c == '\r'; });
        if (at == end)
            break;
        const qsizetype breakAt = at - begin;
        const QByteArrayView piece = bytes.sliced(lineStart, breakAt - lineStart);
        if (m_buffer.size() + piece.size() > m_lineLimit) {
            failOverCap(true);
            m_buffer.clear();
            return events;
        }
        if (m_buffer.isEmpty()) {
            takeLine(piece, events);
        } else {
            m_buffer.append(piece);
            takeLine(m_buffer, events);
            m_buffer.clear();
        }
        lineStart = breakAt + 1;
        if (*at == '\r') {
            // CRLF is one line end; whether a LF follows a CR that ends the read, the next
            // read tells.
            if (lineStart == bytes.size())
                m_skipLineFeed = true;
            else if (bytes.at(lineStart) == '\n')
                ++lineStart;
        }
        if (m_state != State::Streaming) {
            m_buffer.clear();
            return events;
        }
    }
    if (m_buffer.size() + (bytes.size() - lineStart) > m_lineLimit) {
        failOverCap(true);
        m_buffer.clear();
        return events;
    }
    m_buffer.append(bytes.sliced(lineStart));
    return events;
}

QList<StreamEvent> SseDecoder::finish()
{
    QList<StreamEvent> events;
    if (m_state != State::Streaming)
        return events;
    if (!m_buffer.isEmpty())
        takeLine(m_buffer, events);
    m_buffer.clear();
    // A body may end without the blank line after its last event; a server that cut the event
    // itself short leaves JSON that does not parse, and the reply stays incomplete.
    if (m_state == State::Streaming)
        dispatch(events);
    if (m_state == State::Streaming)
        fail(incompleteMessage());
    return events;
}

void SseDecoder::fail(QString message)
{
    m_errorMessage = std::move(message);
    m_state = State::Failed;
}

void SseDecoder::failOverCap(bool line)
{
    m_exceededCap = true;
    m_data.clear();
    const auto size = [](qsizetype bytes) {
        return bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                          : QStringLiteral("%1 bytes").arg(bytes);
    };
    fail(line ? QStringLiteral("a line of the reply's event stream is longer than %1").arg(size(m_lineLimit))
              : QStringLiteral("an event of the reply's event stream is larger than %1").arg(size(m_eventLimit)));
}

void SseDecoder::takeLine(QByteArrayView line, QList<StreamEvent> &events)
{
    if (line.isEmpty()) {
        dispatch(events);
        return;
    }
    static constexpr QByteArrayView dataField("data");
    if (!line.startsWith(dataField))
        return;
    QByteArrayView value = line.sliced(dataField.size());
    // "data" alone is a data line with an empty value; "data:" with one blank after it drops
    // that blank; any other name that merely starts with "data" is another field.
    if (!value.isEmpty()) {
        if (value.front() != ':')
            return;
        value = value.sliced(1);
        if (value.startsWith(' '))
            value = value.sliced(1);
    }
    if (m_data.size() + value.size() + 1 > m_eventLimit) {
        failOverCap(false);
        return;
    }
    m_data.append(value);
    m_data.append('\n');
}

void SseDecoder::dispatch(QList<StreamEvent> &events)
{
    if (m_data.isEmpty())
        return;
    m_data.chop(1);
    takeEvent(m_data, events);
    m_data.clear();
}

void SseDecoder::takeEvent(QByteArrayView data, QList<StreamEvent> &events)
{
    const QByteArrayView payload = data.trimmed();
    if (payload == QByteArrayView("[DONE]")) {
        // Not part of this API's streams; a server that sends it has ended the body, and
        // without "message_stop" first the reply is not whole.
        fail(incompleteMessage());
        return;
    }
    std::optional<StreamEvent> event = decodeEvent(payload);
    if (!event)
        return;
    if (event->type == QLatin1String("error")) {
        // An error inside a stream (an overloaded API, say) means the reply is cut short.
        const QJsonObject error = parseJson(payload, nullptr).object().value(QLatin1String("error")).toObject();
        QString message = error.value(QLatin1String("message")).toString();
        m_errorType = error.value(QLatin1String("type")).toString();
        if (message.isEmpty())
            message = m_errorType;
        if (message.isEmpty())
            message = QStringLiteral("the API reported an error");
        fail(message);
        return;
    }
    const bool stop = event->type == QLatin1String("message_stop");
    events.append(std::move(*event));
    if (stop)
        m_state = State::Complete;
}
