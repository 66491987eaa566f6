/*
 * Turns the body of a Messages API reply into an AnthropicResponse, or into one sentence saying
 * why it cannot. decode() walks the JSON from the outside in and stops at the first problem, so
 * the error names only that one. The small readers share a convention: true with the output
 * filled, or false with the error already written.
 */
#include "AnthropicResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <Platform/JsonNumber.h>

namespace {

// Returns false so that a reader can report and give up in one statement. `error` may be null when
// the caller needs no reason.
bool fail(QString *error, const QString &what)
{
    if (error)
        *error = QStringLiteral("The server's reply could not be read: ") + what;
    return false;
}

bool readString(const QJsonObject &o, const char *member, QString &out, QString *error)
{
    // value() yields an undefined value for an absent member, so a missing and a wrongly typed
    // member take the same path.
    const QJsonValue v = o.value(QLatin1String(member));
    if (!v.isString())
        return fail(error, QStringLiteral("\"%1\" is missing or not text.").arg(QLatin1String(member)));
    out = v.toString();
    return true;
}

bool readInteger(const QJsonObject &o, const char *member, qint64 &out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(member));
    const std::optional<qint64> number = jsonWholeNumber(v);
    if (!number)
        return fail(error, QStringLiteral("\"%1\" is missing or not a whole number.").arg(QLatin1String(member)));
    out = *number;
    return true;
}

} // namespace

// Fills a local response and hands it out only once every check has passed, so a caller never
// receives a partly decoded one. For instance, a reply that is valid up to a textual
// "output_tokens" still gives nullopt.
std::optional<AnthropicResponse> AnthropicResponse::decode(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset) + QLatin1Char('.'));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        fail(error, QStringLiteral("it is not a JSON object."));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    AnthropicResponse r;
    if (!readString(o, "id", r.id, error) || !readString(o, "model", r.model, error))
        return std::nullopt;

    const QJsonValue content = o.value(QLatin1String("content"));
    if (!content.isArray()) {
        fail(error, QStringLiteral("\"content\" is missing or not a list."));
        return std::nullopt;
    }
    // An empty array passes and leaves `content` empty. One block without a "text" string fails
    // the whole reply, even if the blocks before it were fine.
    for (const QJsonValue &block : content.toArray()) {
        if (!block.isObject()) {
            fail(error, QStringLiteral("a content block is not an object."));
            return std::nullopt;
        }
        Content c;
        if (!readString(block.toObject(), "type", c.type, error) || !readString(block.toObject(), "text", c.text, error))
            return std::nullopt;
        r.content.append(c);
    }

    const QJsonValue usage = o.value(QLatin1String("usage"));
    if (!usage.isObject()) {
        fail(error, QStringLiteral("\"usage\" is missing or not an object."));
        return std::nullopt;
    }
    // The || stops at the first failure, which keeps a later reader from overwriting the message.
    if (!readInteger(usage.toObject(), "input_tokens", r.usage.inputTokens, error)
        || !readInteger(usage.toObject(), "output_tokens", r.usage.outputTokens, error))
        return std::nullopt;
    return r;
}

// nullopt and an empty string differ: the first means no block at all, the second a block whose
// text is empty.
std::optional<QString> AnthropicResponse::firstText() const
{
    if (content.isEmpty())
        return std::nullopt;
    return content.first().text;
}
