/*
 * Holds the set of chosen file URLs; single-file edits change a copy and pass it to set(), the one
 * place that stores the set and emits changed().
 */
#include "CommitSelection.h"

CommitSelection::CommitSelection(QObject *parent) : QObject(parent) {}

void CommitSelection::toggle(const QString &url)
{
    setSelected(url, !m_files.contains(url));
}

void CommitSelection::setSelected(const QString &url, bool selected)
{
    QSet<QString> files = m_files;
    if (selected)
        files.insert(url);
    else
        files.remove(url);
    set(std::move(files));
}

void CommitSelection::set(QSet<QString> files)
{
    m_files = std::move(files);
    Q_EMIT changed();
}

#include "moc_CommitSelection.cpp"
