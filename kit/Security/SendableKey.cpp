#include "SendableKey.h"

std::optional<SendableKey> SendableKey::from(const QString &text)
{
    QString key = text;
    if (key.endsWith(QLatin1String("\r\n")))
        key.chop(2);
    else if (key.endsWith(QLatin1Char('\n')))
        key.chop(1);
    if (key.trimmed().isEmpty() || key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
        return std::nullopt;
    return SendableKey(std::move(key));
}

std::optional<SendableKey> SendableKey::from(const std::optional<QString> &text)
{
    return text ? from(*text) : std::nullopt;
}
