#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Prompter;

/// The text file the code editor edits: its text, the text as last loaded or saved, the
/// unsaved-changes flag and the saves, without widgets. Main thread only; the file is read
/// and written synchronously (one text file).
///
/// Invariant: hasUnsavedChanges() is true exactly when content() differs from originalContent().
/// A file changed on disk since it was loaded or saved is never overwritten silently: save()
/// asks first (overwrite, reload, or keep both by writing the edits to a copy).
/// After a failed load the document is read-only and never saves.
class EditorDocument : public QObject {
    Q_OBJECT
public:
    enum class SaveResult {
        saved,         ///< the edits are in the file
        nothingToSave, ///< no unsaved changes, or read-only after a failed load
        failed,        ///< the write failed; "Save Failed" was shown, edits and flag kept
        kept,          ///< the file changed on disk and the user chose to keep editing (Cancel)
        reloaded,      ///< the file changed on disk and the user took its version
        savedAsCopy,   ///< the edits went to copyPath(); the file's own version is now loaded
    };

    /// Button labels of the external-change question, in order.
    static QStringList externalChangeButtons();

    explicit EditorDocument(QObject *parent = nullptr);

    /// Reads `path` as UTF-8. On failure the content is "Error loading file: " and the reason,
    /// the flag is off and the document is read-only.
    void load(const QString &path);

    QString path() const { return m_path; }
    QString content() const { return m_content; }
    QString originalContent() const { return m_originalContent; }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    bool isReadOnly() const { return m_readOnly; }
    /// Where the last "Keep Both" wrote the edits (empty before).
    QString copyPath() const { return m_copyPath; }

    /// The text area's full new text after an edit; ignored while read-only.
    void edit(const QString &text);

    /// Writes the edits atomically as UTF-8 when there are any. Asks through `prompter` when
    /// the file changed on disk since it was loaded, and shows "Save Failed" when writing fails.
    /// Used for the save button, Ctrl+S, focus loss and the editor going away.
    SaveResult save(Prompter &prompter);

    /// Saves pending edits to the current file, then loads `path`. Nothing is loaded when the
    /// save failed or the user kept editing, so no edit is lost.
    bool switchTo(const QString &path, Prompter &prompter);

Q_SIGNALS:
    /// Emitted when content, the flag or the read-only state changed (by load, edit or save).
    void changed();

private:
    bool writeFile(const QString &path, const QByteArray &bytes, QString *error) const;
    bool changedOnDisk() const;
    QString freeCopyPath() const;

    QString m_path;
    QString m_content;
    QString m_originalContent;
    bool m_hasUnsavedChanges = false;
    bool m_readOnly = false;
    QByteArray m_diskBytes; ///< what the file held when last loaded or saved
    QString m_copyPath;
};
