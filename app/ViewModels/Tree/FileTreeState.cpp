/*
 * Keeps the set of open keys in memory and mirrors it to the preferences. A change edits the set
 * first, then emits changed() and last writes the sorted list, so directly connected listeners see
 * the new set before it is stored.
 */
#include "FileTreeState.h"

#include "Services/Preferences.h"

FileTreeState::FileTreeState(Preferences &prefs, QObject *parent)
    : QObject(parent), m_prefs(prefs)
{
    const QVariant stored = m_prefs.value(preferenceKey());
    if (stored.typeId() == QMetaType::QStringList) {
        const QStringList list = stored.toStringList();
        m_expanded = QSet<QString>(list.begin(), list.end());
        return;
    }
    if (stored.typeId() != QMetaType::QVariantList)
        return;
    // Filled apart from m_expanded, so an early return on a bad element leaves the set empty, not
    // half loaded.
    QSet<QString> loaded;
    for (const QVariant &item : stored.toList()) {
        if (item.typeId() != QMetaType::QString)
            return; // one stray element makes the whole stored value unusable
        loaded.insert(item.toString());
    }
    m_expanded = loaded;
}

void FileTreeState::toggleExpansion(const QString &path)
{
    // remove() reports whether the key was there, so its result decides between closing and
    // opening.
    if (!m_expanded.remove(path))
        m_expanded.insert(path);
    Q_EMIT changed();
    saveState();
}

void FileTreeState::setExpanded(const QString &path, bool expanded)
{
    if (m_expanded.contains(path) == expanded)
        return;
    // The states differ here, so a flip gives the requested one.
    toggleExpansion(path);
}

void FileTreeState::collapseAll()
{
    m_expanded.clear();
    Q_EMIT changed();
    saveState();
}

namespace {

void insertFolders(const QList<FileItem> &items, QSet<QString> &into)
{
    for (const FileItem &item : items) {
        if (!item.isDirectory)
            continue;
        // Recorded before children is looked at, so a folder without a child list counts as open
        // too.
        into.insert(item.url());
        if (item.children)
            insertFolders(*item.children, into);
    }
}

} // namespace

void FileTreeState::expandAll(const QList<FileItem> &tree)
{
    insertFolders(tree, m_expanded);
    Q_EMIT changed();
    saveState();
}

void FileTreeState::saveState()
{
    QStringList list(m_expanded.begin(), m_expanded.end());
    list.sort(); // stable file contents; the order carries no meaning
    m_prefs.setValue(preferenceKey(), list);
}

#include "moc_FileTreeState.cpp"
