#pragma once

#include <QByteArray>
#include <QString>

/// One line of the tool's app format, the line protocol read by the desktop chat window.
///
/// Every protocol line is "ZELTO-CIL:" + a type word, for most types ":" + a payload, and a
/// line feed. Payloads are always one line and hold no control character, so a line read to a
/// terminal or a log cannot drive it: the payload is written in its visible form
/// (VisibleText::escape: line feed "\n", carriage return "\r", tab "\t", other controls and
/// bidirectional controls "\x1b" or "\u202e", a byte that is not UTF-8 "\xff") with each
/// backslash written "\\", so any text, including text that itself holds a backslash and an n,
/// reads back exactly (a reader drops a raw carriage return at the end of a line as part of a
/// CRLF line end). Lines without the prefix (or with an unknown type) are plain lines that
/// bypass the protocol (key prompt, code results). Pure functions, no I/O: writer and reader
/// share them.
struct ProtocolLine {
    enum class Type {
        Ready,          ///< payload: the version
        Prompt,         ///< the tool is about to read a line of standard input
        User,           ///< payload: the user's message as sent
        AssistantStart, ///< a reply begins
        AssistantChunk, ///< payload: the next piece of the reply
        AssistantEnd,   ///< the reply is complete
        Error,          ///< payload: the error text; a reply in progress ends without AssistantEnd
        Warning,        ///< payload: the warning text
        Info,           ///< payload: progress or status text
        Clear,          ///< the conversation history was emptied
        Plain,          ///< not a protocol line; payload is the whole line as it was read
    };

    Type type = Type::Plain;
    QString payload; ///< unescaped

    static constexpr const char *prefix = "ZELTO-CIL:";

    /// The complete line for `type`, line feed included, as UTF-8. `payload` is escaped; it is
    /// ignored for the types that carry none.
    static QByteArray format(Type type, const QString &payload = {});

    /// Reads one line given without its line end (a trailing carriage return is ignored).
    static ProtocolLine parse(const QString &line);

    /// `text` as a payload: VisibleText::escape.
    static QString escape(const QString &text);
    /// The inverse of `escape` (VisibleText::unescape). Any other backslash sequence is kept as it stands.
    static QString unescape(const QString &text);

    friend bool operator==(const ProtocolLine &, const ProtocolLine &) = default;
};
