#pragma once

#include "Git/GitLog.h"
#include "Git/GitOutcome.h"

#include <QString>
#include <memory>
#include <optional>

class GitRunner;

/// The user's own global git configuration: the file `git config --global` reads and writes
/// ($GIT_CONFIG_GLOBAL when set, else ~/.gitconfig or $XDG_CONFIG_HOME/git/config).
///
/// Keys and values travel as single literal arguments, never through a shell, so a value with
/// spaces, quotes or a leading dash reaches the file exactly as given. Git runs outside any
/// repository, so no repository's configuration takes part. Synchronous: call it off the UI
/// thread (Background::run).
class GitGlobalConfig {
public:
    /// Runs git through `runner` (never null); `log` receives every failure (none when empty).
    explicit GitGlobalConfig(std::shared_ptr<const GitRunner> runner, GitLog log = {});

    /// The value of `key` as stored; nullopt when the key is not set (also when the file does
    /// not exist). Fails when git cannot start, cannot read the file, or the value is not UTF-8.
    GitOutcome<std::optional<QString>> value(const QString &key) const;

    /// Sets `key` to `value`, creating the file when needed. Fails with git's own message
    /// when the file cannot be written, and when git cannot start.
    GitOutcome<> setValue(const QString &key, const QString &value) const;

private:
    std::shared_ptr<const GitRunner> m_runner;
    GitLog m_log;
};
