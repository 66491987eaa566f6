/*
 * Keeps one small JSON note on disk for each commit, revert or branch switch under way, so that a
 * later start can pick up interrupted work. The begin methods of a Place build the object and hand
 * it to write(), which stores it under a name carrying the session and returns its path; end()
 * deletes the note at that path. takeEnded() lists the notes, passes over those whose owner still
 * runs, renames each remaining one to the caller's session and only then reads it into an Entry.
 * Ownership rests on the file name alone, because the rename leaves the JSON as it was.
 */
#include "CommitJournal.h"

#include "EditRecovery.h"
#include "RecoverySession.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

// The leading dot hides the notes, so a listing has to ask for hidden files to find them.
const QString kPrefix = QStringLiteral(".commit-");

QString bytesOf(const QString &name)
{
    // A file name on Linux is bytes that need not be valid text, which a JSON string could not
    // carry unchanged; base64 is plain ASCII, so "a.txt" is stored as "YS50eHQ=".
    return QString::fromLatin1(FileName::encode(name).toBase64());
}

QString nameOf(const QJsonValue &value)
{
    // A missing or non-string value reads as empty text, so an absent field needs no check of its
    // own.
    return FileName::decode(QByteArray::fromBase64(value.toString().toLatin1()));
}

} // namespace

QString CommitJournal::Place::write(QJsonObject object) const
{
    if (folder.isEmpty() || session.isEmpty())
        return {};
    QString error;
    const int dir = EditRecovery::openFolder(folder, &error);
    if (dir < 0)
        return {};
    object.insert(QStringLiteral("session"), session);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The fresh key lets one session hold several notes at once: session "s1" with key "k9" gives
    // ".commit-s1-k9".
    const QByteArray name = (kPrefix + session + QLatin1Char('-') + EditRecovery::newKey()).toLatin1();
    // Whole and on the device before git starts, or none at all: a start after a power cut
    // must not find half a note, nor miss one the work it names had begun under.
    const std::optional<QString> failed = FileAccess::writeWholeAt(dir, name, bytes, 0600);
    ::close(dir);
    if (failed)
        return {};
    return QDir(folder).filePath(QString::fromLatin1(name));
}

namespace {

QJsonArray namesOf(const QStringList &files)
{
    QJsonArray names;
    for (const QString &file : files)
        names.append(bytesOf(file));
    return names;
}

} // namespace

QString CommitJournal::Place::begin(const QString &repository, const QStringList &files,
                             const std::optional<QStringList> &stagedBefore) const
{
    QJsonObject note{{QStringLiteral("repository"), bytesOf(repository)}, {QStringLiteral("files"), namesOf(files)}};
    // Left out when unknown, so that a reader can tell this from an empty array, which says
    // nothing was staged.
    if (stagedBefore)
        note.insert(QStringLiteral("stagedBefore"), namesOf(*stagedBefore));
    return write(note);
}

QString CommitJournal::Place::beginRevert(const QString &repository, const QStringList &files) const
{
    return write(QJsonObject{{QStringLiteral("repository"), bytesOf(repository)},
                                        {QStringLiteral("files"), namesOf(files)},
                                        {QStringLiteral("reverting"), true}});
}

QString CommitJournal::Place::beginSwitch(const QString &repository, const QString &branch, const QString &from,
                                   const QString &to, bool tracking) const
{
    return write(QJsonObject{{QStringLiteral("repository"), bytesOf(repository)},
                                        {QStringLiteral("switchedTo"), bytesOf(branch)},
                                        {QStringLiteral("from"), from},
                                        {QStringLiteral("to"), to},
                                        {QStringLiteral("tracking"), tracking}});
}

void CommitJournal::end(const QString &note)
{
    if (!note.isEmpty())
        ::unlink(FileName::encode(note).constData());
}

namespace {

/// The program a note belongs to: the session its name carries (".commit-<session>-<key>",
/// neither holding a '-'), which a take changes by renaming it; "" for a name not so made.
QString ownerOf(const QString &name)
{
    // In ".commit-s1-k9" the prefix takes 8 characters and the last dash is at 10, so the two
    // characters from 8 on, "s1", are the owner. In ".commit-s1" the last dash is the prefix's
    // own, at 7, and the name is refused.
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (!name.startsWith(kPrefix) || dash <= kPrefix.size())
        return {};
    return name.mid(kPrefix.size(), dash - kPrefix.size());
}

/// Moves the note `name` of `folder` to the running program's `session`: its new path, or
/// empty when another start took it first (or it went).
QString takeNote(const QString &folder, const QString &name, const QString &session)
{
    // The key stays, since renaming onto an existing name would replace that note.
    const QString taken = kPrefix + session + name.mid(name.lastIndexOf(QLatin1Char('-')));
    QString error;
    const int dir = EditRecovery::openFolder(folder, &error);
    if (dir < 0)
        return {};
    // The rename is atomic: a second start trying the same note finds the old name gone and fails.
    const bool moved = ::renameat(dir, FileName::encode(name).constData(), dir, FileName::encode(taken).constData()) == 0;
    ::close(dir);
    return moved ? QDir(folder).filePath(taken) : QString();
}

} // namespace

QList<CommitJournal::Entry> CommitJournal::takeEnded(const QString &folder, const QString &session)
{
    QList<Entry> found;
    if (folder.isEmpty() || session.isEmpty() || FileAccess::isSymbolicLink(folder))
        return found;
    // Sorting by time puts the newest first, hence the reversal. Renaming keeps a file's
    // modification time, so a taken note keeps its place in the order.
    const QFileInfoList notes = QDir(folder).entryInfoList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden,
                                                           QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : notes) {
        const QString owner = ownerOf(info.fileName());
        if (owner.isEmpty() || owner == session || RecoverySession::isAlive(folder, owner))
            continue; // its work may still run, or its program is still asking about it
        Entry entry;
        entry.file = takeNote(folder, info.fileName(), session);
        if (entry.file.isEmpty())
            continue;
        const FileAccess::ReadResult read = FileAccess::readRegularFile(entry.file, 4 * 1024 * 1024);
        // Bytes that don't parse give an empty object, so the repository comes out empty and the
        // note is dropped below.
        const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
        entry.session = session;
        entry.repository = nameOf(object.value(QStringLiteral("repository")));
        for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray())
            entry.files.append(nameOf(file));
        if (const QJsonValue before = object.value(QStringLiteral("stagedBefore")); before.isArray()) {
            // Created before the loop so that an empty array yields an empty list, not nullopt.
            entry.stagedBefore.emplace();
            for (const QJsonValue &file : before.toArray())
                entry.stagedBefore->append(nameOf(file));
        }
        entry.reverting = object.value(QStringLiteral("reverting")).toBool();
        entry.switchedTo = nameOf(object.value(QStringLiteral("switchedTo")));
        entry.from = object.value(QStringLiteral("from")).toString();
        entry.to = object.value(QStringLiteral("to")).toString();
        entry.tracking = object.value(QStringLiteral("tracking")).toBool();
        if (entry.repository.isEmpty()) {
            end(entry.file); // names nothing that could be finished
            continue;
        }
        found.append(entry);
    }
    return found;
}
