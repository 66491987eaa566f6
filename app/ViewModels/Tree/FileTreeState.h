#pragma once

#include "Models/FileItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class Preferences;

/// Which folders of a sidebar tree are open (and whether the "Unversioned Files"
/// group is), remembered across launches under "FileTreeExpandedPaths".
/// Keys are absolute folder paths, or unversionedKey() for the group.
/// The stored list is read once, at construction; every change rewrites it whole.
/// Main thread only.
class FileTreeState : public QObject {
    Q_OBJECT
public:
    static QString unversionedKey() { return QStringLiteral("__unversioned__"); }
    static QString preferenceKey() { return QStringLiteral("FileTreeExpandedPaths"); }

    /// Loads the stored list; a missing or malformed value (not an array of strings) gives an empty set.
    explicit FileTreeState(Preferences &prefs, QObject *parent = nullptr);

    bool isExpanded(const QString &path) const { return m_expanded.contains(path); }
    /// Flips the key's state and stores the set.
    void toggleExpansion(const QString &path);
    /// Set semantics for views that report programmatic expansions too: a request for
    /// the state the key already has changes nothing and writes nothing.
    void setExpanded(const QString &path, bool expanded);
    void expand(const QString &path) { setExpanded(path, true); }
    void collapse(const QString &path) { setExpanded(path, false); }
    /// Closes every folder and the group, and stores the empty set (also when nothing was
    /// open: the stored list may hold keys this state never read).
    void collapseAll();
    /// Opens every folder of `tree`, at any depth, and stores the set (the state knows no tree
    /// of its own, so the caller hands it the one it shows). Open keys stay open.
    void expandAll(const QList<FileItem> &tree);

    QSet<QString> expandedPaths() const { return m_expanded; }

Q_SIGNALS:
    void changed();

private:
    void saveState();

    Preferences &m_prefs;
    QSet<QString> m_expanded;
};
