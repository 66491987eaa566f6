#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

/// A command line another view asks the terminal panel to run: the exact text to type, the
/// repository it was made for, and the provider chosen when it was made. The panel runs it only
/// when its own provider is the same.
struct TerminalCommand {
    QString command;                         ///< typed as it is, without a trailing newline
    std::optional<QString> workingDirectory; ///< the repository's folder; absent with none open
    QString provider;                        ///< the "selectedGPTProvider" value it was made for

    /// "command" and "provider", and "workingDirectory" only when there is one; made afresh.
    QVariantMap userInfoDict() const;
    /// The record in `userInfo`; nullopt when "command" or "provider" is missing or not text, so
    /// such a request runs nothing.
    static std::optional<TerminalCommand> fromUserInfo(const QVariantMap &userInfo);

    bool operator==(const TerminalCommand &) const = default;
};
