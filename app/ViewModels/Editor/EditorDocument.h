#pragma once

#include <Platform/Background.h>

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class EditRecovery;
class OwnWrites;
class Prompter;
class Repository;

/// The text file the window's code editor edits: its text, the text as last loaded or saved,
/// the unsaved-changes flag, the reads and the saves, without widgets. The window's view model
/// owns it for the window's whole life; editor views bind to it and come and go freely.
///
/// Threading: main thread only. open() reads the file on a worker and publishes the result
/// later (loaded()); a read that is overtaken by another open() is dropped. Saves write on
/// the calling thread (one text file, at most the read cap) and ask through a Prompter.
///
/// Invariant: hasUnsavedChanges() is true exactly when content() differs from originalContent().
/// No path ever destroys unsaved text without the user choosing it: a switch to another file
/// saves first and, when that is not possible, asks (switchTo()).
/// A file changed on disk since it was loaded or saved is never overwritten silently: save()
/// asks first (overwrite, reload, or keep both by writing the edits to a copy).
/// A copy is created under a name nothing had (never over a file or through a link that
/// appeared meanwhile), is ignored by git when the file is (else the user chooses where it
/// goes), and the notice names it and says whether git sees it.
/// Read-only (never saves): while loading, after a failed load, for a file over the read cap
/// (its beginning is shown) or with lines too long to lay out (shown cut), and for a symbolic
/// link (writes never go through links).
/// A file whose mode does not let the user write it opens marked read-only (notice()): it can
/// be edited, auto-save never writes it, and a save asks each time ("Save Anyway").
class EditorDocument : public QObject {
    Q_OBJECT
public:
    enum class SaveResult {
        saved,         ///< the edits are in the file
        nothingToSave, ///< no unsaved changes, or read-only
        failed,        ///< the write failed; "Save Failed" was shown, edits and flag kept
        kept,          ///< the file changed on disk and the user chose to keep editing (Cancel)
        reloaded,      ///< the file changed on disk and the user took its version
        savedAsCopy,   ///< the edits went to copyPath(); the file's own version is now loaded
    };

    /// Button labels of the external-change question, in order.
    static QStringList externalChangeButtons();
    /// Button labels of the question when the file was deleted on disk under unsaved edits
    /// (Save As asks where; Save Here writes the file again where it was).
    static QStringList deletedFileButtons();
    /// Button labels of the question when something that is not a file (a folder) took the
    /// file's place: the edits can only go elsewhere.
    static QStringList replacedFileButtons();
    /// Button labels of the question a switch asks when the edits could not be saved, in order.
    static QStringList unsavedEditsButtons();
    /// Button labels of the question a save of a read-only file asks, in order.
    static QStringList writeProtectedButtons();

    /// Largest file read whole for editing; a larger one shows its beginning, read-only.
    /// Putting text into the editor takes the UI thread about a tenth of a second per
    /// megabyte, so this is what the window can take in one go.
    static constexpr qint64 kDefaultReadCap = 1024 * 1024;
    /// Longest line shown whole: laying out one very long line takes seconds. A file with
    /// longer lines shows them cut, read-only.
    static constexpr qsizetype kLongestLine = 10000;

    explicit EditorDocument(QObject *parent = nullptr);
    /// `clock` tells how recent a file's timestamp is (see save()); every file the document
    /// writes is noted in `ownWrites` first (none: not noted). Neither is owned.
    explicit EditorDocument(Clock &clock, OwnWrites *ownWrites = nullptr, QObject *parent = nullptr);
    ~EditorDocument() override;

    /// The working tree the files opened from now on belong to: a file is read only inside it,
    /// and a symbolic link shows where it points (read-only), never what it leads to. Empty:
    /// the file's own folder.
    void setWorkingTree(const QString &root);
    QString workingTree() const { return m_root; }

