#pragma once

#include <QString>
#include <QStringView>

/// Keeps an API key out of what a server sends back. A proxy or a misconfigured server named
/// by ANTHROPIC_BASE_URL may echo the request, key included, in an error body or a stream's
/// error event; whatever the programs show or log of such a text goes through here first.
namespace KeyRedaction {

/// What replaces the key.
inline constexpr QStringView marker = u"[redacted]";

/// Keys shorter than this are left alone: no real key is that short, and a placeholder such as
/// "x" would be found inside every other word of the message.
inline constexpr qsizetype minimumKeyLength = 8;

/// `text` with every occurrence of `key` replaced by the marker; unchanged for a key shorter
/// than minimumKeyLength.
QString redact(QString text, QStringView key);

} // namespace KeyRedaction
