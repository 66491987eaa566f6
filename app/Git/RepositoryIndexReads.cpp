// The reads that tell what a write to the index or a move of HEAD changed, without reading
// the working tree.
#include "Git/IndexFile.h"
#include "Git/Repository.h"

#include <Platform/FileName.h>

#include <QSet>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// What git may print of the index's entries for one refresh's question.
constexpr qint64 kHoldsBytes = 4 * 1024 * 1024;

QByteArray withoutTrailingLineFeed(QByteArray text)
{
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}

bool isObjectId(const QByteArray &id)
{
    if (id.size() != 40 && id.size() != 64)
        return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

GitOutcome<QByteArray> Repository::headCommit() const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    const QStringList args{QStringLiteral("rev-parse"), QStringLiteral("-q"), QStringLiteral("--verify"),
                           QStringLiteral("HEAD^{commit}")};
    const GitResult result = m_context.git(args);
    if (const std::optional<GitFailure> failed = m_context.notStarted(args, result))
        return *failed;
    // HEAD names no commit yet: git says so by its exit code alone.
    if (result.exitCode == 1 && result.out.isEmpty())
        return QByteArray();
    if (!result.ok())
        return m_context.failure(args, result);
    return withoutTrailingLineFeed(result.out);
}

GitOutcome<std::optional<QHash<QString, QByteArray>>> Repository::stagedEntries(qint64 maxBytes) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    // Renames paired as the status pairs them: a stage that makes a rename changes both paths.
    const QStringList args{QStringLiteral("diff-index"), QStringLiteral("--cached"), QStringLiteral("--raw"),
                           QStringLiteral("-z"),         QStringLiteral("-M"),       QStringLiteral("--no-abbrev"),
                           QStringLiteral("HEAD"),       QStringLiteral("--")};
    const GitResult result = m_context.git(args, false, {}, maxBytes);
    if (result.truncated)
        return std::optional<QHash<QString, QByteArray>>();
    if (!result.ok())
        return m_context.failure(args.mid(0, 2), result);
    QHash<QString, QByteArray> entries;
    const QList<QByteArray> fields = result.out.split('\0');
    for (qsizetype i = 0; i + 1 < fields.size();) {
        // ":<mode> <mode> <id> <id> <letter>[score]" then one path, or two for a rename or a copy.
        const QByteArray &header = fields.at(i);
        const QList<QByteArray> parts = header.split(' ');
        if (parts.size() != 5 || !header.startsWith(':') || parts.at(4).isEmpty())
            return GitFailure{QStringLiteral("git diff-index gave an answer it should not"), QString::fromUtf8(header)};
        const char letter = parts.at(4).at(0);
        if (letter == 'R' || letter == 'C') {
            if (i + 2 >= fields.size())
                return GitFailure{QStringLiteral("git diff-index gave an answer it should not"),
                                  QString::fromUtf8(header)};
            entries.insert(FileName::decode(fields.at(i + 1)), header + '\0' + fields.at(i + 2));
            entries.insert(FileName::decode(fields.at(i + 2)), header + '\0' + fields.at(i + 1));
            i += 3;
        } else {
            entries.insert(FileName::decode(fields.at(i + 1)), header);
            i += 2;
        }
    }
    return std::optional<QHash<QString, QByteArray>>(std::move(entries));
}

GitOutcome<std::optional<QHash<QString, char>>> Repository::pathsBetween(const QByteArray &from, const QByteArray &to,
                                                                         qint64 maxBytes) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    // Ids only, never a name git would read as an option or a revision expression.
    if (!isObjectId(from) || !isObjectId(to))
        return GitFailure{QStringLiteral("Not a commit id"), QString::fromLatin1(from + ' ' + to)};
    const QStringList args{QStringLiteral("diff-tree"),    QStringLiteral("-r"),
                           QStringLiteral("-z"),           QStringLiteral("--no-renames"),
                           QStringLiteral("--name-status"), QString::fromLatin1(from),
                           QString::fromLatin1(to),        QStringLiteral("--")};
    const GitResult result = m_context.git(args, false, {}, maxBytes);
    if (result.truncated)
        return std::optional<QHash<QString, char>>();
    if (!result.ok())
        return m_context.failure(args.mid(0, 1), result);
    QHash<QString, char> paths;
    const QList<QByteArray> fields = result.out.split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields.at(i).isEmpty())
            return GitFailure{QStringLiteral("git diff-tree gave an answer it should not"), QString()};
        paths.insert(FileName::decode(fields.at(i + 1)), fields.at(i).at(0));
    }
    return std::optional<QHash<QString, char>>(std::move(paths));
}

