#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

/// Unsaved edits kept aside for the next start to offer back: written as they are made (like an
/// editor's swap file, see EditKeeper) and at an end that cannot ask anyone, one entry per
/// editor and file, so two windows, two instances or a later edit of the same file never
/// replace each other's entry.
///
/// The folder is the user's own (mode 0700), never a link and never inside a repository's
/// .git; each entry is written whole (a temporary, then a rename) with mode 0600, since edits
/// may hold anything the user typed. Entries are named from the path's bytes and the editor's
/// key, so paths that differ only in bytes that are not UTF-8 never share one.
/// Main thread or not: it keeps no state besides its folder and writer.
class EditRecovery {
public:
    /// One kept edit.
    struct Entry {
        QString file;        ///< the recovery file holding it (set by entries())
        QString key;         ///< the editor that kept it; an editor's later keeps replace only its own entry
        QString session;     ///< the running program that keeps it up to date; empty: none
        QString path;        ///< the file the edits belong to
        QString workingTree; ///< the repository it was edited in; empty: none
        QString text;        ///< the whole edited text
        QByteArray base;     ///< SHA-1 of the file's bytes the edits were made on; empty: unknown
        QDateTime keptAt;    ///< when it was written (UTC)
        int window = 0;      ///< which of its program's windows held the edits (1 the first); 0: unknown
    };

    /// Largest recovery file read back: far more than the editor takes in.
    static constexpr qint64 kReadCap = 64 * 1024 * 1024;

    /// Test seam: writes bytes to an open file as ::write() does (a full disk answers ENOSPC).
    using Writer = std::function<ssize_t(int fd, const char *data, size_t size)>;

    explicit EditRecovery(QString folder);
    /// "ZeltoWorks/Recovery" in the user's data folder, beside the logs.
    static QString defaultFolder();
    QString folder() const { return m_folder; }
    void setWriter(Writer writer) { m_writer = std::move(writer); }

    /// A new editor key, unique across editors and runs.
    static QString newKey();

    /// Keeps `edit` (path, working tree, text, base, key, session), replacing only the entry the
    /// same key kept for the same path. The reason on failure, nullopt once the entry is on the
    /// storage device.
    std::optional<QString> keep(const Entry &edit) const;
    /// Keeps `text` as a new entry of its own (a fresh key).
    std::optional<QString> keep(const QString &path, const QString &workingTree, const QString &text) const;
    /// What is kept now, oldest first, apart from entries a running program still keeps up to
    /// date (its session is alive: its edits are still in its window) or has taken. Entries that
    /// cannot be read are left where they are.
    QList<Entry> entries() const;
    /// Makes `entry` the running program `session`'s alone before it is offered: one rename into
    /// that session's own folder, so of two starts that both listed it exactly one gets it, and
    /// the other can neither offer nor delete it while `session` runs. After a kill the next
    /// start finds it there. nullopt when it is no longer where it was listed (another took it).
    std::optional<Entry> take(const Entry &entry, const QString &session) const;
    /// Returns a taken entry to the shared folder (decided later), for any start to offer; the
    /// path it now has, empty when it could not be moved (it then stays in the taken folder).
    QString giveBack(const Entry &entry) const;
    /// How `entry` is told apart from another entry of the same file: its window, when it was
    /// kept and how many lines it holds.
    static QString describe(const Entry &entry);
    /// Removes an entry (restored or discarded); false when it could not be removed.
    bool discard(const Entry &entry) const;
    /// Removes the entry `key` kept for `path`, if any.
    bool discard(const QString &path, const QString &key) const;

    /// Opens `folder` (made 0700 when missing, never through a link at its last step, never
    /// inside a .git) as a descriptor for *at() calls; -1 with `error` set when it cannot.
    static int openFolder(const QString &folder, QString *error);

    /// The entry file name of `key`'s edits of `path`.
    static QByteArray entryName(const QString &path, const QString &key);

private:
    QString m_folder;
    Writer m_writer;
};
