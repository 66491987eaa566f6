#pragma once

#include "Services/EditRecovery.h"
#include "Services/RecoverySession.h"

#include <Platform/Background.h>

#include <QHash>
#include <QObject>
#include <QString>

class Clock;
class EditorDocument;
class OpenDocuments;

/// Keeps the unsaved edits of every editor the application made (its OpenDocuments) in the
/// recovery folder as they are made, like an editor's swap file: every kEveryMs the edits
/// changed since are written (one entry per editor and file), and an entry is removed once its
/// edits are saved or discarded. A kill, a crash or a power cut thus loses the last seconds at
/// most, and the next start offers the rest back.
///
/// When an entry cannot be written (a full disk, a folder nobody can write), the editor's notice
/// says the edits are only in its window, and the program's mark (RecoverySession) lists the
/// file for the next start; both clear once a later write succeeds.
///
/// Entries are written and removed in order on one background queue of the keeper's own, so a
/// slow or stalled disk never holds up typing; only the keep at an end that cannot ask anyone
/// waits for the queue and writes at once.
/// Main thread only; runs on the given clock.
class EditKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kEveryMs = 2000;

    /// Keeps the edits of the documents `documents` lists. `recovery`, `clock` and `documents`
    /// must outlive the keeper.
    EditKeeper(const EditRecovery &recovery, Clock &clock, const OpenDocuments &documents, QObject *parent = nullptr);
    ~EditKeeper() override;

    /// Starts writing every kEveryMs.
    void start();
    /// Queues the writes of what changed since the last pass now (what each tick does).
    void keepNow();
    /// Waits until every queued write is done and its outcome is shown (the exit path, and
    /// tests that look at what was kept).
    void waitForKeeps();
    /// `document` holds the edits of `entry` (restored): it keeps them under the entry's key, so
    /// the entry stays until they are saved or discarded, with nothing kept twice.
    void adopt(EditorDocument &document, const EditRecovery::Entry &entry);

    /// One document's fate at an end that cannot ask anyone.
    struct Ended {
        QString path;
        int result = 0; ///< an EditorDocument::EndResult
        QString error;
    };
    /// For an end nobody can answer for: each editor's edits go to their file when that needs no
    /// question, else into its entry; the entries stay for the next start (nothing more is
    /// written or removed after this).
    QList<Ended> keepAtEnd();

    QString session() const { return m_session.id(); }
    const RecoverySession &mark() const { return m_session; }

private:
    struct Kept {
        QString key;
        QString path;           ///< what the entry on disk holds edits of; empty: no entry
        quint64 revision = 0;
        bool failed = false;
        quint64 queued = 0; ///< the newest write queued; only its outcome is shown
    };
    Kept &keptFor(EditorDocument *document);
    /// Queues the write of `document`'s edits; `replaced` (a restored entry kept elsewhere) goes
    /// once they are written.
    void keep(EditorDocument &document, Kept &kept, const std::optional<EditRecovery::Entry> &replaced = std::nullopt);
    void applyKeep(EditorDocument *document, quint64 queued, const QString &path, const std::optional<QString> &error);
    void drop(Kept &kept);
    void tick();

    const EditRecovery &m_recovery;
    Clock &m_clock;
    const OpenDocuments &m_documents;
    RecoverySession m_session;
    QHash<const EditorDocument *, Kept> m_kept;
    quint64 m_pending = 0;
    quint64 m_queued = 0;
    bool m_ending = false;
    Background::Lane m_writes{1}; ///< last: destroyed first, it waits for what was queued
};
