#pragma once

#include "Repository.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stop_token>

class GitRunner;

/// `git clone` of a remote into a new folder, run as the user asked for it.
///
/// Credentials travel only to the configured GitHub server (same scheme, host and port as its
/// web root, which is https or this machine) and only to git's HTTP layer: the clone's one
/// credential helper is this program, which fetches them over a CredentialChannel when the
/// server asks. They are never in an environment that hooks, filters or other children of git
/// inherit, never in the argument list or the URL, so the clone's remote keeps the clean
/// address and nothing secret lands in its .git/config.
/// Synchronous: call run() off the UI thread.
class GitClone {
public:
    struct Credentials {
        QString username; ///< empty: the token form GitHub accepts for any token
        QString secret;
    };

    struct Outcome {
        bool ok = false;
        bool cancelled = false;
        QString errorMessage; ///< git's own words when it failed
    };

    /// True when credentials may go with a clone of `url`: an exact match of scheme, host
    /// and port with `root`, never a host that merely ends or starts like it.
    static bool mayCarryCredentials(const QString &url, const QUrl &root);

    /// The "-c" options, before the command, that make `helperCommand` git's only credential
    /// helper, and only for `root`: the inherited helpers are emptied for every address (the
    /// user's stored passwords are not this clone's business), then ours is set for the server.
    static QStringList credentialArguments(const QUrl &root, const QString &helperCommand);

    /// The program git runs as the credential helper: this program's own file, as the kernel
    /// names it (no search of PATH, so nothing found earlier on it can stand in).
    static QString helperProgram();

    /// The transports a clone of `url` may use besides https, ssh and git: "file" when `url`
    /// is a folder on this machine (a path, or a file: URL), "http" when it is a plain http
    /// address on this machine; none otherwise.
    static QStringList extraTransports(const QString &url);

    /// "clone", "--progress", "--", url, destination.
    static QStringList arguments(const QString &url, const QString &destination);

    /// The folder name a clone of `url` gets: the last path component without ".git";
    /// "repository" when the URL does not parse or ends in "/".
    static QString repositoryName(const QString &url);

    /// The latest "Receiving objects" / "Resolving deltas" update in a piece of git's progress
    /// output, trimmed; empty when the piece has none.
    static QString progressText(const QByteArray &piece);

    /// The lines of git's standard error that say what went wrong (progress dropped).
    static QString errorText(const QByteArray &standardError);

    /// Clones `url` into `destination` (which must not exist or be empty; its parent must),
    /// through `runner`.
    /// `credentials` are used only when mayCarryCredentials(url, root). Once `stop` says so
    /// (the dialog's Cancel, its close), git is ended and the half-written folder goes.
    static Outcome run(const GitRunner &runner, const QString &url, const QString &destination,
                       const std::optional<Credentials> &credentials,
                       const QUrl &root, std::stop_token stop,
                       std::function<void(const QString &)> onProgress);
};
