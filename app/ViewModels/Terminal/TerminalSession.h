#pragma once

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class Prompter;
class QProcess;
class QTimer;
class APIKeyState;
class CredentialChannel;
class UnifiedKeychainManager;

/// One terminal panel's shell: an interactive bash over plain pipes (no pseudo-terminal), the
/// text it writes, the panel's own messages and prompt, and the tool check for the provider.
/// Everything arrives through process signals; nothing here waits on the shell.
///
/// The panel cannot see bash's own prompt (it goes to standard error, mixed with everything else),
/// so the session asks bash to print a record separator before each prompt and shows its own
/// prompt there: the user always has a "]> " line to type after, also after a command's output.
/// Bash prints that mark on both of its streams, after everything the command wrote to each. The
/// two pipes are read apart, in no fixed order, so the prompt follows only once both marks are
/// in: a command's output and its errors always come before the next prompt.
///
/// The tool check is the shell's first command: its `which` answer is fenced by markers that
/// carry a per-session nonce, read out of the output and never shown. Posted commands wait until
/// the shell is back at its prompt (after the check, after a running command), so neither the
/// check's verdict nor a posted command's echo can land inside another command's output.
///
/// The shell's environment is the application's with the three terminal entries, nothing more:
/// everything started there (an agent, a repository's script) would read what it held. The
/// Anthropic API key saved in the settings sheet is read from the keyring before each posted
/// command whose provider runs the command-line tool, and handed to that command alone on a
/// one-shot channel (KeyHandOver): never in the shell's environment, typed into the shell, shown,
/// or on a command line.
class TerminalSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString program = QStringLiteral("/bin/bash");
        QStringList arguments{QStringLiteral("-i")};
        QString workingDirectory;               ///< empty: the application's own folder
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString whichProgram = QStringLiteral("which");  ///< typed into the shell by the check
        QString applicationDir;                 ///< where a shipped `zelto` sits beside the app
        std::chrono::milliseconds grace{1500};  ///< between the terminate request and the kill
        /// How long the prompt waits for the mark on standard error once standard output's is in.
        /// Only a shell whose standard error was closed or redirected keeps it from coming; past
        /// this the prompt shows anyway, so the panel never stops offering one.
        std::chrono::milliseconds errorMarkWait{1000};
        /// Where the tool's Anthropic API key is read from before the shell starts (see
        /// ChatKeyStore::loadToolKey); null: none is read, and the shell has the environment's.
        UnifiedKeychainManager *keychain = nullptr;
        /// The application's key presence, told what that read found (null: nobody is).
        APIKeyState *keyState = nullptr;
    };

    TerminalSession(QString provider, Options options, QObject *parent = nullptr);
    /// Ends the shell without waiting for it (see stop()).
    ~TerminalSession() override;

    /// Reads the tool's key (when a keychain was given), then starts the shell.
    void start();
    /// A line the user typed after the prompt: the text after the first "]> " of `lastLine`.
    /// False when there is nothing to send (no prompt on the line, or nothing after it).
    bool submitLastLine(const QString &lastLine);
    /// A command handed over by another view: echoed, then typed into the shell. Commands wait,
    /// in order, while the shell starts, runs its tool check or runs an earlier command. With no
    /// shell (it failed to start or has ended) the command is echoed and reported as not run.
    void runPosted(const QString &command);
    /// Shows the offered install line through `prompter` and types it into the shell only when
    /// the user agrees. True when it was run; false with no offer or when the user declined.
    bool confirmInstall(Prompter &prompter);
    /// Writes `text` and a newline to the shell; ignored when the shell is not running.
    void sendLine(const QString &text);
    /// Ctrl+C: an interrupt to the shell's process group, as a terminal sends one to its
    /// foreground job. The command running stops (with the rest of its line), and the shell,
    /// which catches the signal, comes back to its prompt. False when no shell runs.
    bool interrupt();
    /// Closes the shell's input, asks it to terminate and kills it after the grace period.
    /// An interactive bash ignores SIGTERM, so the kill is what ends a busy one.
    void stop();

    /// Decodes one read of a stream. The decoder keeps the bytes of a character cut in two by
    /// a read, so the character appears whole with the next read.
    void handleBytes(const QByteArray &bytes, bool isError);

    QString provider() const { return m_provider; }
    /// The line the shell runs now, as the user typed or a view posted it; empty at the prompt.
    QString runningLine() const { return m_busy ? m_runningLine : QString(); }
    /// The toolbar's provider from now on: the next prompt names it, and an install offered for
    /// the provider checked before is withdrawn (installCommand() becomes empty).
    void setProvider(const QString &provider);
    /// Everything the panel shows, as appended() gave it.
    QString transcript() const { return m_transcript; }
    /// The process id of the running shell's group: the guard that leads it (0: none).
    qint64 processId() const;
    /// The command that installs the provider's missing tool (empty: nothing to offer).
    QString installCommand() const { return m_installCommand; }

    static QString shortName(const QString &provider);

    /// The prompt that names `provider`: "[claude]> ".

    static QString promptFor(const QString &provider);
    static QString displayName(const QString &provider);
    /// The tool a provider's check looks for with `which` (empty: none).
    static QString checkedTool(const QString &provider);
    static QString installLine(const QString &provider);
    /// The shipped `zelto`: beside the application first, then on `pathVariable`.
    static QString findZelto(const QString &applicationDir, const QString &pathVariable);
    /// True for the providers whose run lines start the command-line tool, which needs an
    /// Anthropic API key.
    static bool needsAnthropicKey(const QString &provider);
    /// What the panel says when the tool would run without a key: where the user enters one.
    static QString missingKeyMessage();

