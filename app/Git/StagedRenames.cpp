/*
 * Asks git how the index differs from HEAD, with renames paired, then walks the NUL-separated
 * answer for renames whose new path was chosen but whose old path was not. A failed run is
 * returned as a failure, so an empty list means there is nothing to add.
 */
#include "StagedRenames.h"

#include "RepositoryContext.h"

#include <Platform/FileName.h>

#include <QSet>

GitOutcome<QStringList> stagedRenameSources(const RepositoryContext &context, const QStringList &paths)
{
    // The index against HEAD only (the working tree is not scanned); an automatic read.
    const QStringList args{QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-status"),
                           QStringLiteral("-z"), QStringLiteral("-M"), QStringLiteral("--no-ext-diff"),
                           QStringLiteral("--no-textconv")};
    const GitResult staged = context.git(args);
    if (!staged.ok()) {
        const QString message = GitRunner::failureMessage(QStringLiteral("git diff --cached"), context.path(), staged);
        return GitFailure{message, message};
    }
    const QSet<QString> chosen(paths.begin(), paths.end());
    QStringList sources;
    // "R<score>\0old\0new\0" for a rename, "<letter>\0path\0" for everything else.
    const QList<QByteArray> fields = staged.out.split('\0');
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QByteArray &status = fields.at(i);
        if (status.isEmpty())
            continue;
        // A copy carries two paths as well, so it is stepped over like a rename, but its source is
        // not collected.
        if ((status.startsWith('R') || status.startsWith('C')) && i + 2 < fields.size()) {
            const QString from = FileName::decode(fields.at(i + 1));
            const QString to = FileName::decode(fields.at(i + 2));
            if (status.startsWith('R') && chosen.contains(to) && !chosen.contains(from))
                sources.append(from);
            // With the loop's own step, a status at field 0 leads to the next one at field 3.
            i += 2;
        } else {
            ++i;
        }
    }
    return sources;
}
