#pragma once

#include "GitAction.h"
#include "GitConfigOverride.h"
#include "GitRunValues.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

/// What a git run gets besides its arguments: the environment it starts with, the transports it
/// may reach, the configuration values given on top of every file, and what keeps it out of
/// submodules. Decides only; GitRunner reads the configuration, asks, and starts git.
namespace GitRunEnvironment {

/// See GitRunner::inheritedEnvironment.
QProcessEnvironment inherited(QProcessEnvironment env);

/// The environment every run of `options` starts from: the program's own as inherited(), the
/// fixed language, no prompt, literal pathspecs, GIT_OPTIONAL_LOCKS=0 for a background run, the
/// caller's extraEnv, no ssh askpass for an automatic run, and GIT_ALLOW_PROTOCOL as
/// allowedTransports() says without a yes to a local folder, set after extraEnv so that nothing
/// a caller adds widens it.
QProcessEnvironment base(const GitRunOptions &options);
/// `env` for reading a submodule's own configuration: its git folder is its own common folder.
QProcessEnvironment forSubmoduleConfiguration(QProcessEnvironment env);

/// GIT_ALLOW_PROTOCOL's value, ':'-separated. An automatic run, and a user action that reaches
/// no remote (GitActions::reachesRemote), reach only Options::extraTransports (none: git
/// refuses every transport). A user action that reaches a remote reaches https, ssh and git and
/// the extra ones; inside a repository the file transport only with `localYes` (a yes to a
/// question that named a folder on this machine), whatever the extra ones say.
QString allowedTransports(const GitRunOptions &options, bool localYes,
                          std::optional<GitAction> action = std::nullopt);

/// Adds `overrides` to the GIT_CONFIG_COUNT/KEY_n/VALUE_n entries git reads after every
/// configuration file, after those already in `env` (a count that is no number counts none).
void appendConfigOverrides(QProcessEnvironment &env, const QList<GitConfigOverride> &overrides);

/// `args` with kGitOutsideSubmodules right after a command that compares the working
/// tree with the index or a commit (status, diff, diff-files, diff-index).
QStringList outOfSubmoduleWorkTrees(QStringList args);

/// `args` with kGitNoSubmoduleRecursion right after a command that can go on inside
/// submodules (fetch, pull, push, checkout, switch, reset, restore, read-tree, grep).
QStringList withoutSubmoduleRecursion(QStringList args);

} // namespace GitRunEnvironment
