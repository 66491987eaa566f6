#include "EditKeeper.h"

#include "EditorDocument.h"
#include "OpenDocuments.h"

#include <Platform/Clock.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <utility>

EditKeeper::EditKeeper(const EditRecovery &recovery, Clock &clock, const OpenDocuments &documents, QObject *parent)
    : QObject(parent), m_recovery(recovery), m_clock(clock), m_documents(documents), m_session(recovery.folder())
{
}

EditKeeper::~EditKeeper()
{
    if (m_pending)
        m_clock.cancel(std::exchange(m_pending, 0));
}

void EditKeeper::start()
{
    if (m_pending || m_ending)
        return;
    m_pending = m_clock.schedule(kEveryMs, this, [this] { tick(); });
}

void EditKeeper::tick()
{
    m_pending = 0;
    keepNow();
    start();
}

EditKeeper::Kept &EditKeeper::keptFor(EditorDocument *document)
{
    auto found = m_kept.find(document);
    if (found != m_kept.end())
        return *found;
    // A window that closes took the user's answer about its edits (saved or discarded): its
    // entry goes with it. At an end nobody answered for, entries stay.
    connect(document, &QObject::destroyed, this, [this, document] {
        Kept kept = m_kept.take(document);
        if (!m_ending)
            drop(kept);
    });
    // Saved or discarded: the entry goes at once, not at the next pass, since the program may
    // end before that.
    connect(document, &EditorDocument::changed, this, [this, document] {
        auto kept = m_kept.find(document);
        if (m_ending || kept == m_kept.end() || document->hasUnsavedChanges() || document->isLoading())
            return;
        if (!kept->path.isEmpty() || kept->failed)
            drop(*kept);
        document->setKeepProblem({});
    });
    return *m_kept.insert(document, Kept{EditRecovery::newKey(), {}, 0, false});
}

void EditKeeper::adopt(EditorDocument &document, const EditRecovery::Entry &entry)
{
    Kept &kept = keptFor(&document);
    const bool named = QFileInfo(entry.file).fileName() == QString::fromLatin1(EditRecovery::entryName(entry.path, entry.key));
    if (!kept.path.isEmpty() && !(named && kept.key == entry.key && kept.path == entry.path))
        drop(kept);
    if (named) {
        kept.key = entry.key;
        kept.path = entry.path;
    }
    if (!document.hasUnsavedChanges() || document.path() != entry.path) {
        // Nothing left to keep: the file holds the edits already.
        const EditRecovery recovery = m_recovery;
        Background::run(this, m_writes, [recovery, entry] { return recovery.discard(entry); }, [](bool) {});
        drop(kept);
        return;
    }
    // Rewritten under this run's mark at once; the entry as it was taken (in this run's taken
    // folder, or under another name) goes once its edits are safe under this one's.
    const bool inPlace = named
        && QFileInfo(QFileInfo(entry.file).absolutePath()).canonicalFilePath()
            == QFileInfo(m_recovery.folder()).canonicalFilePath();
    keep(document, kept, inPlace ? std::nullopt : std::optional(entry));
}

void EditKeeper::drop(Kept &kept)
{
    if (!kept.path.isEmpty()) {
        if (m_ending) {
            m_recovery.discard(kept.path, kept.key);
        } else {
            // Behind any write of the same entry still queued, so none brings it back.
            const EditRecovery recovery = m_recovery;
            Background::run(this, m_writes, [recovery, path = kept.path, key = kept.key] {
                return recovery.discard(path, key);
            }, [](bool) {});
        }
    }
    if (kept.failed)
        m_session.noteKept(kept.path);
    kept.path.clear();
    kept.failed = false;
    ++kept.queued; // an outcome still on its way is no longer this editor's to show
}