    /// Which of the given absolute paths git's ignore rules leave out; nullopt when that could
    /// not be found out. Called on a worker thread.
    using IgnoreCheck = std::function<std::optional<QSet<QString>>(const QStringList &paths)>;
    /// How the files opened from now on learn which names git ignores, for a copy of an ignored
    /// file to be ignored too. None (outside a repository): copies say nothing about git.
    void setIgnoreCheck(IgnoreCheck check) { m_ignoreCheck = std::move(check); }
    /// The check that asks `repository`'s git (automatic reads); none without a repository. A
    /// path outside its working tree cannot be answered for.
    static IgnoreCheck ignoreCheckOf(std::shared_ptr<const Repository> repository);
    /// Whether git is still being asked about the file or its copy (a load asks about the
    /// file, a copy written asks about itself).
    bool isAskingGit() const { return m_copyNamesCheck.isRunning() || m_copyCheck.isRunning(); }

    /// Test seam: the read cap (kDefaultReadCap unless set).
    void setReadCap(qint64 bytes) { m_readCap = bytes; }

    /// Starts reading `path` (empty: no file) and forgets the current one without saving it;
    /// callers with edits to keep go through switchTo(). The document is loading and
    /// read-only until loaded(). Reopening the shown file keeps its text visible meanwhile.
    void open(const QString &path);

    QString path() const { return m_path; }
    QString content() const { return m_content; }
    QString originalContent() const { return m_originalContent; }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    bool isReadOnly() const { return m_readOnly || m_loading; }
    bool isLoading() const { return m_loading; }
    /// The file's permissions do not let the user write it: saving asks first (see save()).
    bool isWriteProtected() const { return m_writeProtected; }
    /// Why the document is read-only or what changed on disk, for a line above the text, and
    /// whether the edits could be kept aside (setKeepProblem()); empty when there is nothing to
    /// say. A failed load says why in the text itself.
    QString notice() const;
    /// Grows with every change of the path or the text: what an edit keeper compares.
    quint64 revision() const { return m_revision; }
    /// SHA-1 of the file's bytes the edits were made on: the last load or save, or for restored
    /// edits the version they were typed on. Empty: unknown (no file, a failed read).
    QByteArray baseDigest() const { return m_staleBase ? m_restoredBase : m_digest; }
    /// Why the edits could not be kept aside as they were made (a full disk); empty once they
    /// are. Shown with the notice: the edits are then only in this window.
    void setKeepProblem(const QString &problem);
    /// Where the last "Keep Both" wrote the edits (empty before).
    QString copyPath() const { return m_copyPath; }
    /// What the notice says about that copy: its name and whether git sees it (empty when there
    /// is none, and again after the next save or once another file is opened).
    QString copyNotice() const { return m_copyNotice; }

    /// The text area's full new text after an edit; ignored while read-only.
    void edit(const QString &text);

    /// Puts edits kept at an earlier end (EditRecovery) back as unsaved edits, with a notice
    /// saying so. Unlike edit() it is no keystroke. `base` is the digest of the version they
    /// were typed on (empty: unknown): when the file now holds another, the notice says so and,
    /// as for a file changed on disk, the next save asks which version to keep while auto-save
    /// writes nothing. False, with nothing changed, while read-only.
    bool restoreEdits(const QString &text, const QByteArray &base);

    /// Writes the edits atomically as UTF-8 when there are any. Asks through `prompter` when
    /// the file changed on disk since it was loaded, and shows "Save Failed" when writing fails.
    /// Used for the save button and Ctrl+S (a focus that moves on saves with autoSave()).
    SaveResult save(Prompter &prompter);

    /// Writes the edits like save(), but never asks and never alerts, for a save the user did
    /// not ask for at that moment: when the file changed on disk it writes nothing (kept), and a
    /// failed write (failed) keeps the edits; either way notice() says so.
    SaveResult autoSave();

    /// Leaves the current file for `path` (empty: no file). Pending edits are saved first; when
    /// that fails, the user chooses: save again, discard the edits, or keep editing. Returns
    /// false, with the file and its text untouched, when the user kept editing; then nothing
    /// is opened.
    bool switchTo(const QString &path, Prompter &prompter);

    /// Saves pending edits before the editor goes away (the window closes): when that fails,
    /// the user chooses to save again, discard them (the text goes back to the file's), or keep
    /// editing. False when the user kept editing.
    bool finishEditing(Prompter &prompter);

