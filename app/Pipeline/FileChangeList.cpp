/*
 * Turns a git status map into a flat, sorted list of rows, groups such rows into a summary, and
 * words a status for display. changedPath() decides what counts as a change and cleans its path,
 * and items() builds on it. summary() works from the rows alone, without the map, so its lists
 * keep the order it is given. Nothing is shared between calls.
 */
#include "FileChangeList.h"

#include <algorithm>
#include <vector>

namespace FileChangeList {

std::optional<ChangedPath> changedPath(const QString &key, FileStatus status)
{
    if (status == FileStatus::unmodified)
        return std::nullopt;
    ChangedPath out;
    out.rel = key;
    // Git names a new folder once, with a slash, rather than each file in it.
    out.newFolder = out.rel.endsWith(QLatin1Char('/'));
    // "docs/" becomes "docs" with newFolder set; a key made only of slashes ends up empty and is
    // no change.
    while (out.rel.endsWith(QLatin1Char('/')))
        out.rel.chop(1);
    if (out.rel.isEmpty())
        return std::nullopt;
    return out;
}

QList<FileItem> items(const StatusMap &status, const QString &basePath)
{
    QString base = basePath;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    struct Keyed {
        // The sort key is computed once per entry rather than in every comparison. rel stays as
        // git gave it, since normalising could yield a name that differs from the one on disk.
        // Code points matter for characters such as U+1F600: its UTF-16 form starts with 0xD83D
        // and would sort before U+FF21, though its code point is higher.
        QList<uint> key;
        QString rel;
        FileStatus status;
        bool folder;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(status.size()));
    for (auto it = status.constBegin(); it != status.constEnd(); ++it) {
        const std::optional<ChangedPath> changed = changedPath(it.key(), it.value());
        if (!changed)
            continue;
        const QString &rel = changed->rel;
        const bool folder = changed->newFolder;
        // Code-point order (UTF-16 order differs above U+D7FF), after canonical composition; by
        // path, because many files share a name (index.ts) and only the path orders them visibly.
        keyed.push_back(Keyed{rel.normalized(QString::NormalizationForm_C).toUcs4(), rel, it.value(), folder});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });

    QList<FileItem> out;
    out.reserve(qsizetype(keyed.size()));
    // Changes in one folder are neighbours in path order: they share its path.
    ItemFolderRef folder;
    QString folderRel;
    for (const Keyed &entry : keyed) {
        // For "src/a.cpp" the slash is at 3, giving folder "src" and name "a.cpp". For "a.cpp" it
        // is -1, so the folder is the base itself and sliced(0) below takes the whole name.
        const qsizetype slash = entry.rel.lastIndexOf(QLatin1Char('/'));
        const QStringView rel = slash < 0 ? QStringView() : QStringView(entry.rel).first(slash);
        // The null check is needed for a first entry at the root, whose empty folder path equals
        // the initial folderRel. A folder can come up twice, as "a" does in "a/b", "a/m/y", "a/x";
        // it then gets a second ItemFolder with the same path, which costs only some sharing.
        if (!folder || rel != folderRel) {
            folderRel = rel.toString();
            folder = ItemFolderRef(new ItemFolder(slash < 0 ? base : base + QLatin1Char('/') + folderRel));
        }
        FileItem item(folder, entry.rel.sliced(slash + 1), false);
        item.isModified = true;
        item.fileStatus = entry.status;
        if (!status.hidden.isEmpty())
            item.hiddenFromStatus = status.hidden.value(entry.rel, HiddenFromStatus::no);
        if (entry.folder) {
            // One row for the folder, with nothing to unfold: its page lists what it holds.
            item.isDirectory = true;
            item.children = QList<FileItem>();
        }
        out.append(std::move(item));
    }
    return out;
}

FileChangeSummary summary(const QList<FileItem> &items, const QDateTime &now)
{
    FileChangeSummary out;
    out.timestamp = now;
    for (const FileItem &item : items) {
        const std::optional<FileStatus> status = item.fileStatus;
        // A row without a change is still kept when something hides it from git's status; it then
        // appears in the hidden map and in none of the lists by kind.
        if (status.value_or(FileStatus::unmodified) == FileStatus::unmodified
            && item.hiddenFromStatus == HiddenFromStatus::no)
            continue;
        const QString url = item.url();
        // This does not replace the grouping below: a modified file that is hidden lands in both
        // places.
        if (item.hiddenFromStatus != HiddenFromStatus::no)
            out.hidden.insert(url, item.hiddenFromStatus);
        switch (status.value_or(FileStatus::unmodified)) {
        case FileStatus::modified: out.modifiedFiles.append(url); break;
        case FileStatus::conflicted: out.conflictedFiles.append(url); break;
        case FileStatus::added: out.newFiles.append(url); break;
        case FileStatus::untracked: out.untrackedFiles.append(url); break;
        case FileStatus::deleted: out.deletedFiles.append(url); break;
        case FileStatus::renamed: out.renamedFiles.append(url); break;
        case FileStatus::unmodified: break;
        }
    }
    return out;
}

QString kindText(const std::optional<FileStatus> &status, HiddenFromStatus hidden)
{
    if (!status)
        return {};
    QString kind;
    switch (*status) {
    case FileStatus::modified: kind = QStringLiteral("Modified"); break;
    case FileStatus::added: kind = QStringLiteral("New"); break;
    case FileStatus::untracked: kind = QStringLiteral("Untracked"); break;
    case FileStatus::deleted: kind = QStringLiteral("Deleted"); break;
    case FileStatus::renamed: kind = QStringLiteral("Renamed"); break;
    case FileStatus::conflicted: kind = QStringLiteral("Conflicted"); break;
    // Returns before the hidden text is added, so an unmodified file gets an empty string even
    // when it is hidden.
    case FileStatus::unmodified: return {};
    }
    return kind + hiddenFromStatusText(hidden);
}

} // namespace FileChangeList
