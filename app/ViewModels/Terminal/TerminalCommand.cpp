/*
 * Converts a command request to a QVariantMap and back; what userInfoDict writes, fromUserInfo
 * reads as an equal record.
 */
#include "TerminalCommand.h"

QVariantMap TerminalCommand::userInfoDict() const
{
    QVariantMap info{{QStringLiteral("command"), command}, {QStringLiteral("provider"), provider}};
    if (workingDirectory)
        info.insert(QStringLiteral("workingDirectory"), *workingDirectory);
    return info;
}

std::optional<TerminalCommand> TerminalCommand::fromUserInfo(const QVariantMap &userInfo)
{
    const QVariant command = userInfo.value(QStringLiteral("command"));
    const QVariant provider = userInfo.value(QStringLiteral("provider"));
    // Types are compared because toString would accept the number 5 as "5"; a missing key gives an
    // invalid QVariant and fails too, while empty text passes.
    if (command.typeId() != QMetaType::QString || provider.typeId() != QMetaType::QString)
        return std::nullopt;
    TerminalCommand record{command.toString(), std::nullopt, provider.toString()};
    const QVariant folder = userInfo.value(QStringLiteral("workingDirectory"));
    // A folder that is not text is dropped without refusing the record.
    if (folder.typeId() == QMetaType::QString)
        record.workingDirectory = folder.toString();
    return record;
}