    /// What keepAtEnd() did with the edits.
    enum class EndResult {
        nothingToKeep, ///< no unsaved edits
        saved,         ///< written to the file, as autoSave() writes
        keptAside,     ///< the file could not take them: they are in the recovery folder
        lost,          ///< neither the file nor the recovery folder could take them
    };
    /// For an end that cannot ask anyone (the session is ending): the edits go where closing the
    /// window would put them when that needs no question (autoSave()); otherwise (a read-only
    /// file, a failed write, a file changed, deleted or replaced on disk) into `recovery`, for the
    /// next start to offer back. `error` receives why when the result is lost.
    /// The entry is `key`'s (see EditRecovery::keep()), marked with `session` and `window`.
    EndResult keepAtEnd(const EditRecovery &recovery, const QString &key, const QString &session = {},
                        QString *error = nullptr, int window = 0);

    /// Looks whether the file changed on disk since it was loaded or saved (after a refresh,
    /// or an action of the application such as a revert). Without unsaved edits the file is
    /// read again and notice() says another program changed it; with them, the edits are kept and notice() says the file changed (the next
    /// save asks what to do).
    void checkDisk();

Q_SIGNALS:
    /// Content, flag, read-only state, loading state or notice changed.
    void changed();
    /// edit() changed the text (a keystroke, a paste); not emitted for loads and saves.
    void edited();
    /// A read started by open() finished and its result is shown (also when it failed).
    void loaded();
    /// The application wrote `path` (the file or a copy beside it): its marks may have changed.
    void saved(const QString &path);

public:
    /// What the file on disk looked like when last read or written; equal stamps mean
    /// unchanged, unless the timestamp is too recent to tell (see save()).
    struct DiskStamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        bool operator==(const DiskStamp &) const = default;
    };

    /// What a read on the worker found.
    struct LoadOutcome;

private:
    void apply(const LoadOutcome &outcome);
    bool changedOnDisk() const;
    void remember(const DiskStamp &stamp, const QByteArray &bytes);
    /// Without a prompter a file changed on disk is left alone (kept), with a notice.
    SaveResult saveEdits(Prompter *prompter, QString *failure);
    /// Writes the edits to a copy beside the file ("Keep Both"), or where the user chooses when
    /// no name beside it would be ignored as the file is.
    SaveResult keepBoth(Prompter &prompter, const QByteArray &bytes, QString *failure);
    /// What git makes of a copy the document wrote.
    enum class CopyVisibility { noRepository, ignored, seen, checking, unknown };
    /// Says in the notice where the copy went and whether git sees it (asked now when checking).
    void noteCopy(const QString &copy, CopyVisibility visibility);
    QString m_root;
    void setNotice(const QString &notice);
    static QString writeProtectedNotice(const QString &name);

    Clock &m_clock;
    OwnWrites *m_ownWrites;
    qint64 m_readCap = kDefaultReadCap;
    QString m_path;
    QString m_content;
    QString m_originalContent;
    bool m_hasUnsavedChanges = false;
    bool m_readOnly = false;
    bool m_loading = false;
    bool m_writeProtected = false;
    QString m_notice;
    Background::Task m_load{this}; ///< another file opened meanwhile drops the read
    DiskStamp m_stamp;          ///< the file when last loaded or saved
    qint64 m_stampTakenMs = 0;  ///< when m_stamp was taken, by m_clock
    QByteArray m_digest;        ///< hash of the bytes last loaded or saved
    QString m_copyPath;
    bool m_reloadingFromDisk = false; ///< the read under way is checkDisk()'s: the notice says so
    quint64 m_revision = 0;
    bool m_staleBase = false;   ///< restored edits were typed on another version than the file's
    QByteArray m_restoredBase;  ///< that version's digest (empty: unknown)
    QString m_keepProblem;
    IgnoreCheck m_ignoreCheck;
    /// What git said, when the file loaded, about the file and the names a copy of it may take.
    struct CopyNames {
        bool known = false;
        bool originalIgnored = false;
        QSet<QString> ignored;
    };
    CopyNames m_copyNames;
    Background::Task m_copyNamesCheck{this};
    Background::Task m_copyCheck{this};
    QString m_copyNotice;
};
