#pragma once

#include "StreamEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

/// Turns the bytes of a Messages API event stream (server-sent events) into reply events,
/// whatever way the network cuts them. Pure: no I/O.
///
/// Lines end in CRLF, LF or CR alone, as the event-stream format allows; a line is read only
/// once complete (so a character split across two reads arrives whole). Of the fields only
/// "data" counts (one blank after the colon dropped); an event's data lines are joined with a
/// line feed, and the event is decoded at the blank line that ends it. Comments and other
/// fields are skipped. A payload that is not a valid event is skipped; bytes that are not
/// valid UTF-8 are replaced, so one bad byte costs a character, not the event.
///
/// A reply is complete only once its "message_stop" event has arrived: a body that ends
/// before it (cut off, empty, or "[DONE]" first) fails as incomplete, and an event of type
/// "error" fails the stream with the API's message. After the stream completed or failed,
/// further input is ignored.
class SseDecoder {
public:
    enum class State { Streaming, Complete, Failed };

    /// Feeds the next bytes; returns the events their complete lines yield, in order.
    QList<StreamEvent> feed(QByteArrayView bytes);
    /// The body has ended: reads the unterminated last line, if any, and decodes an event
    /// still waiting for its blank line (its JSON shows whether it is whole); a stream still
    /// not complete then fails as incomplete.
    QList<StreamEvent> finish();

    State state() const { return m_state; }
    /// For Failed: the API's message from the stream's error event, or the sentence that
    /// says the reply ended before it was complete.
    const QString &errorMessage() const { return m_errorMessage; }
    /// For a stream failed by an error event: the API's error type ("overloaded_error"), if
    /// it named one; empty otherwise.
    const QString &errorType() const { return m_errorType; }

    /// Decodes one event payload (the JSON after "data:"); nothing when it is not a valid
    /// event: not an object, no string "type", a non-null "delta" that is no object or whose
    /// "type" or "text" is neither a string nor null. Token counts come from the event's
    /// "usage", else its message's; counts that are not whole numbers are left out.
    static std::optional<StreamEvent> decodeEvent(QByteArrayView json);

    /// The sentence errorMessage() holds for a stream that ended before "message_stop".
    static QString incompleteMessage();

    /// The longest line, and the largest event (its data lines together), the decoder holds.
    /// A stream that goes past either fails at once (exceededCap() says so) instead of
    /// growing without end: a Messages reply's events are a few kilobytes each.
    static constexpr qsizetype lineCap = 4 * 1024 * 1024;
    static constexpr qsizetype eventCap = 8 * 1024 * 1024;

    SseDecoder() = default;
    /// Other caps than lineCap and eventCap, so a fuzzer reaches them with small inputs.
    SseDecoder(qsizetype lineLimit, qsizetype eventLimit) : m_lineLimit(lineLimit), m_eventLimit(eventLimit) {}
    /// For Failed: the stream went past lineCap or eventCap; errorMessage() says which.
    bool exceededCap() const { return m_exceededCap; }

private:
    void takeLine(QByteArrayView line, QList<StreamEvent> &events);
    void dispatch(QList<StreamEvent> &events);
    void takeEvent(QByteArrayView payload, QList<StreamEvent> &events);
    void fail(QString message);
    void failOverCap(bool line);

    QByteArray m_buffer;
    QByteArray m_data;           ///< the data lines of the event being read, each followed by LF
    bool m_skipLineFeed = false; ///< the last read ended in CR: a LF first thing is its other half
    bool m_exceededCap = false;
    qsizetype m_lineLimit = lineCap;
    qsizetype m_eventLimit = eventCap;
    State m_state = State::Streaming;
    QString m_errorMessage;
    QString m_errorType;
};
