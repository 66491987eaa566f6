/*
 * Turns one JSON object describing a repository into a typed record. Members are checked in a
 * fixed order and the first one that fails ends the work, so the caller gets either a complete
 * record or one reason.
 */
#include "GitHubRepository.h"

#include <Platform/JsonNumber.h>

namespace {

QString missing(const char *key, const char *type)
{
    return QStringLiteral("the repository member \"%1\" is missing or not a %2")
        .arg(QLatin1String(key), QLatin1String(type));
}

} // namespace

Expected<GitHubRepository, QString> GitHubRepository::fromJson(const QJsonObject &object)
{
    GitHubRepository r;
    const QJsonValue id = object.value(QLatin1String("id"));
    const std::optional<qint64> wholeId = jsonWholeNumber(id);
    if (!wholeId)
        return missing("id", "whole number");
    r.id = *wholeId;

    // Pairs each required text member with the field it fills. The pointers aim into `r`, so the
    // loop below writes straight into the record.
    const struct {
        const char *key;
        QString *field;
    } strings[] = {
        {"name", &r.name},         {"full_name", &r.fullName}, {"html_url", &r.htmlURL},
        {"clone_url", &r.cloneURL}, {"ssh_url", &r.sshURL},     {"default_branch", &r.defaultBranch},
    };
    for (const auto &s : strings) {
        const QJsonValue value = object.value(QLatin1String(s.key));
        if (!value.isString())
            return missing(s.key, "string");
        *s.field = value.toString();
    }

    const QJsonValue isPrivate = object.value(QLatin1String("private"));
    if (!isPrivate.isBool())
        return missing("private", "boolean");
    r.isPrivate = isPrivate.toBool();

    // Absent and null both leave the field unset, while "" is kept as a present, empty text. A
    // number such as 5 is refused.
    const QJsonValue description = object.value(QLatin1String("description"));
    if (description.isString())
        r.description = description.toString();
    else if (!description.isNull() && !description.isUndefined())
        return missing("description", "string");
    return r;
}
