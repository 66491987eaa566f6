#include "StatusParser.h"

#include <Platform/FileName.h>

namespace {

// Calls `visit(code, path, origin)` for each record of `git status --porcelain=v1 -z`: the
// two-letter code, the path, and for a rename or copy the path it came from (else empty).
template <typename Visit>
void forEachStatusRecord(const QByteArray &porcelainZ, Visit visit)
{
    const QList<QByteArray> records = porcelainZ.split('\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray &record = records.at(i);
        if (record.size() < 4)
            continue;
        const char x = record.at(0), y = record.at(1);
        QByteArray origin;
        // A rename or copy is followed by one more record: the path it came from.
        if ((x == 'R' || x == 'C' || y == 'R' || y == 'C') && i + 1 < records.size())
            origin = records.at(++i);
        visit(record.left(2), record.mid(3), origin);
    }
}

} // namespace

namespace StatusParser {

const QStringList &arguments()
{
    // What is listed is decided here, never by the repository's status.* and diff.* settings:
    // untracked files as a new folder's one entry (a refresh of some paths relies on it), no
    // ignored files, renames paired. Submodules: see GitRunner::kOutsideSubmodules.
    static const QStringList args{QStringLiteral("status"),     QStringLiteral("--porcelain=v1"),
                                  QStringLiteral("-z"),         QStringLiteral("--untracked-files=normal"),
                                  QStringLiteral("--ignored=no"), QStringLiteral("--renames")};
    return args;
}

const QStringList &trackedArguments()
{
    static const QStringList args = [] {
        QStringList tracked = arguments();
        tracked.replace(tracked.indexOf(QStringLiteral("--untracked-files=normal")),
                        QStringLiteral("--untracked-files=no"));
        return tracked;
    }();
    return args;
}

QByteArray untrackedRecords(const QStringList &untracked)
{
    QByteArray records;
    for (const QString &path : untracked) {
        records += "?? ";
        records += FileName::encode(path);
        records += '\0';
    }
    return records;
}

StatusMap parse(const QByteArray &porcelainZ)
{
    StatusMap map;
    forEachStatusRecord(porcelainZ, [&map](const QByteArray &code, const QByteArray &path, const QByteArray &origin) {
        // A name that is not UTF-8 is kept byte for byte, so every action still reaches it.
        const QString name = FileName::decode(path);
        map.insert(name, statusForCode(QString::fromLatin1(code)));
        if (code.size() == 2 && code[0] != ' ' && code[0] != '?')
            map.staged.insert(name, code[0]);
        // A copy's origin stays where it was: only a rename's old path is gone from the index.
        if (!origin.isEmpty() && code.contains('R'))
            map.renamedFrom.insert(name, FileName::decode(origin));
    });
    return map;
}

QStringList changedPaths(const QByteArray &porcelainZ)
{
    QStringList paths;
    forEachStatusRecord(porcelainZ, [&paths](const QByteArray &, QByteArray path, const QByteArray &origin) {
        if (path.endsWith('/'))
            path.chop(1);
        paths.append(FileName::decode(path));
        if (!origin.isEmpty())
            paths.append(FileName::decode(origin));
    });
    return paths;
}

FileStatus statusForCode(const QString &code)
{
    static const QHash<QString, FileStatus> exact{
        {QStringLiteral(" M"), FileStatus::modified}, {QStringLiteral("M "), FileStatus::modified},
        {QStringLiteral("A "), FileStatus::added},    {QStringLiteral("AM"), FileStatus::added},
        {QStringLiteral("D "), FileStatus::deleted},  {QStringLiteral("R "), FileStatus::renamed},
        {QStringLiteral("??"), FileStatus::untracked},
    };
    if (const auto it = exact.constFind(code); it != exact.constEnd())
        return *it;
    if (code.size() != 2)
        return FileStatus::unmodified;
    const QChar x = code.at(0), y = code.at(1);
    // The unmerged pairs of a merge that stopped on a conflict.
    if (x == u'U' || y == u'U' || code == QLatin1String("AA") || code == QLatin1String("DD"))
        return FileStatus::conflicted;
    // Changes the plain codes don't cover still have to show: a file deleted after staging,
    // a file changed again after staging.
    if (y == u'D')
        return FileStatus::deleted;
    if (x == u'M' || y == u'M' || x == u'T' || y == u'T')
        return FileStatus::modified;
    if (x == u'A')
        return FileStatus::added;
    if (x == u'R' || x == u'C')
        return FileStatus::renamed;
    return FileStatus::unmodified;
}

} // namespace StatusParser