GitOutcome<Repository::IndexHolds> Repository::indexHolds(const QStringList &paths) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    IndexHolds holds;
    holds.stamp = indexStamp();
    if (!holds.stamp.exists)
        return holds;
    const IndexFile::PathLookup wanted(paths);
    // Its checksum is left to git, which reads the same index in the same refresh and refuses
    // one that does not match; hashing it here would cost more than the read.
    const std::optional<IndexFile::Read> read = IndexFile::forEach(
        holds.stamp.path,
        [&](const IndexFile::Entry &entry) {
            if (const std::optional<qsizetype> at = wanted.find(entry.path))
                holds.held.insert(paths.at(*at));
            if (entry.intentToAdd)
                holds.intentToAdd.append(FileName::decode(QByteArray(entry.path.data(), qsizetype(entry.path.size()))));
        },
        nullptr, IndexFile::Checksum::unchecked);
    if (read && read->stamp == holds.stamp)
        return holds;
    holds = IndexHolds{};
    holds.stamp = indexStamp();
    if (!paths.isEmpty()) {
        const QStringList args = QStringList{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--")}
                                 + paths;
        // A path that is a folder in the index lists what lies below it: past the cap, no answer.
        const GitResult listed = m_context.git(args, false, {}, kHoldsBytes);
        if (!listed.ok() || listed.truncated)
            return m_context.failure(args.mid(0, 1), listed);
        const QSet<QString> asked(paths.cbegin(), paths.cend());
        for (const QByteArray &name : listed.out.split('\0')) {
            if (const QString rel = FileName::decode(name); asked.contains(rel))
                holds.held.insert(rel);
        }
    }
    // Only an intent-to-add entry is added between the index and the working tree.
    const QStringList args{QStringLiteral("diff-files"), QStringLiteral("--raw"), QStringLiteral("-z"),
                           QStringLiteral("--no-renames"), QStringLiteral("--diff-filter=A")};
    const GitResult added = m_context.git(args, false, {}, kHoldsBytes);
    if (!added.ok() || added.truncated)
        return m_context.failure(args.mid(0, 1), added);
    const QList<QByteArray> fields = added.out.split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        holds.intentToAdd.append(FileName::decode(fields.at(i + 1)));
    return holds;
}

GitOutcome<QHash<QString, QByteArray>> Repository::treeEntries(const QByteArray &commit, const QStringList &paths,
                                                               qint64 maxBytes) const
{
    if (const std::optional<GitFailure> closed = m_context.requireOpen())
        return *closed;
    // An id only, never a name git would read as an option or a revision expression.
    if (!isObjectId(commit))
        return GitFailure{QStringLiteral("Not a commit id"), QString::fromLatin1(commit)};
    QHash<QString, QByteArray> entries;
    if (paths.isEmpty())
        return entries;
    const QSet<QString> asked(paths.cbegin(), paths.cend());
    const QStringList args = QStringList{QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("-z"),
                                         QStringLiteral("--full-tree"), QString::fromLatin1(commit),
                                         QStringLiteral("--")}
                             + paths;
    const GitResult result = m_context.git(args, false, {}, maxBytes);
    if (!result.ok() || result.truncated)
        return m_context.failure(args.mid(0, 1), result);
    for (const QByteArray &line : result.out.split('\0')) {
        // "<mode> SP <type> SP <id> TAB <path>"
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QList<QByteArray> parts = line.left(tab).split(' ');
        if (parts.size() != 3 || !isObjectId(parts.at(2)))
            return GitFailure{QStringLiteral("git ls-tree gave an answer it should not"), QString::fromUtf8(line)};
        if (const QString rel = FileName::decode(line.mid(tab + 1)); asked.contains(rel))
            entries.insert(rel, parts.at(0) + ' ' + parts.at(2));
    }
    return entries;
}
