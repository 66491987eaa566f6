#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <memory>

/// Hands one secret to git's HTTP layer and to nothing else git starts.
///
/// Git asks its credential helpers when a server answers 401. The channel is the helper's other
/// end: a Unix-domain socket in a folder of its own (mode 0700) that it creates, listened on by a
/// thread of its own. The helper (credentialHelperMain(), run by git) forwards git's question
/// over the socket and prints the answer; the secret therefore never lies in an environment that
/// hooks and filters inherit, on a command line, or in a file. Where the socket lies is not on a
/// command line either, where any user of the machine reads it (/proc/<pid>/cmdline): git's own
/// process gets it in its environment (environment()), which only this user reads, and hands it
/// on to the helper it starts.
///
/// It answers at most once: a `get` from a process of this user for exactly `server` (protocol,
/// host and port as git sends them) receives the credentials, and then the socket is closed and
/// its folder removed. Any other question (another host, another protocol, another operation, a
/// question it cannot read) gets an empty answer, which git takes as "no credentials". The
/// destructor closes it whatever happened, so its life is the clone's.
class CredentialChannel {
public:
    CredentialChannel(const QUrl &server, const QString &username, const QString &secret);
    ~CredentialChannel();
    CredentialChannel(const CredentialChannel &) = delete;
    CredentialChannel &operator=(const CredentialChannel &) = delete;

    /// False when the folder or the socket could not be made (error() says why).
    bool isOpen() const;
    QString error() const;

    /// The socket's path while it listens (empty once it answered or failed).
    QString socketPath() const;

    /// The `credential.helper` value that runs `program` as this channel's helper: "!" and a
    /// shell command in which every word is single-quoted, so the program's path is read as
    /// nothing but itself (git appends the operation and runs it with sh). It names no socket.
    QString helperCommand(const QString &program) const;

    /// What git's environment needs for the helper to find the socket: kSocketVariable naming it.
    /// Give it to git's own process only (never on its command line).
    QProcessEnvironment environment() const;

    /// Whether the one answer was given.
    bool answered() const;

    /// The argument that makes a program act as the helper: `<program> <flag> <operation>`, with
    /// the socket named by kSocketVariable in its environment.
    static constexpr const char *kHelperFlag = "--zw-credential-helper";
    static constexpr const char *kSocketVariable = "ZELTOWORKS_CREDENTIAL_SOCKET";

    /// A word for sh: in single quotes, an embedded quote as '\''.
    static QString shellQuoted(const QString &word);

    /// The asking side: sends `question` to the channel listening at `socketPath` and returns
    /// its answer (empty when nobody listens there, or on a deadline). Every wait is bounded.
    static QByteArray ask(const QByteArray &socketPath, const QByteArray &question);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// The helper's side, run before anything else in main() when argv[1] is
/// CredentialChannel::kHelperFlag: for `get` (argv[2]), sends the operation and git's question
/// (read from standard input, bounded) to the socket CredentialChannel::kSocketVariable names and
/// copies the answer to standard output; for any other operation, reads and ignores standard
/// input. Every wait has a deadline. Returns the exit code (0 also when the channel is gone or
/// unnamed: git then has no credentials).
int credentialHelperMain(int argc, char **argv);
