#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include <sys/stat.h>

/// The bytes of a working tree's index at one moment, so that a commit that stages files and
/// then fails can put the index back exactly as it was, unmerged entries of a stopped merge
/// included (a tree written from the index could not hold those). Blocking: off the UI thread.
class IndexSnapshot {
public:
    /// Reads the index of the git directory `gitDir` (absent: nothing staged yet, which a
    /// restore brings back by removing the index). `error()` says when it could not be read.
    explicit IndexSnapshot(const QString &gitDir);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    /// Puts the index back as it was read, the way git itself replaces it: the new bytes go
    /// to "index.lock", taken only when no other git holds it, then renamed over "index". So a
    /// git that runs meanwhile either finds the lock or reads a whole index. Returns why it
    /// could not, nullopt on success (also when the index never changed).
    std::optional<QString> restore() const;

private:
    /// Whether the index holds the bytes read (or is still absent).
    bool isCurrent() const;

    QString m_gitDir;
    std::optional<QByteArray> m_bytes; // nullopt: there was no index
    // Git trusts an entry's recorded file times only when they are older than the index file
    // itself; a newer index would hide a file rewritten within the same second as it was staged.
    struct timespec m_modified {};
    QString m_error;
};
