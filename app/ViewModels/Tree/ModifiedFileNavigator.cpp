/*
 * Steps through a list of changed files in two ways. The member functions keep a list and an
 * index, which rebuild() sets and previous() and next() move; the static ones keep nothing and
 * look the selection up in the given list at each call. Both find the selection through indexOf(),
 * whose -1 means it has no place.
 */
#include "ModifiedFileNavigator.h"

namespace {

void collect(const QList<FileItem> &items, QStringList &out)
{
    for (const FileItem &item : items) {
        // What the tree marks as a change: a modified file, and an untracked one, which the
        // whole tree shows with its own mark (a deleted file is not on disk, so not there).
        if (!item.isDirectory && (item.isModified || item.fileStatus == FileStatus::untracked))
            out.append(item.url());
        if (item.children)
            collect(*item.children, out);
    }
}

int indexOf(const QStringList &files, const std::optional<QString> &selected)
{
    if (!selected)
        return -1;
    // The exact match goes first, so a file listed itself wins over a listed folder that contains
    // it.
    if (const qsizetype exact = files.indexOf(*selected); exact >= 0)
        return int(exact);
    // A file inside a new folder, which the list names once as the folder.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &entry = files.at(i);
        // The size test keeps at() in range, and the slash test demands a whole folder name: the
        // entry "/r/new" (6 characters) matches "/r/new/a.txt" but not "/r/newer.txt", which has
        // an 'e' at index 6.
        if (selected->size() > entry.size() && selected->startsWith(entry) && selected->at(entry.size()) == u'/')
            return int(i);
    }
    return -1;
}

} // namespace

QStringList ModifiedFileNavigator::collectModifiedFiles(const QList<FileItem> &tree)
{
    QStringList out;
    collect(tree, out);
    return out;
}

void ModifiedFileNavigator::rebuild(const QStringList &files, const std::optional<QString> &selectedFile)
{
    m_files = files;
    const int found = indexOf(m_files, selectedFile);
    if (found >= 0)
        m_index = found;
    else if (!m_files.isEmpty())
        m_index = -1; // before the first: the next step shows it, and the counter shows no place
}

void ModifiedFileNavigator::selectionChanged(const std::optional<QString> &selectedFile)
{
    const int found = indexOf(m_files, selectedFile);
    if (found >= 0)
        m_index = found;
}

void ModifiedFileNavigator::reset()
{
    m_files.clear();
    m_index = 0;
}

std::optional<QString> ModifiedFileNavigator::previous()
{
    if (!canGoPrevious())
        return std::nullopt;
    --m_index;
    return m_files.at(m_index);
}

std::optional<QString> ModifiedFileNavigator::next()
{
    if (!canGoNext())
        return std::nullopt;
    // From -1 this lands on 0, so the first step after an unmatched rebuild() returns the first
    // file.
    ++m_index;
    return m_files.at(m_index);
}

QString ModifiedFileNavigator::counterText() const
{
    // Catches -1 and also an empty list, where an index of 0 gives "–/0".
    if (m_index < 0 || m_index >= m_files.size())
        return QStringLiteral("\u2013/%1").arg(m_files.size());
    return QStringLiteral("%1/%2").arg(m_index + 1).arg(m_files.size());
}

QString ModifiedFileNavigator::counterSpoken() const
{
    if (m_index < 0 || m_index >= m_files.size())
        return QStringLiteral("%1 changed files, none of them shown").arg(m_files.size());
    return QStringLiteral("Changed file %1 of %2").arg(m_index + 1).arg(m_files.size());
}

bool ModifiedFileNavigator::canNavigateToPrevious(const QStringList &files, const std::optional<QString> &selected)
{
    // One test excludes both 0, the first file, and -1, not found.
    return indexOf(files, selected) > 0;
}

bool ModifiedFileNavigator::canNavigateToNext(const QStringList &files, const std::optional<QString> &selected)
{
    const int i = indexOf(files, selected);
    // The lower bound matters: -1 would pass the second test for a non-empty list. Unlike
    // canGoNext(), a selection outside the list has no next file here.
    return i >= 0 && i < files.size() - 1;
}

std::optional<QString> ModifiedFileNavigator::previousOf(const QStringList &files, const std::optional<QString> &selected)
{
    if (!canNavigateToPrevious(files, selected))
        return std::nullopt;
    return files.at(indexOf(files, selected) - 1);
}

std::optional<QString> ModifiedFileNavigator::nextOf(const QStringList &files, const std::optional<QString> &selected)
{
    if (!canNavigateToNext(files, selected))
        return std::nullopt;
    return files.at(indexOf(files, selected) + 1);
}
