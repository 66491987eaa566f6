#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <optional>

/// The one table of the configuration keys a repository may set, each classified once: safe
/// (runs nothing, reaches no network or file outside, changes nothing git writes or sends beyond
/// the repository's own housekeeping: set without anyone being asked), asked (named in the
/// question before a user action that can use it, and neutralised without a yes) or neutralised
/// (every run sets it itself, so the repository's value never counts). Every variable that
/// `git help --config` lists has its row; a key git adds tomorrow is asked until someone has read
/// what it does.
namespace KnownSafeSettings {

enum class Class { safe, asked, neutralised };

/// The parts of git's work a key takes part in: an action names only the asked keys of the parts
/// it can use (GitActions::uses).
enum Use : unsigned {
    kNoAction = 0,     ///< used only by commands this program never runs (mail, guis, tools, aliases)
    kTree = 1u << 0,   ///< moving file content between the working tree and the index
    kRemote = 1u << 1, ///< reaching a remote: transports, addresses, credentials, proxies
    kRecord = 1u << 2, ///< writing commits and tags: messages, templates, signatures
    kMerge = 1u << 3,  ///< joining histories: merge drivers and strategies
    kAnyAction = kTree | kRemote | kRecord | kMerge,
};

struct Classification {
    Class kind = Class::asked;
    unsigned uses = kAnyAction;
    /// What every run sets a neutralised key to; null when the runner's environment already
    /// decides it (GIT_ALLOW_PROTOCOL for protocol.*) or the key means nothing once another is set.
    const char *everyRun = nullptr;
    /// Whether a row of the table matched; an unknown key is asked, for any action.
    bool known = false;
};

/// The class of `key` as git lists it (section and variable lower-cased, a name as written).
/// A per-URL key (http.<url>.sslVerify, credential.<url>.helper) is classified as the key
/// without its URL.
Classification classify(const QByteArray &key);

/// Whether the table has a row for `documented`, a variable as `git help --config` spells it
/// ("remote.<name>.url", "alias.*").
bool hasRow(const QByteArray &documented);

/// The neutralised keys and the values every run gives them.
QList<std::pair<QString, QString>> everyRunValues();

/// Whether `key` with `value` needs no question: a safe key (a remote's or submodule's address
/// only when it is a network address: a folder on this machine has hooks that run on a push),
/// or a neutralised one.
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
/// (a URL rewrite adds a rule that an empty value would widen to every address; an extension,
/// which git reads only from the repository's own file): the action is then refused.
std::optional<QString> neutralFor(const QByteArray &key, const QProcessEnvironment &env);

/// Whether some value of the program's switches the repository's `key` off (neutralFor() has
/// one); false for a key that only a yes, or no run at all, can settle. `key` as git lists it
/// or as the question spells it.
bool switchesOff(const QByteArray &key);

} // namespace KnownSafeSettings
