/*
 * Keeps one small JSON file per operation under way and hands back those whose writing session is
 * no longer alive. The begin functions differ only in the keys they put into the object; a shared
 * writer adds the session and creates the file, and the path it returns is what end() later
 * unlinks. The folder and session are process-wide state behind a mutex, so setPlace() has to come
 * before the first begin call, or that call returns an empty path. Collecting takes its folder as
 * an argument and does not need setPlace().
 */
#include "CommitJournal.h"

#include "Services/EditRecovery.h"
#include "Services/RecoverySession.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

QMutex g_mutex;
QString g_folder;  ///< guarded by g_mutex
QString g_session; ///< guarded by g_mutex

// The leading dot makes the notes hidden files, so collectEnded() has to list with QDir::Hidden to
// see them.
const QString kPrefix = QStringLiteral(".commit-");

// File names may hold bytes that are not UTF-8, which a JSON string cannot carry, so their encoded
// bytes go in as Base64: "a.txt" becomes "YS50eHQ=". nameOf() is the inverse, and the two must
// change together.
QString bytesOf(const QString &name)
{
    return QString::fromLatin1(FileName::encode(name).toBase64());
}

// A missing key or a value that is not a string is decoded from empty bytes; collectEnded() relies
// on this for keys that only some kinds of note have.
QString nameOf(const QJsonValue &value)
{
    return FileName::decode(QByteArray::fromBase64(value.toString().toLatin1()));
}

} // namespace

void CommitJournal::setPlace(const QString &folder, const QString &session)
{
    const QMutexLocker lock(&g_mutex);
    g_folder = folder;
    g_session = session;
}

namespace {

QString writeJournalNote(QJsonObject object)
{
    QString folder;
    QString session;
    {
        // Both values are copied under one lock, so they belong to the same setPlace() call, and
        // the lock is released before the disk is touched.
        const QMutexLocker lock(&g_mutex);
        folder = g_folder;
        session = g_session;
    }
    if (folder.isEmpty() || session.isEmpty())
        return {};
    QString error;
    const int dir = EditRecovery::openFolder(folder, &error);
    if (dir < 0)
        return {};
    object.insert(QStringLiteral("session"), session);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray name = (kPrefix + session + QLatin1Char('-') + EditRecovery::newKey()).toLatin1();
    // O_EXCL refuses a name that already exists, so no other note is overwritten, and mode 0600
    // keeps the repository's paths to the owner. The file is created relative to the opened
    // folder, which is why the descriptor is closed only afterwards.
    const int fd = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0)
        return {};
    // A short write counts as a failure too, not just -1.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    const QString note = QDir(folder).filePath(QString::fromLatin1(name));
    if (!written) {
        // Half a note says nothing sound: none at all.
        CommitJournal::end(note);
        return {};
    }
    return note;
}

} // namespace

namespace {

QJsonArray namesOf(const QStringList &files)
{
    QJsonArray names;
    for (const QString &file : files)
        names.append(bytesOf(file));
    return names;
}

} // namespace

QString CommitJournal::begin(const QString &repository, const QStringList &files,
                             const std::optional<QStringList> &stagedBefore)
{
    QJsonObject note{{QStringLiteral("repository"), bytesOf(repository)}, {QStringLiteral("files"), namesOf(files)}};
    // An absent key means "not known", while an empty array means "nothing was staged";
    // collectEnded() keeps the two apart.
    if (stagedBefore)
        note.insert(QStringLiteral("stagedBefore"), namesOf(*stagedBefore));
    return writeJournalNote(note);
}

// Uses the same keys as a commit's note, so the "reverting" flag is the only thing that tells the
// two apart when they are read.
QString CommitJournal::beginRevert(const QString &repository, const QStringList &files)
{
    return writeJournalNote(QJsonObject{{QStringLiteral("repository"), bytesOf(repository)},
                                        {QStringLiteral("files"), namesOf(files)},
                                        {QStringLiteral("reverting"), true}});
}

QString CommitJournal::beginSwitch(const QString &repository, const QString &branch, const QString &from,
                                   const QString &to)
{
    return writeJournalNote(QJsonObject{{QStringLiteral("repository"), bytesOf(repository)},
                                        {QStringLiteral("switchedTo"), bytesOf(branch)},
                                        {QStringLiteral("from"), from},
                                        {QStringLiteral("to"), to}});
}

void CommitJournal::end(const QString &note)
{
    // An empty path is what the begin functions return when no note was written, so callers can
    // pass their result on unchecked.
    if (!note.isEmpty())
        ::unlink(FileName::encode(note).constData());
}

QList<CommitJournal::Entry> CommitJournal::collectEnded(const QString &folder)
{
    QList<Entry> found;
    if (folder.isEmpty() || FileAccess::isSymbolicLink(folder))
        return found;
    // QDir::Time alone sorts newest first; Reversed makes it oldest first.
    const QFileInfoList notes = QDir(folder).entryInfoList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden,
                                                           QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : notes) {
        const FileAccess::ReadResult read = FileAccess::readRegularFile(info.filePath(), 4 * 1024 * 1024);
        // Content that does not parse gives an empty object: no session to check and no
        // repository, so such a note is removed below without being reported.
        const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
        Entry entry;
        entry.file = info.filePath();
        entry.session = object.value(QStringLiteral("session")).toString();
        if (!entry.session.isEmpty() && RecoverySession::isAlive(folder, entry.session))
            continue; // its commit may still run
        entry.repository = nameOf(object.value(QStringLiteral("repository")));
        for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray())
            entry.files.append(nameOf(file));
        if (const QJsonValue before = object.value(QStringLiteral("stagedBefore")); before.isArray()) {
            entry.stagedBefore.emplace();
            for (const QJsonValue &file : before.toArray())
                entry.stagedBefore->append(nameOf(file));
        }
        entry.reverting = object.value(QStringLiteral("reverting")).toBool();
        entry.switchedTo = nameOf(object.value(QStringLiteral("switchedTo")));
        entry.from = object.value(QStringLiteral("from")).toString();
        entry.to = object.value(QStringLiteral("to")).toString();
        // The file goes whether or not the entry is reported, so the returned list is then the
        // only record of it.
        end(entry.file);
        if (!entry.repository.isEmpty())
            found.append(entry);
    }
    return found;
}
