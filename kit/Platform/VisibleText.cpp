#include "VisibleText.h"

#include "FileName.h"

#include <algorithm>

namespace VisibleText {

namespace {

constexpr char16_t kFirstKeptByte = 0xDC80;
constexpr char16_t kLastKeptByte = 0xDCFF;

// A terminal or a text layout that honours these reorders what follows, so "gnp.exe" after
// U+202E reads as "exe.png".
bool isBidiControl(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Fillers that draw nothing though they count as letters: a name made of them looks empty.
bool isFiller(char32_t c)
{
    return c == 0x115f || c == 0x1160 || c == 0x3164 || c == 0xffa0;
}

// Drawn as nothing, or as next to nothing: "release" and "release" + U+200B look the same.
bool isInvisibleFormat(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format || isFiller(c);
}

// A character beside which a zero-width joiner or non-joiner does what it is there for (an emoji
// sequence, a Persian word): outside ASCII, drawn, and no joiner itself.
bool joinsWith(char16_t c)
{
    return c >= 0xa0 && !QChar::isSpace(c) && !(c >= 0x200b && c <= 0x206f) && c != 0xfeff;
}

// A cheap first test: every unit it lets through is shown as it is.
bool mayBeHidden(char16_t c)
{
    if (c < 0xa0)
        return c < 0x20 || c >= 0x7f || c == u'\\';
    if (c < 0x0600)
        return c == 0xad;
    return (c <= 0x08ff) || c == 0x115f || c == 0x1160 || c == 0x180e || (c >= 0x200b && c <= 0x206f)
        || c == 0x3164 || (c >= 0xd800 && c <= 0xdfff) || c == 0xfeff || c == 0xffa0 || (c >= 0xfff9 && c <= 0xfffb);
}

// The first unit at or after `from` that mayBeHidden(), or `size`. Every piece of a streamed
// reply passes here, so whole blocks of printable ASCII (other than a backslash), the common
// case, are passed by a test the compiler turns into a few vector instructions.
qsizetype nextCandidate(const char16_t *p, qsizetype from, qsizetype size)
{
    constexpr qsizetype block = 32;
    qsizetype k = from;
    for (; k + block <= size; k += block) {
        unsigned other = 0;
        for (qsizetype j = 0; j < block; ++j) {
            const char16_t c = p[k + j];
            other |= unsigned(char16_t(c - 0x20) >= 0x5f) | unsigned(c == u'\\');
        }
        if (other == 0)
            continue;
        for (qsizetype j = 0; j < block; ++j) {
            if (mayBeHidden(p[k + j]))
                return k + j;
        }
    }
    for (; k < size; ++k) {
        if (mayBeHidden(p[k]))
            return k;
    }
    return size;
}

enum class Kind { shown, lineBreak, hidden, keptByte, loneSurrogate };

// What the unit at `i` is; a surrogate pair's two halves are both shown.
Kind kindAt(QStringView text, qsizetype i, Lines lines)
{
    const char16_t c = text.at(i).unicode();
    if (c == u'\n' || c == u'\t' || c == 0x2028 || c == 0x2029)
        return lines == Lines::kept ? Kind::lineBreak : Kind::hidden;
    if (c == u'\r')
        return lines == Lines::kept && i + 1 < text.size() && text.at(i + 1) == u'\n' ? Kind::lineBreak : Kind::hidden;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || isBidiControl(c))
        return Kind::hidden;
    if (c == 0x200c || c == 0x200d) {
        // Between two such characters a joiner only joins them; anywhere else it hides.
        const bool joining = i > 0 && i + 1 < text.size() && joinsWith(text.at(i - 1).unicode())
            && joinsWith(text.at(i + 1).unicode());
        return joining ? Kind::shown : Kind::hidden;
    }
    if (QChar::isHighSurrogate(c)) {
        if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
            return Kind::loneSurrogate;
        return isInvisibleFormat(QChar::surrogateToUcs4(c, text.at(i + 1).unicode())) ? Kind::hidden : Kind::shown;
    }
    if (QChar::isLowSurrogate(c)) {
        if (i > 0 && text.at(i - 1).isHighSurrogate())
            return isInvisibleFormat(QChar::surrogateToUcs4(text.at(i - 1).unicode(), c)) ? Kind::hidden : Kind::shown;
        return c >= kFirstKeptByte && c <= kLastKeptByte ? Kind::keptByte : Kind::loneSurrogate;
    }
    return isInvisibleFormat(c) ? Kind::hidden : Kind::shown;
}

void appendHex(QString &out, unsigned value, int digits)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += QChar(hex[(value >> shift) & 0xf]);
}

void appendEscape(QString &out, char16_t c, Kind kind)
{
    out += u'\\';
    switch (c) {
    case u'\n': out += u'n'; return;
    case u'\t': out += u't'; return;
    case u'\r': out += u'r'; return;
    default: break;
    }
    if (kind == Kind::keptByte) {
        out += u'x';
        appendHex(out, unsigned(c - 0xDC00), 2);
    } else if (c < 0x80) {
        out += u'x';
        appendHex(out, c, 2);
    } else {
        out += u'u';
        appendHex(out, c, 4);
    }
}

// The one pass behind of() and escape(): `backslashes` doubles each backslash (a carrier's
// form, read back by unescape()).
QString visible(const QString &text, Lines lines, bool backslashes)
{
    const QStringView view(text);
    const char16_t *units = view.utf16();
    const auto next = [&](qsizetype from) {
        for (qsizetype k = nextCandidate(units, from, view.size()); k < view.size();
             k = nextCandidate(units, k + 1, view.size())) {
            if (units[k] == u'\\' ? backslashes : kindAt(view, k, lines) > Kind::lineBreak)
                return k;
        }
        return view.size();
    };
    qsizetype i = next(0);
    if (i == view.size())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype runStart = 0;
    for (; i < view.size(); i = next(runStart)) {
        out.append(view.sliced(runStart, i - runStart));
        const char16_t c = view.at(i).unicode();
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else
            appendEscape(out, c, kindAt(view, i, lines));
        runStart = i + 1;
    }
    out.append(view.sliced(runStart));
    return out;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The value of `digits` hex digits at `at`, or -1.
int hexAt(QStringView text, qsizetype at, int digits)
{
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (int k = 0; k < digits; ++k) {
        const int digit = hexValue(text.at(at + k));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

QString of(const QString &text, Lines lines)
{
    return visible(text, lines, false);
}

Name name(const QString &text, qsizetype limit)
{
    Name out{QString(), of(text)};
    const QString &whole = out.whole;
    if (whole.size() <= limit || limit < 3) {
        out.shown = whole;
        return out;
    }
    qsizetype head = (limit - 1) / 2;
    qsizetype tail = limit - 1 - head;
    if (whole.at(head - 1).isHighSurrogate())
        --head;
    if (whole.at(whole.size() - tail).isLowSurrogate())
        --tail;
    out.shown = whole.first(head) + QChar(0x2026) + whole.last(tail);
    return out;
}

QString ofBytes(const QByteArray &bytes, Lines lines)
{
    return visible(FileName::decode(bytes), lines, false);
}

bool hasHidden(QStringView text, Lines lines)
{
    for (qsizetype k = nextCandidate(text.utf16(), 0, text.size()); k < text.size();
         k = nextCandidate(text.utf16(), k + 1, text.size())) {
        if (text.at(k) != u'\\' && kindAt(text, k, lines) > Kind::lineBreak)
            return true;
    }
    return false;
}

qsizetype nextHidden(QStringView text, qsizetype from)
{
    for (qsizetype k = nextCandidate(text.utf16(), from, text.size()); k < text.size();
         k = nextCandidate(text.utf16(), k + 1, text.size())) {
        if (text.at(k) != u'\\' && kindAt(text, k, Lines::escaped) > Kind::lineBreak)
            return k;
    }
    return text.size();
}

QString escape(const QString &text)
{
    return visible(text, Lines::escaped, true);
}

QString unescape(QStringView text)
{
    const qsizetype first = text.indexOf(u'\\');
    if (first < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    out.append(text.first(first));
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char16_t kind = text.at(i + 1).unicode();
        int value = -1;
        qsizetype length = 2;
        switch (kind) {
        case u'\\': value = u'\\'; break;
        case u'n': value = u'\n'; break;
        case u'r': value = u'\r'; break;
        case u't': value = u'\t'; break;
        case u'x':
            value = hexAt(text, i + 2, 2);
            // A byte from 0x80 is one that was not UTF-8, kept as FileName::decode keeps it.
            if (value >= 0x80)
                value += 0xDC00;
            length = 4;
            break;
        case u'u':
            value = hexAt(text, i + 2, 4);
            length = 6;
            break;
        default: break;
        }
        if (value < 0) {
            out += c;
            continue;
        }
        out += QChar(char16_t(value));
        i += length - 1;
    }
    return out;
}

} // namespace VisibleText
