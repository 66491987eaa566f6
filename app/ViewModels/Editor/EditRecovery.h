#pragma once

#include <QList>
#include <QString>
#include <optional>

/// Unsaved edits kept aside when they could not be written where they belong as the program
/// ended (a read-only file, a full disk, a file that became a folder), one file per edited
/// file, for the next start to offer back.
///
/// The folder is the user's own (mode 0700), never a link and never inside a repository's
/// .git; each entry is written whole (a temporary, then a rename) with mode 0600, since edits
/// may hold anything the user typed. Main thread or not: it keeps no state besides its folder.
class EditRecovery {
public:
    /// One kept edit.
    struct Entry {
        QString file;        ///< the recovery file holding it
        QString path;        ///< the file the edits belong to
        QString workingTree; ///< the repository it was edited in; empty: none
        QString text;        ///< the whole edited text
    };

    /// Largest recovery file read back: far more than the editor takes in.
    static constexpr qint64 kReadCap = 64 * 1024 * 1024;

    explicit EditRecovery(QString folder);
    /// "ZeltoWorks/Recovery" in the user's data folder, beside the logs.
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    /// Keeps `text` as the edits of `path` (replacing what was kept for it before). The reason
    /// on failure, nullopt once the entry is on the storage device.
    std::optional<QString> keep(const QString &path, const QString &workingTree, const QString &text) const;
    /// What is kept now, oldest first. Entries that cannot be read are left where they are.
    QList<Entry> entries() const;
    /// Removes an entry (restored or discarded); false when it could not be removed.
    bool discard(const Entry &entry) const;

private:
    QString m_folder;
};
