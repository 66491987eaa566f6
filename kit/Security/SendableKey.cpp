/*
 * Makes a key by a single test: from() builds one only when whyUnusable() returns no reason, so
 * the two cannot disagree.
 */
#include "SendableKey.h"

namespace {

// The text without the one line end a key pasted from a file brings along.
QString withoutOneLineEnd(const QString &text)
{
    // The pair goes first: testing "\n" first would turn "abc\r\n" into "abc\r", which is then
    // refused as holding a line break.
    if (text.endsWith(QLatin1String("\r\n")))
        return text.chopped(2);
    if (text.endsWith(QLatin1Char('\n')))
        return text.chopped(1);
    return text;
}

} // namespace

std::optional<SendableKey> SendableKey::from(const QString &text)
{
    if (!whyUnusable(text).isEmpty())
        return std::nullopt;
    return SendableKey(withoutOneLineEnd(text));
}

QString SendableKey::whyUnusable(const QString &text)
{
    const QString key = withoutOneLineEnd(text);
    if (key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
        return QStringLiteral("it holds a line break");
    // Tests the raw text, so a lone "\n" passes here and is reported as blank below.
    if (text.isEmpty())
        return QStringLiteral("it is empty");
    if (key.trimmed().isEmpty())
        return QStringLiteral("it is blank");
    return {};
}

std::optional<SendableKey> SendableKey::from(const std::optional<QString> &text)
{
    return text ? from(*text) : std::nullopt;
}
