// RepositoryDiff, the half that reads the changes of many files at once (the commit
// message's AI input): a few git runs whatever the number of files, and a cap on the text.
#include "RepositoryDiff.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Paths per git run: far below any limit on a command line's length, and 20,000 files still
// take only twenty runs.
constexpr qsizetype kPathsPerRun = 1000;
// Of the names left out, at most this many are listed.
constexpr qsizetype kNamesListed = 200;

QString decoded(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

GitOutcome<QString> RepositoryDiff::changesText(const QStringList &files, qint64 maxBytes) const
{
    if (const std::optional<GitFailure> closed = requireOpen())
        return *closed;
    QStringList paths;
    for (const QString &file : files) {
        const std::optional<QString> rel = relativePathInside(file);
        if (rel && !rel->isEmpty())
            paths.append(*rel);
    }
    // Git lists a diff in path order: in that order too, the files shown are a prefix.
    std::sort(paths.begin(), paths.end(),
              [](const QString &a, const QString &b) { return FileName::encode(a) < FileName::encode(b); });

    // Before the first commit everything is compared with the empty tree.
    const bool hasHead = git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                              QStringLiteral("HEAD^{commit}")})
                             .ok();
    const QString base = hasHead ? QStringLiteral("HEAD") : QStringLiteral("4b825dc642cb6eb9a060e54bf8d69288fbee4904");
    // Room is kept for the summary of what does not fit, so that it never cuts into a diff.
    const qint64 budget = maxBytes - std::min<qint64>(8 * 1024, maxBytes / 4);
    QByteArray text;
    QStringList left;
    QStringList untracked;
    bool full = false;
    for (qsizetype start = 0; start < paths.size(); start += kPathsPerRun) {
        const QStringList chunk = paths.mid(start, kPathsPerRun);
        if (full) {
            left << chunk;
            continue;
        }
        // What the index lacks is new to git: its text is read after the diffs.
        const QStringList listArgs = QStringList{QStringLiteral("ls-files"), QStringLiteral("-z"),
                                                 QStringLiteral("--cached"), QStringLiteral("--")}
            + chunk;
        const GitResult listed = git(listArgs);
        if (!listed.ok())
            return failure(QStringList{QStringLiteral("ls-files"), QStringLiteral("--cached")}, listed);
        QSet<QString> indexed;
        for (const QByteArray &name : listed.out.split('\0'))
            indexed.insert(FileName::decode(name));
        QStringList tracked;
        for (const QString &path : chunk)
            (indexed.contains(path) ? tracked : untracked).append(path);
        if (tracked.isEmpty())
            continue;
        QStringList args{QStringLiteral("diff"),       QStringLiteral("--no-ext-diff"),     QStringLiteral("--no-textconv"),
                         QStringLiteral("--no-color"), QStringLiteral("--submodule=short"), QStringLiteral("-M"),
                         base,                         QStringLiteral("--")};
        args << tracked;
        m_log.info(QStringLiteral("Reading the diff of %1 files").arg(tracked.size()));
        const GitResult result = git(args, false, {}, budget - text.size());
        if (!result.started || (!result.truncated && result.exitCode != 0 && result.exitCode != 1))
            return failure(QStringList{QStringLiteral("diff"), base, QStringLiteral("--"), QStringLiteral("…")}, result);
        QByteArray out = result.out;
        if (result.truncated) {
            // The last file is cut: it goes, and so does everything after it.
            qsizetype count = out.startsWith("diff --git ") ? 1 : 0;
            count += out.count("\ndiff --git ");
            out.truncate(std::max<qsizetype>(out.lastIndexOf("diff --git "), 0));
            left << tracked.mid(std::max<qsizetype>(count - 1, 0));
            full = true;
        }
        text += out;
    }
    for (const QString &rel : std::as_const(untracked)) {
        if (full) {
            left << rel;
            continue;
        }
        // As the diff view shows a new file (a link by where it points), within the cap.
        const QByteArray entry = untrackedDiff(m_path + QLatin1Char('/') + rel, rel).text.toUtf8();
        if (text.size() + entry.size() > budget) {
            full = true;
            left << rel;
            continue;
        }
        text += entry;
    }
    QString out = decoded(text);
    if (!left.isEmpty()) {
        QStringList names;
        for (qsizetype i = 0; i < left.size() && i < kNamesListed; ++i)
            names << FileName::display(left.at(i));
        QString summary = QStringLiteral("\n[%1 more changed files are not shown, to keep this within %2 KB: %3")
                              .arg(left.size())
                              .arg(maxBytes / 1024)
                              .arg(names.join(QStringLiteral(", ")));
        if (left.size() > kNamesListed)
            summary += QStringLiteral(" and %1 more").arg(left.size() - kNamesListed);
        summary += QStringLiteral("]\n");
        out += summary;
    }
    return out;
}
