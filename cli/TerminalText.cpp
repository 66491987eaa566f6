#include "TerminalText.h"

#include <algorithm>

namespace {

// The bidirectional controls: embeddings, overrides, isolates and the marks. A terminal that
// honours them reorders what follows, so "exe.txt" can read as "txt.exe".
bool isBidiControl(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool isUnsafe(char16_t c)
{
    return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7f && c <= 0x9f) || isBidiControl(c);
}

char16_t visible(char16_t c)
{
    if (c < 0x20)
        return char16_t(0x2400 + c);
    if (c == 0x7f)
        return u'\u2421';
    return u'\uFFFD';
}

} // namespace

QString TerminalText::neutraliseControls(const QString &text)
{
    const char16_t *begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = begin + text.size();
    const char16_t *first = std::find_if(begin, end, isUnsafe);
    if (first == end)
        return text;
    QString result = text;
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = first - begin; i < result.size(); ++i) {
        if (isUnsafe(out[i]))
            out[i] = visible(out[i]);
    }
    return result;
}
