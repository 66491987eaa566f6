#pragma once

#include <QString>

#include <optional>

/// An API key a program can send: the only way either program holds a key it means to put in a
/// request header. Made only from text that is no blank and holds no line break, so a key that
/// would fail at the server as a wrong one, or at the HTTP layer as a broken header, is no key
/// at all, wherever it came from (the keyring, a field, the preferences, the environment, the
/// command line).
class SendableKey {
public:
    /// `text` as a key: a single line end at its end (a key pasted from a file) is dropped;
    /// nullopt when what is left is empty or only white space, or still holds a line break.
    static std::optional<SendableKey> from(const QString &text);
    /// As from(), for text that may be absent.
    static std::optional<SendableKey> from(const std::optional<QString> &text);
    /// Why from() refuses `text`, as a clause to follow "no usable key: " ("it is empty", "it is
    /// blank", "it holds a line break"); empty when from() takes it. Never quotes the text.
    static QString whyUnusable(const QString &text);

    const QString &text() const { return m_text; }
    bool operator==(const SendableKey &) const = default;

private:
    explicit SendableKey(QString text) : m_text(std::move(text)) {}
    QString m_text;
};
