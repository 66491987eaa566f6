#pragma once

#include <QJsonValue>

#include <cmath>
#include <optional>

/// A JSON number read as a whole count. JSON numbers arrive as doubles, and converting a double
/// that is out of range, infinite or NaN to an integer is undefined behaviour; a stranger's reply
/// or a hand-edited file can hold any of those. Anything that is not a whole number within
/// qint64's range is no number at all.
inline std::optional<qint64> jsonWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 2^63 is the first double past qint64's top; everything below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number >= limit || number < -limit)
        return std::nullopt;
    // toInteger() keeps a large whole number that JSON held exactly as an integer.
    return value.toInteger(qint64(number));
}

/// The same, for counts that cannot be negative (tokens, bytes).
inline std::optional<qint64> jsonCount(const QJsonValue &value)
{
    const std::optional<qint64> number = jsonWholeNumber(value);
    return number && *number >= 0 ? number : std::nullopt;
}
