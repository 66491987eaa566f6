/*
 * Finds the one span between the common beginning and the common end of two texts, and carries old
 * positions across it.
 */
#include "TextChange.h"

#include <algorithm>

TextChange TextChange::between(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at shorter - prefix keeps the two ends from overlapping: "aa" to "aaa" gives prefix
    // 2 and suffix 0, so one "a" is inserted at 2.
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    // Never split a surrogate pair: a cursor between its halves would sit inside one character.
    if (prefix > 0 && prefix < before.size() && before.at(prefix).isLowSurrogate())
        --prefix;
    if (suffix > 0 && before.size() - suffix > prefix && before.at(before.size() - suffix).isLowSurrogate())
        --suffix;
    TextChange change;
    change.start = prefix;
    change.removed = before.size() - prefix - suffix;
    change.inserted = after.mid(prefix, after.size() - prefix - suffix);
    return change;
}

qsizetype TextChange::map(qsizetype position) const
{
    if (position <= start)
        return position;
    // With start 2, removed 3 and five characters inserted, position 6 becomes 8.
    if (position >= start + removed)
        return position - removed + inserted.size();
    return start + std::min(position - start, inserted.size());
}