void EditKeeper::keep(EditorDocument &document, Kept &kept, const std::optional<EditRecovery::Entry> &replaced)
{
    EditRecovery::Entry edit;
    edit.key = kept.key;
    edit.session = m_session.id();
    edit.path = document.path();
    edit.text = document.content();
    edit.base = document.baseDigest();
    edit.workingTree = document.workingTree();
    edit.window = int(m_documents.all().indexOf(&document)) + 1;
    // Counted as written from now on: a pass before the outcome arrives does not queue the same
    // text again, and a drop meanwhile removes what this write leaves.
    kept.path = edit.path;
    kept.revision = document.revision();
    kept.queued = ++m_queued;
    const EditRecovery recovery = m_recovery;
    Background::run(
        this, m_writes,
        [recovery, edit, replaced]() -> std::optional<QString> {
            std::optional<QString> error = recovery.keep(edit);
            if (!error && replaced)
                recovery.discard(*replaced);
            return error;
        },
        [this, document = QPointer<EditorDocument>(&document), queued = kept.queued,
         path = edit.path](const std::optional<QString> &error) { applyKeep(document, queued, path, error); });
}

void EditKeeper::applyKeep(EditorDocument *document, quint64 queued, const QString &path,
                           const std::optional<QString> &error)
{
    if (m_ending || !document)
        return;
    auto found = m_kept.find(document);
    if (found == m_kept.end() || found->queued != queued)
        return; // a later write or a drop decides what is shown
    Kept &kept = *found;
    if (error) {
        kept.failed = true;
        m_session.noteNotKept(path, *error);
        document->setKeepProblem(
            QStringLiteral("Your edits could not be kept aside in case ZeltoWorks ends (%1): until they are saved "
                           "they are only in this window.")
                .arg(*error));
        return;
    }
    if (kept.failed)
        m_session.noteKept(path);
    kept.failed = false;
    document->setKeepProblem({});
}

void EditKeeper::waitForKeeps()
{
    m_writes.pool()->waitForDone();
    // Each outcome was posted to this thread as its write ended.
    QCoreApplication::sendPostedEvents();
}

void EditKeeper::keepNow()
{
    if (m_ending)
        return;
    for (EditorDocument *document : m_documents.all()) {
        Kept &kept = keptFor(document);
        const bool unsaved = document->hasUnsavedChanges() && !document->isLoading() && !document->path().isEmpty();
        if (!unsaved) {
            if (!kept.path.isEmpty() || kept.failed)
                drop(kept);
            document->setKeepProblem({});
            continue;
        }
        // The editor moved on to another file: the old file's edits were saved or discarded.
        if (!kept.path.isEmpty() && kept.path != document->path())
            drop(kept);
        // A failed write is tried again at every pass: the disk may have room again.
        if (!kept.failed && kept.path == document->path() && kept.revision == document->revision())
            continue;
        keep(*document, kept);
    }
}

QList<EditKeeper::Ended> EditKeeper::keepAtEnd()
{
    QList<Ended> ended;
    if (m_ending)
        return ended;
    // Nobody is left to wait for a later write: what is queued is written first, in order,
    // and the rest at once below.
    m_writes.pool()->waitForDone();
    m_ending = true;
    const QList<EditorDocument *> documents = m_documents.all();
    for (EditorDocument *document : documents) {
        Kept &kept = keptFor(document);
        if (!kept.path.isEmpty() && kept.path != document->path())
            drop(kept);
        Ended end;
        end.path = document->path();
        const EditorDocument::EndResult result = document->keepAtEnd(
            m_recovery, kept.key, m_session.id(), &end.error, int(documents.indexOf(document)) + 1);
        end.result = int(result);
        switch (result) {
        case EditorDocument::EndResult::nothingToKeep:
        case EditorDocument::EndResult::saved:
            drop(kept);
            break;
        case EditorDocument::EndResult::keptAside:
            if (kept.failed)
                m_session.noteKept(end.path);
            kept.failed = false;
            kept.path = end.path;
            break;
        case EditorDocument::EndResult::lost:
            m_session.noteNotKept(end.path, end.error);
            break;
        }
        ended.append(end);
    }
    m_ending = true;
    if (m_pending)
        m_clock.cancel(std::exchange(m_pending, 0));
    return ended;
}

#include "moc_EditKeeper.cpp"
