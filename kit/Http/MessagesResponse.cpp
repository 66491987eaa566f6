/*
 * Turns a whole reply body into a MessagesResponse, or into one sentence saying what was wrong
 * with it. fromJson() checks the members in a fixed order and stops at the first that fails, so a
 * caller gets either a complete value or nothing. text() and firstText() then read the first
 * content block only.
 */
#include "MessagesResponse.h"

#include <Platform/JsonNumber.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QString> optionalString(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

QString MessagesResponse::text() const
{
    return firstText().value_or(QString());
}

std::optional<QString> MessagesResponse::firstText() const
{
    return content.isEmpty() ? std::nullopt : content.first().text;
}

std::optional<MessagesResponse> MessagesResponse::fromJson(QByteArrayView json, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<MessagesResponse> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("the reply is not JSON (%1)").arg(parseError.errorString()));
    if (!doc.isObject())
        return fail(QStringLiteral("the reply is not a JSON object"));
    const QJsonObject object = doc.object();

    MessagesResponse response;
    const struct {
        const char *name;
        QString *field;
    } strings[] = {{"id", &response.id}, {"model", &response.model}, {"role", &response.role}};
    for (const auto &s : strings) {
        // A missing member reads as undefined and fails the same test as a wrong type; an empty
        // string passes.
        const QJsonValue value = object.value(QLatin1String(s.name));
        if (!value.isString())
            return fail(QStringLiteral("the reply has no \"%1\"").arg(QLatin1String(s.name)));
        *s.field = value.toString();
    }
    const QJsonValue content = object.value(QLatin1String("content"));
    if (!content.isArray())
        return fail(QStringLiteral("the reply has no \"content\""));
    for (const QJsonValue &entry : content.toArray()) {
        // An entry that is not an object turns into an empty one here, and so fails for lack of a
        // type.
        const QJsonValue type = entry.toObject().value(QLatin1String("type"));
        if (!type.isString())
            return fail(QStringLiteral("a content block of the reply has no \"type\""));
        // A block without text is still kept, so firstText() sees the true first block and gives
        // nullopt rather than a later block's text.
        response.content.append({type.toString(), optionalString(entry.toObject().value(QLatin1String("text")))});
    }
    response.stopReason = optionalString(object.value(QLatin1String("stop_reason")));
    response.stopSequence = optionalString(object.value(QLatin1String("stop_sequence")));
    // toObject() gives an empty object for a missing or malformed usage, so both counts are then
    // missing too.
    const QJsonObject usage = object.value(QLatin1String("usage")).toObject();
    const std::optional<qint64> input = jsonCount(usage.value(QLatin1String("input_tokens")));
    const std::optional<qint64> output = jsonCount(usage.value(QLatin1String("output_tokens")));
    if (!input || !output)
        return fail(QStringLiteral("the reply has no complete \"usage\""));
    response.usage = {*input, *output};
    return response;
}
