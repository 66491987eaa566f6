#pragma once

#include "StreamEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

/// Turns the bytes of a server-sent-event body into reply events, whatever way the network
/// cuts them. Pure: no I/O.
///
/// A line ends at each line feed; it is decoded as UTF-8 only once complete (so a character
/// split across two reads arrives whole) and trimmed (so CRLF lines work). Only lines that
/// start with "data: " count: "[DONE]" ends the stream, an event of type "error" fails it, a
/// payload that is not a valid event is skipped. A last line without a line feed is read by
/// `finish`. After the stream ended or failed, further input is ignored.
class SseDecoder {
public:
    enum class State { Streaming, Done, Failed };

    /// Feeds the next bytes; returns the events their complete lines yield, in order.
    QList<StreamEvent> feed(QByteArrayView bytes);
    /// Reads the unterminated last line, if any; the stream is then Done unless it failed.
    QList<StreamEvent> finish();

    State state() const { return m_state; }
    /// For Failed: the API's error message from the stream's error event.
    const QString &errorMessage() const { return m_errorMessage; }

    /// Decodes one event payload (the JSON after "data: "); nothing when it is not a valid
    /// event: not an object, no string "type", a non-null "delta" without string "type", or a
    /// "text" that is neither a string nor null.
    static std::optional<StreamEvent> decodeEvent(QByteArrayView json);

private:
    void takeLine(QByteArrayView line, QList<StreamEvent> &events);

    QByteArray m_buffer;
    State m_state = State::Streaming;
    QString m_errorMessage;
};
