#pragma once

#include <Platform/Expected.h>

#include <QJsonObject>
#include <QString>
#include <optional>

/// A repository as GitHub's REST API describes it; the fields the clone and create dialogs use.
struct GitHubRepository {
    qint64 id = 0;
    QString name;
    QString fullName;                   ///< "owner/name"
    std::optional<QString> description; ///< absent or null in the reply: none
    bool isPrivate = false;
    QString htmlURL;
    QString cloneURL;
    QString sshURL;
    QString defaultBranch;

    /// The record of one reply object. Every member but "description" is required and must
    /// have its JSON type; otherwise the reason names the first member that is wrong.
    static Expected<GitHubRepository, QString> fromJson(const QJsonObject &object);

    bool operator==(const GitHubRepository &) const = default;
};
