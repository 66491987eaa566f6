#pragma once

#include "GitConfigOverride.h"

#include <Platform/GitDirectories.h>

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

/// What automatic runs learnt from a working tree's configuration: the values that switch its
/// programs off, and the files they came from (every configuration file git read, the files
/// they include or would include, the repository's own files even while missing, HEAD for
/// branch-conditional includes, each submodule's files). A run reuses it only when all those
/// files are as they were, the submodule folders are the same, and the run's environment and
/// folder are the same; it is never stored from files that changed too recently to tell a
/// later change apart. Copies of a Repository share one; safe across threads.
class GitConfigCache {
public:
    GitConfigCache();
    ~GitConfigCache();
    GitConfigCache(const GitConfigCache &) = delete;
    GitConfigCache &operator=(const GitConfigCache &) = delete;

    /// How many times the configuration was read rather than reused.
    int reads() const;

    /// What must be equal for a kept reading to apply: the folder, the git that reads
    /// (`executable`), and every variable of the run's environment `env` except those that only
    /// concern the run itself.
    static QStringList keyOf(const QString &workingDirectory, const QString &executable, const QProcessEnvironment &env);
    /// The values kept for `key` and `submodules` (their git folders), while every file they came
    /// from is as it was; nullopt otherwise.
    std::optional<QList<GitConfigOverride>> kept(const QStringList &key, const QStringList &submodules) const;
    /// Counts a read and keeps `overrides`, read for `key` and `submodules` from `files`, in place
    /// of what was kept; when one of the files changed less than a second before `readStartNs`
    /// (nanoseconds since the epoch, taken before the read), keeps nothing.
    void keep(const QStringList &key, const QStringList &submodules, QStringList files,
              const QList<GitConfigOverride> &overrides, qint64 readStartNs);

    /// `git config --list -z --show-origin --show-scope --includes` output ("scope\0origin\0key\n
    /// value\0" per entry) as GitRunner::automaticOverrides() reads it ("scope\0key\nvalue\0");
    /// the files it came from, and every file an include names (found or not, "~/" read from
    /// `home`, relative to the including file), go to `files`.
    static QByteArray withoutOrigins(const QByteArray &listing, const QString &workingDirectory, const QString &home,
                                     QStringList &files);
    /// Files whose appearance or change can change the configuration although no listing named
    /// them: the repository's and each submodule's own files, and the user's and the system's.
    static QStringList expectedFiles(const GitDirectories &dirs, const QStringList &submodules,
                                     const QProcessEnvironment &env);

private:
    struct Entry;
    struct State;
    std::unique_ptr<State> m_state;
};
