/*
 * Keeps the last reading of git's configuration with a stamp of each file behind it, and hands it
 * back only while the key, the submodule folders and those stamps still match. A key comes from
 * keyOf() and is looked up with kept(); after a miss, withoutOrigins() and expectedFiles() supply
 * the files that keep() stamps for the next lookup. The one entry and the read counter are shared
 * between threads under a single mutex.
 */
#include "GitConfigCache.h"

#include "FileStamp.h"

#include <Platform/FileName.h>

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>

namespace {

// Each file the configuration came from (or could come from once it exists) is kept with its
// FileStamp; git follows a symbolic link to a configuration file, and so does the stamp.

// A file changed this close to the read may change again within the same timestamp tick, and
// its stamp would not show it: such a reading is used once and not kept.
constexpr qint64 kRacyWindowNs = 1000000000;

QString absoluteIn(const QString &path, const QString &folder)
{
    return QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
}

} // namespace

// keep() fills this by position, so the order of the fields matters.
struct GitConfigCache::Entry {
    QStringList key;
    QStringList submodules;
    QList<FileStamp> stamps;
    QList<GitConfigOverride> overrides;
};

struct GitConfigCache::State {
    mutable QMutex mutex;
    std::optional<Entry> entry;
    int reads = 0;
};

GitConfigCache::GitConfigCache() : m_state(std::make_unique<State>()) {}

// Defined here because the unique_ptr can only delete State where the type is complete.
GitConfigCache::~GitConfigCache() = default;

int GitConfigCache::reads() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->reads;
}

QStringList GitConfigCache::keyOf(const QString &workingDirectory, const QString &executable,
                                  const QProcessEnvironment &env)
{
    QStringList key = env.toStringList();
    // Runs that differ only in these two variables share a reading.
    key.removeIf([](const QString &variable) {
        return variable.startsWith(QLatin1String("GIT_OPTIONAL_LOCKS="))
            || variable.startsWith(QLatin1String("GIT_INDEX_FILE="));
    });
    // Sorted before the prepends, so equal environments compare equal and the folder and
    // executable stay in front.
    key.sort();
    key.prepend(executable);
    key.prepend(workingDirectory);
    return key;
}

std::optional<QList<GitConfigOverride>> GitConfigCache::kept(const QStringList &key,
                                                                    const QStringList &submodules) const
{
    std::optional<Entry> entry;
    {
        // Copied out under the lock, so the file checks below hold up no other thread.
        QMutexLocker lock(&m_state->mutex);
        entry = m_state->entry;
    }
    if (entry && entry->key == key && entry->submodules == submodules
        && std::all_of(entry->stamps.cbegin(), entry->stamps.cend(),
                       [](const FileStamp &stamp) { return stampOf(stamp.path) == stamp; }))
        return entry->overrides;
    return std::nullopt;
}

void GitConfigCache::keep(const QStringList &key, const QStringList &submodules, QStringList files,
                          const QList<GitConfigOverride> &overrides, qint64 readStartNs)
{
    files.removeDuplicates();
    Entry entry{key, submodules, {}, overrides};
    bool racy = false;
    for (const QString &file : std::as_const(files)) {
        // Stamped after the read, so a change made during it is already in the stamp; the time
        // test catches that. With a read started at 10 s, a file modified at 9.5 s is racy and one
        // at 8.9 s is not. A missing file never is.
        entry.stamps.append(stampOf(file));
        racy = racy
            || (entry.stamps.constLast().exists && entry.stamps.constLast().modifiedNs > readStartNs - kRacyWindowNs);
    }
    QMutexLocker lock(&m_state->mutex);
    ++m_state->reads;
    // A racy reading also drops the older entry, yet still counts as a read.
    if (racy)
        m_state->entry.reset();
    else
        m_state->entry = std::move(entry);
}

QByteArray GitConfigCache::withoutOrigins(const QByteArray &listing, const QString &workingDirectory,
                                          const QString &home, QStringList &files)
{
    QByteArray scoped;
    scoped.reserve(listing.size());
    const QList<QByteArray> fields = listing.split('\0');
    // The final NUL leaves an empty last field: two entries give seven fields, and the loop stops
    // at i = 6.
    for (qsizetype i = 0; i + 2 < fields.size(); i += 3) {
        const QByteArray &entry = fields.at(i + 2);
        scoped += fields.at(i) + '\0' + entry + '\0';
        const QByteArray &origin = fields.at(i + 1);
        if (!origin.startsWith("file:"))
            continue;
        const QString file = absoluteIn(FileName::decode(origin.mid(5)), workingDirectory);
        if (files.isEmpty() || files.constLast() != file)
            files.append(file);
        const qsizetype lineEnd = entry.indexOf('\n');
        // A key set without "=" has no line feed, hence no path to follow.
        if (lineEnd < 0)
            continue;
        const QByteArray key = entry.left(lineEnd);
        if (key != "include.path" && !(key.startsWith("includeif.") && key.endsWith(".path")))
            continue;
        QString target = FileName::decode(entry.mid(lineEnd + 1));
        // mid(1) keeps the slash: "~/x" with home "/home/u" becomes "/home/u/x".
        if (target.startsWith(QLatin1String("~/")))
            target = home + target.mid(1);
        // Added even if the include's condition did not hold or the file is missing, so its later
        // appearance invalidates the reading.
        files.append(absoluteIn(target, QFileInfo(file).path()));
    }
    return scoped;
}

QStringList GitConfigCache::expectedFiles(const GitDirectories &dirs, const QStringList &submodules,
                                          const QProcessEnvironment &env)
{
    QStringList files;
    if (!dirs.own.isEmpty()) {
        // In a linked worktree the two folders differ: config is shared, while config.worktree and
        // HEAD are its own.
        files << dirs.common + QStringLiteral("/config") << dirs.own + QStringLiteral("/config.worktree")
              // Includes conditional on the checked-out branch follow HEAD.
              << dirs.own + QStringLiteral("/HEAD");
    }
    for (const QString &gitDir : submodules)
        files << gitDir + QStringLiteral("/config") << gitDir + QStringLiteral("/config.worktree")
              << gitDir + QStringLiteral("/HEAD");
    const QString home = env.value(QStringLiteral("HOME"));
    const QString xdg = env.value(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    files << home + QStringLiteral("/.gitconfig") << xdg + QStringLiteral("/git/config")
          << QStringLiteral("/etc/gitconfig");
    for (const char *variable : {"GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM"}) {
        if (const QString named = env.value(QLatin1String(variable)); !named.isEmpty())
            files << named;
    }
    return files;
}

