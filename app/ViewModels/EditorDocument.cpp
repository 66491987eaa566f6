/*
 * Keeps a file's edited text beside the text and the raw bytes it was last loaded from or saved
 * as. Edits are compared with that text to set the unsaved flag, and a save compares those bytes
 * with the file to notice outside changes before it writes. A successful save moves both baselines
 * forward, or loads the file again when the user keeps both versions. Switching files goes through
 * a save first.
 */
#include "EditorDocument.h"

#include "Services/AtomicWrite.h"
#include "Services/Logger.h"
#include "Services/Prompter.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

QStringList EditorDocument::externalChangeButtons()
{
    // The order is a contract with save(), which switches on the index of the pressed button: 1
    // overwrites, 2 reloads, 3 writes a copy, and another value keeps editing.
    return {QStringLiteral("Keep Editing"), QStringLiteral("Overwrite"), QStringLiteral("Reload from Disk"),
            QStringLiteral("Keep Both")};
}

EditorDocument::EditorDocument(QObject *parent) : QObject(parent) {}

void EditorDocument::load(const QString &path)
{
    m_path = path;
    m_copyPath.clear();
    QFile file(path);
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (utf8.hasError()) {
            error = QStringLiteral("The file is not valid UTF-8 text.");
        } else {
            m_content = m_originalContent = text;
            // The undecoded bytes are kept because changedOnDisk() compares bytes, not text.
            m_diskBytes = bytes;
            m_hasUnsavedChanges = false;
            m_readOnly = false;
            Q_EMIT changed();
            return;
        }
    }
    m_content = m_originalContent = QStringLiteral("Error loading file: ") + error;
    m_hasUnsavedChanges = false;
    m_readOnly = true; // never write the error text over a file we could not read
    m_diskBytes.clear();
    Q_EMIT changed();
}

void EditorDocument::edit(const QString &text)
{
    if (m_readOnly)
        return;
    m_content = text;
    // Compared by content, so typing a letter and deleting it again clears the flag.
    const bool dirty = m_content != m_originalContent;
    m_hasUnsavedChanges = dirty;
    Q_EMIT changed();
}

bool EditorDocument::changedOnDisk() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // removed or unreadable since we loaded it: the user must decide
    return file.readAll() != m_diskBytes;
}

QString EditorDocument::freeCopyPath() const
{
    const QFileInfo info(m_path);
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
    // "notes.txt" first tries "notes copy.txt", then "notes copy 2.txt". The name is split at its
    // first dot, so "a.tar.gz" becomes "a copy.tar.gz".
    for (int n = 1;; ++n) {
        const QString name = info.baseName() + (n == 1 ? QStringLiteral(" copy") : QStringLiteral(" copy %1").arg(n));
        const QString candidate = info.dir().filePath(name + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool EditorDocument::writeFile(const QString &path, const QByteArray &bytes, QString *error) const
{
    if (const std::optional<QString> failure = writeFileAtomically(path, bytes)) {
        *error = *failure;
        return false;
    }
    return true;
}

EditorDocument::SaveResult EditorDocument::save(Prompter &prompter)
{
    if (m_readOnly || !m_hasUnsavedChanges)
        return SaveResult::nothingToSave;

    const QByteArray bytes = m_content.toUtf8();
    QString target = m_path;
    bool asCopy = false;
    if (changedOnDisk()) {
        const QString name = QFileInfo(m_path).fileName();
        const int choice = prompter.alert(
            QStringLiteral("File Changed on Disk"),
            QStringLiteral("\"%1\" was changed by another program since you opened it. Your edits are not saved yet.")
                .arg(name),
            externalChangeButtons(), Prompter::Style::Warning);
        switch (choice) {
        case 1: break; // overwrite
        case 2: load(m_path); return SaveResult::reloaded;
        case 3: target = freeCopyPath(); asCopy = true; break;
        default: return SaveResult::kept;
        }
    }

    QString error;
    // A failure returns before the baselines move, so the edits stay flagged as unsaved and a
    // later save tries again.
    if (!writeFile(target, bytes, &error)) {
        prompter.alert(QStringLiteral("Save Failed"), QStringLiteral("Could not save file: ") + error,
                       {QStringLiteral("OK")}, Prompter::Style::Critical);
        return SaveResult::failed;
    }
    Logger::shared().log(QStringLiteral("Saved: ") + QFileInfo(target).fileName(), LogLevel::debug,
                         LogCategory::fileOperations);
    if (asCopy) {
        const QString copy = target;
        // The edits are in the copy by now, so loading may replace them here. load() clears
        // m_copyPath, which is why the path is set after it.
        load(m_path);
        m_copyPath = copy;
        return SaveResult::savedAsCopy;
    }
    m_originalContent = m_content;
    m_diskBytes = bytes;
    m_hasUnsavedChanges = false;
    Q_EMIT changed();
    return SaveResult::saved;
}

bool EditorDocument::switchTo(const QString &path, Prompter &prompter)
{
    const SaveResult result = save(prompter);
    // A read-only document reports nothingToSave, so a failed load does not block moving on to
    // another file.
    if (result == SaveResult::failed || result == SaveResult::kept)
        return false;
    load(path);
    return true;
}
