#include "SseDecoder.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonDocument parseJson(QByteArrayView json, QJsonParseError *error)
{
    // The JSON parser refuses a whole document for one byte that is not UTF-8; a model's
    // text cut inside a character must lose that character only.
    if (!json.isValidUtf8())
        return QJsonDocument::fromJson(QString::fromUtf8(json).toUtf8(), error);
    return QJsonDocument::fromJson(json.toByteArray(), error);
}

} // namespace

QString SseDecoder::incompleteMessage()
{
    return QStringLiteral("the reply ended before it was complete");
}

std::optional<StreamEvent> SseDecoder::decodeEvent(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument doc = parseJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    StreamEvent event{type.toString(), std::nullopt};
    const QJsonValue delta = object.value(QLatin1String("delta"));
    if (delta.isUndefined() || delta.isNull())
        return event;
    if (!delta.isObject())
        return std::nullopt;
    const QJsonObject deltaObject = delta.toObject();
    const QJsonValue deltaType = deltaObject.value(QLatin1String("type"));
    if (!deltaType.isString())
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
    // Lines are taken straight from the new bytes; only a line still incomplete at the end of
    // a read is copied and kept, so a large reply is not copied twice.
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype lf = bytes.indexOf('\n', lineStart);
        if (lf < 0)
            break;
        const QByteArrayView piece = bytes.sliced(lineStart, lf - lineStart);
        if (m_buffer.isEmpty()) {
            takeLine(piece, events);
        } else {
            m_buffer.append(piece);
            takeLine(m_buffer, events);
            m_buffer.clear();
        }
        lineStart = lf + 1;
        if (m_state != State::Streaming) {
            m_buffer.clear();
            return events;
        }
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
    if (m_state == State::Streaming)
        fail(incompleteMessage());
    return events;
}

void SseDecoder::fail(QString message)
{
    m_errorMessage = std::move(message);
    m_state = State::Failed;
}

void SseDecoder::takeLine(QByteArrayView rawLine, QList<StreamEvent> &events)
{
    const QByteArrayView line = rawLine.trimmed();
    static constexpr QByteArrayView dataPrefix("data:");
    if (!line.startsWith(dataPrefix))
        return;
    const QByteArrayView payload = line.sliced(dataPrefix.size()).trimmed();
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
        if (message.isEmpty())
            message = error.value(QLatin1String("type")).toString();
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
