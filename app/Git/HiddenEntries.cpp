/*
 * Turns NUL-separated git ls-files output into hashes keyed by decoded relative path, and filters
 * or splits path lists. Both parsers skip records that do not fit their format, such as the empty
 * one after the final NUL.
 */
#include "HiddenEntries.h"

#include <Platform/FileName.h>

#include <QSet>

#include <algorithm>

namespace HiddenEntries {

QHash<QString, HiddenFromStatus> parseTags(const QByteArray &lsFilesVZ)
{
    QHash<QString, HiddenFromStatus> tagged;
    for (const QByteArray &record : lsFilesVZ.split('\0')) {
        // "<tag> <path>"
        if (record.size() < 3 || record.at(1) != ' ')
            continue;
        const HiddenFromStatus bits = hiddenFromStatusOfTag(record.at(0));
        if (bits != HiddenFromStatus::no)
            tagged.insert(FileName::decode(record.mid(2)), bits);
    }
    return tagged;
}

QStringList within(const QHash<QString, HiddenFromStatus> &tagged, const QStringList &scope)
{
    // A sparse checkout marks most of a large index: each entry looks up its own folders in
    // the scope rather than being compared with every path of it.
    const QSet<QString> inScope(scope.cbegin(), scope.cend());
    // Key "a/b/c" is looked up as "a/b/c", "a/b", then "a", so scope "a/b" holds it but not
    // "a/bc".
    QStringList found;
    for (auto it = tagged.cbegin(); it != tagged.cend(); ++it) {
        bool inside = inScope.isEmpty();
        for (QString at = it.key(); !inside && !at.isEmpty(); at.truncate(std::max<qsizetype>(at.lastIndexOf(u'/'), 0)))
            inside = inScope.contains(at);
        if (inside)
            found.append(it.key());
    }
    // QHash iterates in no defined order.
    std::sort(found.begin(), found.end());
    return found;
}

QHash<QString, IndexEntry> parseStage(const QByteArray &lsFilesSZ)
{
    QHash<QString, IndexEntry> entries;
    for (const QByteArray &record : lsFilesSZ.split('\0')) {
        // "<mode> <id> <stage>\t<path>"
        const qsizetype tab = record.indexOf('\t');
        if (tab < 0)
            continue;
        // Only the part before the first tab is split, so spaces and tabs in the path survive. A
        // conflicted path has only stages 1 to 3 and gets no entry.
        const QList<QByteArray> fields = record.left(tab).split(' ');
        if (fields.size() != 3 || fields.at(2) != "0")
            continue;
        entries.insert(FileName::decode(record.mid(tab + 1)), IndexEntry{fields.at(0), fields.at(1)});
    }
    return entries;
}

// `piece` must be positive or the loop never advances. 1200 paths by 500 give 500, 500 and 200; an
// empty list gives no pieces.
QList<QStringList> inPieces(const QStringList &paths, qsizetype piece)
{
    QList<QStringList> pieces;
    for (qsizetype at = 0; at < paths.size(); at += piece)
        pieces.append(paths.mid(at, piece));
    return pieces;
}

} // namespace HiddenEntries