Q_SIGNALS:
    /// Text for the panel, in its visible form (VisibleText, lines and tabs kept).
    void appended(const QString &text, bool isError);
    /// The prompt on the last line, `before`, now reads `after` (the provider changed there).
    void promptRenamed(const QString &before, const QString &after);
    /// The check found the provider's tool missing; installCommand() is what would install it.
    void installOffered(const QString &command);
    void shellFinished();

private:
    enum class Phase {
        idle,      ///< start() not called yet
        starting,  ///< the set-up line has not come back yet
        checking,  ///< the check's `which` is running in the shell
        ready,     ///< at a prompt, or running what was typed
        ended,     ///< no shell: it failed to start, ended, or was stopped
    };

    void launch();
    /// Keeps what a read of the tool's key found, for the next posted command and the warning.
    void noteToolKey(const QString &key, const std::optional<QString> &problem);
    /// Says once per shell that the tool has no key, when the current provider needs one.
    void warnOfMissingKey();
    void append(const QString &text, bool isError);
    void handleOutput(QString text);
    /// The shell's end-of-command mark arrived on one stream; the prompt follows once the other
    /// stream's mark is in too.
    void markOnOutput();
    void markOnError();
    /// Both streams are at the prompt: the tool check after the start, else the prompt.
    void promptMarked();
    /// Takes the check's answer out of standard output; returns what follows it (to show).
    QString takeCheckAnswer(const QString &text);
    void showPrompt();
    void atPrompt();
    void runToolCheck();
    void finishCheck(const QString &tool, int exitCode, const QString &out);
    void runNextPosted();
    void shellGone();

    QString m_provider;
    Options m_options;
    QPointer<QProcess> m_process;
    Phase m_phase = Phase::idle;
    bool m_busy = false;       ///< a line was typed and the shell has not come back to its prompt
    QString m_runningLine;     ///< what was typed or posted last, as shown
    bool m_errorOpen = false;
    bool m_atPrompt = false;
    QString m_checkTool;
    QString m_checkNonce;
    QString m_checkOutput;
    QStringList m_waiting;
    QString m_transcript;
    QString m_installCommand;
    bool m_keyMissing = false;   ///< no key for the tool: none saved, none inherited
    bool m_keyWarned = false;
    QString m_toolKey;           ///< the saved key, as last read ("" none)
    std::unique_ptr<CredentialChannel> m_keyChannel; ///< offers the key to the posted command running
    enum class KeyCheck { needed, reading, done };
    KeyCheck m_keyCheck = KeyCheck::needed; ///< the saved key, read again for the next posted command
    std::optional<QString> m_keyProblem;  ///< why the keyring could not be read
    int m_outputMarks = 0;       ///< marks read on standard output, not yet paired with standard error's
    int m_errorMarks = 0;        ///< the same for standard error
    int m_lateErrorMarks = 0;    ///< standard error marks still to come for prompts shown without them
    QTimer *m_errorMarkTimer = nullptr;
    QStringDecoder m_outDecoder{QStringDecoder::Utf8};
    QStringDecoder m_errDecoder{QStringDecoder::Utf8};
};
