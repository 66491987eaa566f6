#pragma once

#include "GitAction.h"
#include "GitRunner.h"
#include "RepositoryPrograms.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

/// The one list of what makes git start a program: configuration keys whose value is a command,
/// the drivers .gitattributes picks by name, and hooks. GitRunner asks it what to switch off for
/// an automatic run and for a user action the user did not allow the repository's programs, and
/// which programs to name when it asks. Only the repository's own entries (scopes "local" and
/// "worktree", and the files they include) count: the user's global, system and command-line
/// settings are the user's programs and run as in their terminal.
namespace ProgramSettings {

/// One entry of `git config --list -z --show-scope [--show-origin] --includes`.
struct Entry {
    QByteArray scope;
    QString origin;  ///< the file the entry came from; empty when the listing had no origins
    QByteArray key;  ///< as git lists it: section and variable lower-cased, a name as written
    QByteArray value;
    bool hasValue = false;
};

/// Entries of a listing made with `--show-origin` (`withOrigins`) or without. Relative origins
/// are taken from `workingDirectory`.
QList<Entry> parse(const QByteArray &listingZ, bool withOrigins, const QString &workingDirectory = {});

/// What an automatic run sets: hooks and the file-system monitor always off, every program the
/// repository's own entries name switched off, every other key of theirs that is not known safe
/// neutralised as declinedOverrides() does (a URL rewrite, which cannot be taken back, is left:
/// the run reaches no address), and last no credential helper, no askpass program and no
/// transport, whatever any scope says.
std::optional<QList<GitRunner::ConfigOverride>> automaticOverrides(const QList<Entry> &entries,
                                                                   const QProcessEnvironment &env,
                                                                   QString *error = nullptr);

/// What a user action the repository's programs were not allowed for sets: as automaticOverrides(),
/// except that a key the user's own configuration also sets keeps the user's value (their hooks
/// folder, ssh command, credential helpers), as git would have it without the repository's entry.
/// A key that no value can switch off refuses the run (nullopt) only when `action` can use it.
std::optional<QList<GitRunner::ConfigOverride>> declinedOverrides(const QList<Entry> &entries,
                                                                  const QProcessEnvironment &env,
                                                                  QString *error = nullptr,
                                                                  GitAction action = GitAction::other);

/// What a yes covered, as git is to run it: for each setting of `yes` (not a hook, not a folder
/// remote) the repository's value in `entries` (the working tree's own listing, read for the
/// question) given after every file, so that a rewrite of the file once the question was read
/// has no effect. A list (credential helpers) stays as git reads it.
QList<GitRunner::ConfigOverride> asShown(const QList<Entry> &entries, const QList<RepositoryProgram> &yes);

/// What a user action the user said yes to sets: as declinedOverrides(), except for what the yes
/// named (`yes`, the programs of the question): those keep the repository's values, and its hooks
/// stay where git finds them when the yes named a hook or the hooks folder. Whatever the question
/// did not name is neutralised, whether or not the action was thought to use it; a yes to an
/// empty question allows nothing.
std::optional<QList<GitRunner::ConfigOverride>> allowedOverrides(const QList<Entry> &entries,
                                                                 const QProcessEnvironment &env,
                                                                 const QList<RepositoryProgram> &yes,
                                                                 QString *error = nullptr,
                                                                 GitAction action = GitAction::other);

/// What every run sets, allowed or not: core.fsmonitor off. It changes no result, only how git
/// learns what changed, so nobody is asked about it.
QList<GitRunner::ConfigOverride> everyRun();

/// What the question names of the repository's own entries for `action`: every program key and
/// driver with a command, every other key the table does not call safe (with its value and file,
/// a local address marked as such), and the executable hooks of the hooks folder git uses
/// (`gitDirectory`'s own, or the one the repository's core.hooksPath names, relative to
/// `workingDirectory`), only those the action can use. Each is known by its bytes: a setting by
/// its key, value and file and by the bytes of every file inside the working tree or the git
/// folder its value names, a hook by its own. The user's own entries name nothing.
QList<RepositoryProgram> named(const QList<Entry> &entries, const QString &gitDirectory,
                               const QString &workingDirectory = {}, GitAction action = GitAction::other);

} // namespace ProgramSettings
