#pragma once

#include <QByteArrayView>
#include <QtGlobal>
#include <cstring>

/// Scanning the text inside JSON strings, for the places that read or write many of them
/// (a streamed reply is thousands): eight bytes are checked at a time.
namespace JsonText {

/// The index of the first byte from `from` on that ends or escapes a JSON string's plain
/// text: a quote, a backslash or a control character (below 0x20); `bytes.size()` when none.
inline qsizetype findSpecial(QByteArrayView bytes, qsizetype from = 0)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto hasZeroByte = [](quint64 v) { return ((v - ones) & ~v & highs) != 0; };
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = from;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        const bool control = ((word - ones * 0x20) & ~word & highs) != 0;
        if (control || hasZeroByte(word ^ (ones * '"')) || hasZeroByte(word ^ (ones * '\\')))
            break;
    }
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return i;
    }
    return size;
}

} // namespace JsonText
