/*
 * Checks a proposed name and returns the sentence for the first rule it breaks, or nothing.
 */
#include "FileNameRules.h"

std::optional<QString> invalidNameReason(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("The name '%1' contains \"/\". Choose a name without a slash.").arg(name);
    // Only the whole name counts, so ".env" and "..." pass.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The name '%1' is reserved. Choose another name.").arg(name);
    if (name.contains(QChar(0)))
        return QStringLiteral("The name contains a NUL character. Choose another name.");
    return std::nullopt;
}
