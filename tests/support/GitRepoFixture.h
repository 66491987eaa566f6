#pragma once

#include "Git/Repository.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

/// A fresh git repository in a temporary folder (branch "main", no commits), removed again
/// when the fixture goes. The first fixture of a process points HOME and GIT_CONFIG_GLOBAL at
/// temporary files and sets GIT_CONFIG_NOSYSTEM=1, so neither the fixture's git nor the code
/// under test ever reads the real user's configuration. The author identity lives in the
/// repository's own config.
///
/// Failures of the helpers are reported to the running GoogleTest test; outside GoogleTest
/// (a Qt Test widget test) they abort, because a half-built fixture makes every later check lie.
class GitRepoFixture {
public:
    GitRepoFixture();

    /// Absolute path of the working tree, without a trailing "/".
    QString path() const { return m_path; }
    /// `path()` + "/" + `rel`.
    QString absolutePath(const QString &rel) const;

    /// Writes `bytes` to `rel`, creating the folders on the way.
    void write(const QString &rel, const QByteArray &bytes);
    /// Removes the file or folder (recursively) at `rel`.
    void remove(const QString &rel);
    /// The bytes of the index file (empty when there is none): what a failure must leave as it was.
    QByteArray indexBytes() const;
    /// `git status --porcelain=v1 --untracked-files=all` as text: what a change left in the tree.
    QString porcelain();

    /// The runner the fixture's own git runs through, apart from any the code under test is given.
    const GitRunner &runner() const { return *m_runner; }

    /// Runs git in the repository and asserts that it succeeded.
    GitResult git(const QStringList &args);
    /// Runs git in the repository; the caller judges the result.
    GitResult tryGit(const QStringList &args) const;

    /// Stages everything ("add -A") and commits it (an empty commit when nothing changed).
    void commitAll(const QString &message);
    /// From a committed `rel` on main: "theirs" on a branch "other", "ours" on main, then a merge
    /// that stops on the conflict. Returns false when the merge did not stop.
    bool mergeWithConflictOn(const QString &rel);

    /// Reports a fixture failure the way the running test framework understands.
    static void fail(const QString &message);

private:
    std::shared_ptr<GitRunner> m_runner = std::make_shared<GitRunner>();
    QTemporaryDir m_dir;
    QString m_path;
    /// The fixture's own runs read the configuration again only when a file of it changed, as
    /// the code under test does.
    std::shared_ptr<GitConfigCache> m_configCache = std::make_shared<GitConfigCache>();
};
