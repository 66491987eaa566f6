#include "EditRecovery.h"
#include "RecoverySession.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSuffix = QStringLiteral(".json");
const QString kTakenSuffix = QStringLiteral(".taken");

// The folder a running program moves the entries it offers into, beside its mark.
QByteArray takenFolderName(const QString &session)
{
    return '.' + session.toLatin1() + kTakenSuffix.toLatin1();
}

// The session whose taken folder `name` is; empty when it is no such folder.
QString takenFolderSession(const QString &name)
{
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(kTakenSuffix) || name.size() <= kTakenSuffix.size() + 1)
        return {};
    return name.mid(1, name.size() - 1 - kTakenSuffix.size());
}

QString bytesField(const QString &name)
{
    return QString::fromLatin1(FileName::encode(name).toBase64());
}

// The name from its bytes when they were kept, else from its text (entries of earlier runs).
QString nameField(const QJsonObject &object, const QString &key)
{
    const QJsonValue bytes = object.value(key + QStringLiteral("Bytes"));
    return bytes.isString() ? FileName::decode(QByteArray::fromBase64(bytes.toString().toLatin1()))
                            : object.value(key).toString();
}

} // namespace

int EditRecovery::openFolder(const QString &folder, QString *error)
{
    return FileAccess::openPrivateFolder(folder, error);
}

EditRecovery::EditRecovery(QString folder) : m_folder(std::move(folder)) {}

QString EditRecovery::defaultFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/ZeltoWorks/Recovery");
}

QString EditRecovery::newKey()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

QByteArray EditRecovery::entryName(const QString &path, const QString &key)
{
    // The path's bytes, as the file system has them: two names that differ only in bytes that
    // are not UTF-8 are two files, and two entries.
    const QByteArray hash =
        QCryptographicHash::hash(FileName::encode(path), QCryptographicHash::Sha256).toHex().left(32);
    return key.isEmpty() ? hash + kSuffix.toLatin1() : hash + '-' + key.toLatin1() + kSuffix.toLatin1();
}

std::optional<QString> EditRecovery::keep(const QString &path, const QString &workingTree, const QString &text) const
{
    Entry edit;
    edit.key = newKey();
    edit.path = path;
    edit.workingTree = workingTree;
    edit.text = text;
    return keep(edit);
}

std::optional<QString> EditRecovery::keep(const Entry &edit) const
{
    if (m_folder.isEmpty())
        return QStringLiteral("There is no data folder to keep the edits in.");
    QString error;
    const int folder = openFolder(m_folder, &error);
    if (folder < 0)
        return error;
    // Names are kept as bytes too: JSON text cannot carry a name that is not UTF-8.
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("path"), FileName::display(edit.path)},
                                                       {QStringLiteral("pathBytes"), bytesField(edit.path)},
                                                       {QStringLiteral("workingTreeBytes"), bytesField(edit.workingTree)},
                                                       {QStringLiteral("key"), edit.key},
                                                       {QStringLiteral("session"), edit.session},
                                                       {QStringLiteral("workingTree"), edit.workingTree},
                                                       {QStringLiteral("base"), QString::fromLatin1(edit.base.toHex())},
                                                       {QStringLiteral("keptAt"),
                                                        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                                       {QStringLiteral("window"), edit.window},
                                                       {QStringLiteral("text"), edit.text}})
                                 .toJson(QJsonDocument::Compact);
    const std::optional<QString> failed =
        FileAccess::writeWholeAt(folder, entryName(edit.path, edit.key), bytes, 0600, m_writer);
    ::close(folder);
    if (failed)
        return QStringLiteral("%1: %2").arg(m_folder, *failed);
    return std::nullopt;
}

namespace {

std::optional<EditRecovery::Entry> readEntry(const QString &file)
{
    const FileAccess::ReadResult read = FileAccess::readRegularFile(file, EditRecovery::kReadCap);
    if (!read.ok())
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
    EditRecovery::Entry entry;
    entry.file = file;
    entry.key = object.value(QStringLiteral("key")).toString();
    entry.session = object.value(QStringLiteral("session")).toString();
    entry.path = nameField(object, QStringLiteral("path"));
    entry.workingTree = nameField(object, QStringLiteral("workingTree"));
    entry.text = object.value(QStringLiteral("text")).toString();
    entry.base = QByteArray::fromHex(object.value(QStringLiteral("base")).toString().toLatin1());
    entry.keptAt = QDateTime::fromString(object.value(QStringLiteral("keptAt")).toString(), Qt::ISODateWithMs);
    entry.window = object.value(QStringLiteral("window")).toInt();
    if (entry.path.isEmpty() || !object.value(QStringLiteral("text")).isString())
        return std::nullopt;
    return entry;
}

} // namespace

