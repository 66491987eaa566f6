#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <optional>

/// Reading git's output as text, shared by the Repository sources.
namespace GitText {

/// Decodes git's output; nullopt when it is not valid UTF-8.
inline std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

inline QString decodeOr(const QByteArray &bytes, const QString &fallback)
{
    return decodeUtf8(bytes).value_or(fallback);
}

/// One line of output without its line feed.
inline QByteArray withoutLineFeed(QByteArray text)
{
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

/// A path git printed on a line of its own, without that line's end only: a folder's name may
/// itself end in a line feed or a carriage return, and then names another folder.
inline QByteArray pathLine(QByteArray text)
{
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

} // namespace GitText
