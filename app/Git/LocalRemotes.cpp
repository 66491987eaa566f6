/*
 * Turns the entries of a configuration listing and the legacy files of a git folder into records
 * of the folders they lead to. find() first gathers the names of all remotes, because a branch's
 * value counts as an address only when no remote bears it; then it goes through the entries, and
 * last through the legacy files. merge() folds those records into a list built elsewhere, matching
 * them by key, value and origin. Both rely on the same note texts: target() appends one to the
 * setting, and merge() cuts it off again to compare keys.
 */
#include "LocalRemotes.h"

#include "ConfigKey.h"
#include "KnownSafeSettings.h"

#include <Platform/FileAccess.h>
#include <Platform/FileName.h>

#include <QDir>
#include <QSet>

namespace {

// A legacy remote file is a few lines; a folder of them a handful.
constexpr qint64 kMaxLegacyFileBytes = 64 * 1024;
// Counted for each folder on its own, so one find() reads at most 400 files.
constexpr int kMaxLegacyFiles = 200;

// ProgramSettings::named appends the same words to a setting. merge() strips them as an exact
// suffix, so the two texts must stay equal, or one address would be listed twice.
const QString kFolderNote =
    QStringLiteral(" (not a network address: a push there runs that repository's hooks)");
const QString kThisRepositoryNote =
    QStringLiteral(" (this repository itself, reached as a folder: a push there runs its own hooks)");

// A scope not listed here counts as the repository's, so an unfamiliar one is examined rather than
// skipped.
bool isUsersOwnScope(const QByteArray &scope)
{
    return scope == "system" || scope == "global" || scope == "command";
}

QString targetFingerprint(const QList<QByteArray> &parts)
{
    return RepositoryProgram::fingerprintOf("local remote", parts);
}

RepositoryProgram target(const QString &setting, const QByteArray &value, const QString &origin,
                         const QByteArray &fileBytes = {})
{
    const QString note = value == "." ? kThisRepositoryNote : kFolderNote;
    // For a legacy file the whole content goes into the fingerprint, not just the address, so an
    // edit to any of its lines counts as a change. A configuration entry leaves that part empty.
    return {setting + note, QString::fromUtf8(value), origin,
            targetFingerprint({setting.toUtf8(), value, FileName::encode(origin), fileBytes}), false, true};
}

// The legacy files of `gitDirectory`'s `folder` ("remotes" or "branches"), by remote name.
QList<std::pair<QString, FileAccess::ReadResult>> legacyFiles(const QString &gitDirectory, const QString &folder)
{
    QList<std::pair<QString, FileAccess::ReadResult>> files;
    // Without this an empty folder name would make the path "/remotes", at the root of the file
    // system.
    if (gitDirectory.isEmpty())
        return files;
    const QString path = gitDirectory + QLatin1Char('/') + folder;
    // QDir::System also lists FIFOs, devices and broken links, so find() can name what it could
    // not read. Sorting by name keeps the choice stable when the cap cuts the list.
    const QStringList names = QDir(path).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (files.size() >= kMaxLegacyFiles)
            break;
        files.append({name, FileAccess::readRegularFile(path + QLatin1Char('/') + name, kMaxLegacyFileBytes)});
    }
    return files;
}

// The addresses a legacy file gives its remote: "URL: …" lines of a `remotes/` file, the part
// before "#" of a `branches/` file's first line.
QList<QByteArray> legacyAddresses(const QByteArray &bytes, bool branchesFile)
{
    QList<QByteArray> addresses;
    const QList<QByteArray> lines = bytes.split('\n');
    if (branchesFile) {
        QByteArray line = lines.value(0).trimmed();
        // "/srv/a.git#main" gives "/srv/a.git"; "#main" alone gives no address.
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        if (!line.isEmpty())
            addresses.append(line);
        return addresses;
    }
    for (const QByteArray &line : lines) {
        // Each matching line adds an address, so one file may give several: "URL: /srv/a.git"
        // becomes "/srv/a.git".
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("URL:"))
            addresses.append(trimmed.mid(4).trimmed());
    }
    return addresses;
}

} // namespace

