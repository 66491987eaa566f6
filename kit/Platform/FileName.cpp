#include "FileName.h"

#include "VisibleText.h"

#include <QStringDecoder>

#include <algorithm>

namespace FileName {

namespace {

constexpr char16_t kFirstRaw = 0xDC80;
constexpr char16_t kLastRaw = 0xDCFF;

// A low surrogate that does not complete a pair can only have come from decode().
bool isRawAt(const QString &name, qsizetype i)
{
    const char16_t c = name.at(i).unicode();
    return c >= kFirstRaw && c <= kLastRaw && (i == 0 || !name.at(i - 1).isHighSurrogate());
}

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes) and its code point; 0 when
// the bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
int validSequence(const uchar *p, qsizetype left, char32_t &codePoint)
{
    const uchar lead = p[0];
    int length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (p[k] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    // Most names are ASCII; the folder walk decodes every name of the tree.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // A leading byte-order mark is part of the name, not a signal to drop it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;

    text.clear();
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        if (p[i] < 0x80) {
            text.append(QChar(p[i]));
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const int length = validSequence(p + i, size - i, codePoint);
        if (length == 0) {
            text.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
            continue;
        }
        text.append(QString::fromUcs4(&codePoint, 1));
        i += length;
    }
    return text;
}

bool hasRawBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isRawAt(name, i))
            return true;
    }
    return false;
}

QByteArray encode(const QString &name)
{
    if (!hasRawBytes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size() * 2);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isRawAt(name, i))
            continue;
        out += QStringView(name).mid(runStart, i - runStart).toUtf8();
        out += char(name.at(i).unicode() - 0xDC00);
        runStart = i + 1;
    }
    out += QStringView(name).mid(runStart).toUtf8();
    return out;
}

QString display(const QString &name)
{
    return VisibleText::of(name);
}

} // namespace FileName