QList<EditRecovery::Entry> EditRecovery::entries() const
{
    QList<Entry> found;
    if (m_folder.isEmpty() || FileAccess::isSymbolicLink(m_folder))
        return found;
    const QDir folder(m_folder);
    QFileInfoList files = folder.entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    // What a program that ended took and never gave back (it was killed while it asked, or
    // before the restored edits were kept under its own name) is offered again.
    const QStringList taken =
        folder.entryList({QStringLiteral(".*") + kTakenSuffix}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : taken) {
        const QString session = takenFolderSession(name);
        if (session.isEmpty() || RecoverySession::isAlive(m_folder, session))
            continue;
        files += QDir(folder.filePath(name)).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    }
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    for (const QFileInfo &info : std::as_const(files)) {
        std::optional<Entry> entry = readEntry(info.filePath());
        if (!entry)
            continue;
        // Still in a running program's window, which keeps it up to date and removes it when
        // the edits are saved or discarded there.
        if (!entry->session.isEmpty() && RecoverySession::isAlive(m_folder, entry->session))
            continue;
        // The same editor's edits of the same file in two places (a kill between keeping them
        // under a new name and removing the taken copy): the later one holds them.
        found.removeIf([&](const Entry &earlier) {
            return QFileInfo(earlier.file).fileName() == info.fileName() && earlier.keptAt <= entry->keptAt;
        });
        found.append(*entry);
    }
    return found;
}

std::optional<EditRecovery::Entry> EditRecovery::take(const Entry &entry, const QString &session) const
{
    if (m_folder.isEmpty() || session.isEmpty())
        return std::nullopt;
    const QFileInfo source(entry.file);
    const QString from = QFileInfo(source.absolutePath()).canonicalFilePath();
    const QString home = QFileInfo(m_folder).canonicalFilePath();
    const QByteArray name = FileName::encode(source.fileName());
    // Only an entry of this folder or of a taken folder in it is moved.
    QByteArray relative;
    if (from == home)
        relative = name;
    else if (QFileInfo(from).absolutePath() == home && !takenFolderSession(QFileInfo(from).fileName()).isEmpty())
        relative = FileName::encode(QFileInfo(from).fileName()) + '/' + name;
    else
        return std::nullopt;
    QString error;
    const int folder = openFolder(m_folder, &error);
    if (folder < 0)
        return std::nullopt;
    const QByteArray takenName = takenFolderName(session);
    ::mkdirat(folder, takenName.constData(), 0700);
    const int takenFd = ::openat(folder, takenName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (takenFd < 0) {
        ::close(folder);
        return std::nullopt;
    }
    // One rename: of two programs that both listed the entry, exactly one finds it there.
    const bool moved = ::renameat(folder, relative.constData(), takenFd, name.constData()) == 0;
    if (moved && relative != name)
        ::unlinkat(folder, relative.left(relative.lastIndexOf('/')).constData(), AT_REMOVEDIR); // emptied: gone
    ::close(takenFd);
    ::close(folder);
    if (!moved)
        return std::nullopt;
    const QString now = m_folder + QLatin1Char('/') + QString::fromLatin1(takenName) + QLatin1Char('/') + source.fileName();
    std::optional<Entry> taken = readEntry(now);
    // Listed when its program had ended, then kept again under that name by a program that
    // restored it since: it is that program's, and goes back untouched.
    if (!taken || (!taken->session.isEmpty() && taken->session != session
                   && RecoverySession::isAlive(m_folder, taken->session))) {
        const QByteArray here = FileName::encode(now);
        const QByteArray back = FileName::encode(m_folder + QLatin1Char('/') + source.fileName());
        // Kept again under that name meanwhile: the copy there is the newer one.
        if (::renameat2(AT_FDCWD, here.constData(), AT_FDCWD, back.constData(), RENAME_NOREPLACE) != 0 && errno == EEXIST)
            ::unlink(here.constData());
        return std::nullopt;
    }
    return taken;
}

QString EditRecovery::giveBack(const Entry &entry) const
{
    const QFileInfo source(entry.file);
    const QString back = m_folder + QLatin1Char('/') + source.fileName();
    if (QFileInfo(source.absolutePath()).canonicalFilePath() == QFileInfo(m_folder).canonicalFilePath())
        return back;
    // Never over an entry of the same name that is there now: that one is newer.
    if (::renameat2(AT_FDCWD, FileName::encode(entry.file).constData(), AT_FDCWD, FileName::encode(back).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return {};
    ::rmdir(FileName::encode(source.absolutePath()).constData()); // emptied: gone
    return back;
}

QString EditRecovery::describe(const Entry &entry)
{
    QStringList parts;
    if (entry.window > 0)
        parts << QStringLiteral("window %1").arg(entry.window);
    if (entry.keptAt.isValid())
        parts << QStringLiteral("kept %1").arg(QLocale::c().toString(entry.keptAt.toLocalTime(),
                                                                      QStringLiteral("d MMM yyyy HH:mm:ss")));
    const qsizetype lines = entry.text.count(QLatin1Char('\n'))
        + (!entry.text.isEmpty() && !entry.text.endsWith(QLatin1Char('\n')) ? 1 : 0);
    parts << (lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines));
    return parts.join(QStringLiteral(", "));
}

bool EditRecovery::discard(const Entry &entry) const
{
    return QFile::remove(entry.file) || !QFileInfo::exists(entry.file);
}

bool EditRecovery::discard(const QString &path, const QString &key) const
{
    if (m_folder.isEmpty() || FileAccess::isSymbolicLink(m_folder))
        return false;
    const QByteArray name = FileName::encode(m_folder) + '/' + entryName(path, key);
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}