QList<RepositoryProgram> LocalRemotes::find(const QList<ProgramSettings::Entry> &entries, const QString &gitDirectory)
{
    QList<RepositoryProgram> found;
    const auto remotesFiles = legacyFiles(gitDirectory, QStringLiteral("remotes"));
    const auto branchesFiles = legacyFiles(gitDirectory, QStringLiteral("branches"));

    // A branch's entry names a remote when a remote of that name exists in any of git's forms;
    // otherwise git takes the value itself as the address.
    QSet<QByteArray> remoteNames;
    // A separate pass, since a branch's entry may be listed before the remote it refers to.
    for (const ProgramSettings::Entry &entry : entries) {
        const std::optional<ConfigKey> key = ConfigKey::split(entry.key);
        if (key && key->section == "remote" && key->hasName)
            remoteNames.insert(key->name);
    }
    for (const auto &files : {remotesFiles, branchesFiles})
        for (const auto &[name, read] : files)
            remoteNames.insert(FileName::encode(name));

    for (const ProgramSettings::Entry &entry : entries) {
        if (isUsersOwnScope(entry.scope) || !entry.hasValue)
            continue;
        const std::optional<ConfigKey> key = ConfigKey::split(entry.key);
        if (!key)
            continue;
        const QString setting = QString::fromUtf8(entry.key);
        if (KnownSafeSettings::isLocalAddress(entry.key, entry.value)) {
            found.append(target(setting, entry.value, entry.origin));
            continue;
        }
        // The variables are compared in lower case, as git lists them. remote.pushDefault has no
        // name between section and variable, hence the !hasName.
        const bool namesRemote = (key->section == "branch" && key->hasName
                                  && (key->variable == "remote" || key->variable == "pushremote"))
            || (key->section == "remote" && !key->hasName && key->variable == "pushdefault");
        if (namesRemote && !entry.value.isEmpty() && !remoteNames.contains(entry.value)
            && KnownSafeSettings::isLocalLocation(entry.value)) {
            found.append(target(setting, entry.value, entry.origin));
            continue;
        }
        // A rewrite turns every address that starts with its value into the folder it names.
        const bool rewrite = key->section == "url" && key->hasName
            && (key->variable == "insteadof" || key->variable == "pushinsteadof");
        // The folder stands in the key's name, not in its value: `url./srv/mirror/.insteadOf` set
        // to "gh:" sends "gh:x" to /srv/mirror/x.
        if (rewrite && KnownSafeSettings::isLocalLocation(key->name))
            found.append(target(setting, entry.value, entry.origin));
    }

    for (const bool branchesFile : {false, true}) {
        const QString folder = gitDirectory + (branchesFile ? QStringLiteral("/branches/") : QStringLiteral("/remotes/"));
        for (const auto &[name, read] : branchesFile ? branchesFiles : remotesFiles) {
            const QString path = folder + name;
            // Here the status number takes the place of the bytes in the fingerprint.
            if (!read.ok()) {
                // Unreadable here, but git may read it: a yes must see it, and covers no change of it.
                if (read.status != FileAccess::ReadResult::Status::failed)
                    found.append(target(QStringLiteral("remote.%1.url").arg(name), "(a file that is not a regular "
                                                                                    "file, not read)",
                                        path, QByteArray::number(int(read.status))));
                continue;
            }
            for (const QByteArray &address : legacyAddresses(read.bytes, branchesFile)) {
                if (KnownSafeSettings::isLocalLocation(address))
                    found.append(target(QStringLiteral("remote.%1.url").arg(name), address, path, read.bytes));
            }
        }
    }
    return found;
}

void LocalRemotes::merge(QList<RepositoryProgram> &programs, const QList<RepositoryProgram> &found)
{
    // The key alone, without the note that says where it leads.
    const auto keyOf = [](const QString &setting) {
        // Both notes are tried because named() uses the folder note even where target() chose the
        // other one for ".".
        for (const QString &note : {kFolderNote, kThisRepositoryNote})
            if (setting.endsWith(note))
                return setting.chopped(note.size());
        return setting;
    };
    for (const RepositoryProgram &folder : found) {
        bool known = false;
        for (RepositoryProgram &program : programs) {
            if (!program.hook && program.value == folder.value && program.origin == folder.origin
                && keyOf(program.setting) == keyOf(folder.setting)) {
                // The record already listed keeps its own fingerprint, which for a remote's
                // address also covers the hooks of that folder.
                program.localPath = true;
                known = true;
            }
        }
        // An appended record takes part in the next comparisons, so equal records within `found`
        // end up as one.
        if (!known)
            programs.append(folder);
    }
}
