#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

/// The one list of configuration keys a repository may set without anyone being asked: keys
/// known to run nothing and to send nothing anywhere the user did not choose. Every key of the
/// repository's own configuration that is not here is named in the question before a user action,
/// and without a yes it is neutralised (see neutralFor). A key git adds tomorrow is outside the
/// list until someone has read what it does.
namespace KnownSafeSettings {

/// Whether `key` (as git lists it: section and variable lower-cased, a name as written) with
/// `value` is known safe. A remote's or submodule's address is safe only when it is a network
/// address: a folder on this machine has hooks that run on a push.
bool isSafe(const QByteArray &key, const QByteArray &value);

/// Whether `key`'s `value` is a folder on this machine rather than a network address (only for
/// the address keys: remote.*.url, remote.*.pushurl, submodule.*.url).
bool isLocalAddress(const QByteArray &key, const QByteArray &value);

/// Whether git reads `location` (a remote's address, or what a branch's remote names when it
/// names no configured remote) as a folder on this machine: a path, ".", a file: URL, an unknown
/// transport or a remote helper; false for a network address (https, http, ssh, git, ssh's
/// "host:path").
bool isLocalLocation(const QByteArray &location);

/// What a key that is not safe is set to when the user did not allow it, before the user's own
/// values of the same key are put back: the value that sends nothing and weakens no check
/// (http.sslVerify true, no proxy, no cookie file), otherwise empty, which for a string means
/// unset and for a list empties it. nullopt when adding a value cannot undo the repository's
/// (a URL rewrite adds a rule that an empty value would widen to every address): the action is
/// then refused.
std::optional<QString> neutralFor(const QByteArray &key, const QProcessEnvironment &env);

} // namespace KnownSafeSettings
