#include "TerminalSession.h"

#include <Platform/VisibleText.h>
#include <Security/UnifiedKeychainManager.h>

#include "Git/ChildLifetime.h"
#include "Services/ChatKeyStore.h"
#include "Services/Prompter.h"
#include "Services/ZeltoTool.h"

#include <Execution/SpecRunLine.h>
#include <Platform/ProcessGroupGuard.h>

#include <QRegularExpression>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <unistd.h>
#include <Security/KeyHandOver.h>
#include <Security/SendableKey.h>

namespace {
// Printed by bash before each prompt; a control character no command's text is likely to hold.
constexpr QChar promptMark(0x1e);
// Opens both fences around the check's answer; the nonce after it is what makes them unique.
constexpr QChar checkMark(0x1d);

void killGroup(QProcess *process, qint64 pid)
{
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    process->kill();
}
}

TerminalSession::TerminalSession(QString provider, Options options, QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_options(std::move(options)),
      m_errorMarkTimer(new QTimer(this))
{
    m_errorMarkTimer->setSingleShot(true);
    m_errorMarkTimer->setInterval(m_options.errorMarkWait);
    connect(m_errorMarkTimer, &QTimer::timeout, this, [this] {
        // Standard error stays silent: the prompts go on without its marks, and any of them
        // that still come are known for late ones.
        while (m_outputMarks > 0) {
            --m_outputMarks;
            ++m_lateErrorMarks;
            promptMarked();
        }
    });
}

TerminalSession::~TerminalSession()
{
    stop();
}

QString TerminalSession::shortName(const QString &provider)
{
    if (provider == QLatin1String("claude-code"))
        return QStringLiteral("claude");
    if (provider == QLatin1String("anthropic-api"))
        return QStringLiteral("anthropic");
    if (provider == QLatin1String("openai-api"))
        return QStringLiteral("openai");
    if (provider == QLatin1String("grok-api"))
        return QStringLiteral("grok");
    if (provider == QLatin1String("zelto-cli"))
        return QStringLiteral("zelto");
    return QStringLiteral("unknown");
}

QString TerminalSession::displayName(const QString &provider)
{
    if (provider == QLatin1String("claude-code"))
        return QStringLiteral("Claude Code");
    if (provider == QLatin1String("anthropic-api"))
        return QStringLiteral("Anthropic API");
    if (provider == QLatin1String("openai-api"))
        return QStringLiteral("OpenAI API");
    if (provider == QLatin1String("grok-api"))
        return QStringLiteral("Grok API");
    if (provider == QLatin1String("zelto-cli"))
        return QStringLiteral("Zelto CLI");
    return QStringLiteral("Unknown");
}

QString TerminalSession::checkedTool(const QString &provider)
{
    if (provider == QLatin1String("claude-code"))
        return QStringLiteral("claude-code");
    if (provider == QLatin1String("openai-api"))
        return QStringLiteral("openai");
    return {};
}

QString TerminalSession::installLine(const QString &provider)
{
    if (provider == QLatin1String("claude-code"))
        return QStringLiteral("brew tap anthropics/tap && brew install claude-code");
    if (provider == QLatin1String("openai-api"))
        return QStringLiteral("pip install openai-cli");
    return {};
}

QString TerminalSession::findZelto(const QString &applicationDir, const QString &pathVariable)
{
    return ZeltoTool::find(applicationDir, pathVariable);
}

qint64 TerminalSession::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool TerminalSession::needsAnthropicKey(const QString &provider)
{
    return provider == QLatin1String("anthropic-api") || provider == QLatin1String("zelto-cli");
}

QString TerminalSession::missingKeyMessage()
{
    QStringList places;
    for (const ChatKeyStore::Source &source : ChatKeyStore::sources().mid(1))
        places << source.title;
    return QStringLiteral("\n❌ No Anthropic API key is saved for the Zelto CLI: enter one in ")
        + places.join(QStringLiteral(" or "))
        + QStringLiteral(": the next command run from a spec takes it.\n");
}

void TerminalSession::start()
{
    if (m_phase != Phase::idle)
        return;
    m_phase = Phase::starting;
    if (!m_options.keychain) {
        launch();
        return;
    }
    // The keyring may first ask to be unlocked: the shell waits for its answer, the window not.
    // Commands posted meanwhile wait like those posted while the shell starts.
    ChatKeyStore::loadToolKey(*m_options.keychain, m_options.keyState, this, [this](const ChatKeyStore::Loaded &loaded) {
        if (m_phase != Phase::starting || m_process)
            return; // stopped while the keyring answered
        noteToolKey(loaded.key, loaded.problem);
        launch();
    });
}

void TerminalSession::noteToolKey(const QString &key, const std::optional<QString> &problem)
{
    m_keyProblem = problem;
    const std::optional<SendableKey> sendable = SendableKey::from(key);
    m_toolKey = sendable ? sendable->text() : QString();
    m_keyMissing = !sendable && !SendableKey::from(m_options.environment.value(QStringLiteral("ANTHROPIC_API_KEY")));
}

void TerminalSession::launch()
{
    // The guard starts the shell, so a shell that cannot start is found here, as it would be
    // had it been started directly; the guard is then handed its full path.
    const QString shell = m_options.program.contains(QLatin1Char('/'))
        ? m_options.program
        : QStandardPaths::findExecutable(m_options.program);
    if (const QFileInfo info(shell); shell.isEmpty() || !info.isFile() || !info.isExecutable()) {
        append(QStringLiteral("Failed to start bash: %1 is not a program that can be run\n").arg(m_options.program),
               true);
        shellGone();
        return;
    }
    auto *process = new QProcess(this);
    m_process = process;
    // The shell runs under this program's guard: the kernel tells the guard when the application
    // ends, even on a kill -9, and the guard ends the shell's whole group, the commands the shell
    // started included (the kernel's signal would reach the shell alone).
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(
        ProcessGroupGuard::arguments(QCoreApplication::applicationPid(), shell, m_options.arguments));
    if (!m_options.workingDirectory.isEmpty())
        process->setWorkingDirectory(m_options.workingDirectory);
    QProcessEnvironment env = m_options.environment;
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("CLICOLOR"), QStringLiteral("1"));
    env.insert(QStringLiteral("CLICOLOR_FORCE"), QStringLiteral("1"));
    // Nothing more: a key saved in the settings would reach every program started here, a
    // repository's scripts and an agent included. A posted command that needs it is handed it
    // on a channel of its own (runNextPosted()).
    process->setProcessEnvironment(env);
    // Its own process group (the guard's, which the shell shares), so that ending the shell also
    // ends the command it is running.
    process->setChildProcessModifier([] {
        ::setsid();
        // An application started with signals ignored or blocked (by a launcher, nohup, a
        // service manager) would pass that on: Ctrl+C would then interrupt nothing. The shell
        // starts with every signal's default, as in a terminal. (Only async-signal-safe calls
        // between fork and exec.)
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1,
                                 SIGUSR2, SIGALRM, SIGCHLD})
            ::sigaction(signal, &byDefault, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    ChildLifetime::endWithApplication(*process);
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { handleBytes(process->readAllStandardOutput(), false); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { handleBytes(process->readAllStandardError(), true); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            append(QStringLiteral("Failed to start bash: ") + process->errorString() + QLatin1Char('\n'), true);
            m_process = nullptr;
            process->deleteLater();
            shellGone();
        }
    });
    connect(process, &QProcess::finished, this, [this] { shellGone(); });
    connect(process, &QProcess::started, this, [this] {
        // Bash's own prompt would land on standard error; ours follows the marks instead, one on
        // each stream, after all a command wrote there. Without a terminal the line editor would
        // echo every line and wrap each prompt in control sequences, so it is switched off.
        sendLine(QStringLiteral("set +o emacs +o vi; PS1=''; PS2=''; PROMPT_COMMAND='printf \"\\036\"; printf \"\\036\" >&2'"));
    });
    process->start();
}

void TerminalSession::shellGone()
{
    if (m_phase == Phase::ended)
        return;
    m_phase = Phase::ended;
    m_busy = false;
    m_errorMarkTimer->stop();
    Q_EMIT shellFinished();
    // Nothing will run them now; each says so rather than vanishing.
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString &command : waiting)
        runPosted(command);
}

void TerminalSession::handleBytes(const QByteArray &bytes, bool isError)
{
    if (bytes.isEmpty())
        return;
    QString text = (isError ? m_errDecoder : m_outDecoder).decode(bytes);
    if (!isError) {
        handleOutput(std::move(text));
        return;
    }
    // Bash without a terminal still tries to put the terminal's settings back after a command
    // a signal ended (Ctrl+C, a kill), and says it could not: noise of the panel's own making,
    // not the command's. Written whole in one line.
    static const QRegularExpression noTerminal(
        QStringLiteral("bash: \\[\\d+: \\d+ \\(\\d+\\)\\] tc[gs]etattr: Inappropriate ioctl for device\\n"));
    text.remove(noTerminal);
    if (text.isEmpty())
        return;
    // Up to the first prompt's mark there, standard error holds only the start-up noise of an
    // interactive shell without a terminal (job control notices, the profile's prompt, the line
    // editor's echo of the set-up line).
    if (!m_errorOpen) {
        const qsizetype mark = text.indexOf(promptMark);
        if (mark < 0)
            return;
        m_errorOpen = true;
        text = text.mid(mark);
    }
    const QStringList pieces = text.split(promptMark);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            markOnError();
        if (pieces[i].isEmpty())
            continue;
        // Written after a prompt (a job left running, a shell whose error mark never came): it
        // gets a prompt of its own, so the last line is always one the user can type on.
        const bool afterPrompt = m_atPrompt;
        append(pieces[i], true);
        if (afterPrompt)
            showPrompt();
    }
}

void TerminalSession::markOnOutput()
{
    if (m_errorMarks > 0) {
        --m_errorMarks;
        promptMarked();
        return;
    }
    ++m_outputMarks;
    if (!m_errorMarkTimer->isActive())
        m_errorMarkTimer->start();
}

void TerminalSession::markOnError()
{
    if (m_lateErrorMarks > 0) {
        --m_lateErrorMarks;
        return;
    }
    if (m_outputMarks > 0) {
        if (--m_outputMarks == 0)
            m_errorMarkTimer->stop();
        promptMarked();
        return;
    }
    ++m_errorMarks;
}

void TerminalSession::promptMarked()
{
    if (m_phase == Phase::starting)
        runToolCheck();
    else
        atPrompt();
}

void TerminalSession::handleOutput(QString text)
{
    if (m_phase == Phase::checking) {
        text = takeCheckAnswer(text);
        if (m_phase == Phase::checking)
            return;
    }
    const QStringList pieces = text.split(promptMark);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            markOnOutput();
        if (m_phase == Phase::checking) {
            // The check was typed at this mark: what follows belongs to it.
            QStringList rest = pieces.mid(i + 1);
            rest.prepend(pieces[i]);
            handleOutput(rest.join(promptMark));
            return;
        }
        if (!pieces[i].isEmpty())
            append(pieces[i], false);
    }
}

QString TerminalSession::takeCheckAnswer(const QString &text)
{
    m_checkOutput += text;
    const QString open = checkMark + m_checkNonce + QLatin1Char('{');
    const QString close = checkMark + m_checkNonce + QLatin1Char('}');
    const qsizetype begin = m_checkOutput.indexOf(open);
    const qsizetype end = m_checkOutput.indexOf(close, begin < 0 ? 0 : begin);
    const qsizetype lineEnd = end < 0 ? -1 : m_checkOutput.indexOf(QLatin1Char('\n'), end);
    if (lineEnd < 0) {
        // The shell came back to its prompt without the closing fence: the line never ran whole.
        const qsizetype mark = m_checkOutput.indexOf(promptMark);
        if (mark < 0)
            return {};
        const QString rest = m_checkOutput.mid(mark);
        m_checkOutput.clear();
        finishCheck(m_checkTool, -1, {});
        return rest;
    }
    // Whatever came before the opening fence is not the check's (a profile's late output).
    const QString before = begin < 0 ? QString() : m_checkOutput.left(begin);
    const QString answer = begin < 0 ? QString() : m_checkOutput.mid(begin + open.size(), end - begin - open.size());
    bool numeric = false;
    const int status = m_checkOutput.mid(end + close.size(), lineEnd - end - close.size()).toInt(&numeric);
    const QString rest = m_checkOutput.mid(lineEnd + 1);
    m_checkOutput.clear();
    if (!before.isEmpty())
        append(before, false);
    finishCheck(m_checkTool, numeric ? status : -1, answer);
    return rest;
}

void TerminalSession::atPrompt()
{
    m_busy = false;
    // The command the key was offered to has ended: whatever did not ask for it by now never will.
    m_keyChannel.reset();
    showPrompt();
    runNextPosted();
}

void TerminalSession::append(const QString &text, bool isError)
{
    // The panel is a text view over pipes, not a terminal: nothing would interpret an escape
    // sequence, but a bidirectional control would turn the rest of its line around there. So
    // all it shows, the shell's output and the commands, paths and errors the panel writes
    // itself, keeps its lines and tabs and shows every other control as an escape.
    const QString shown = VisibleText::of(text, VisibleText::Lines::kept);
    m_transcript += shown;
    m_atPrompt = false;
    Q_EMIT appended(shown, isError);
}

void TerminalSession::setProvider(const QString &provider)
{
    if (provider == m_provider)
        return;
    const QString before = promptFor(m_provider);
    m_provider = provider;
    m_installCommand.clear();
    // The prompt waiting for a command names the tool of now, not the one chosen before (a
    // choice in the toolbar, a reset of the settings).
    if (m_atPrompt && m_transcript.endsWith(before)) {
        m_transcript.chop(before.size());
        m_transcript += promptFor(provider);
        Q_EMIT promptRenamed(before, promptFor(provider));
    }
}

QString TerminalSession::promptFor(const QString &provider)
{
    return QStringLiteral("[") + shortName(provider) + QStringLiteral("]> ");
}

void TerminalSession::showPrompt()
{
    append(QStringLiteral("\n") + promptFor(m_provider), false);
    m_atPrompt = true;
}

bool TerminalSession::submitLastLine(const QString &lastLine)
{
    const qsizetype at = lastLine.indexOf(QLatin1String("]> "));
    if (at < 0)
        return false;
    const QString command = lastLine.mid(at + 3);
    if (command.isEmpty())
        return false;
    if (m_phase == Phase::ended) {
        append(QStringLiteral("\n❌ Not run: the shell has ended\n"), true);
        return true;
    }
    sendLine(command);
    m_runningLine = command;
    append(QStringLiteral("\n"), false);
    return true;
}

bool TerminalSession::confirmInstall(Prompter &prompter)
{
    const QString command = m_installCommand;
    if (command.isEmpty())
        return false;
    const int answer = prompter.alert(QStringLiteral("Install Tool"),
                                      QStringLiteral("This line will be typed into the terminal's shell:\n") + VisibleText::of(command),
                                      {QStringLiteral("Run in Terminal"), QStringLiteral("Cancel")});
    if (answer != 0)
        return false;
    runPosted(command);
    return true;
}

void TerminalSession::runPosted(const QString &command)
{
    if (m_phase == Phase::ended) {
        append(QStringLiteral("\n🚀 Executing: ") + command + QLatin1Char('\n'), false);
        append(QStringLiteral("❌ Not run: the shell has ended\n"), true);
        return;
    }
    m_waiting.append(command);
    runNextPosted();
}

void TerminalSession::runNextPosted()
{
    if (m_phase != Phase::ready || m_busy || m_waiting.isEmpty() || m_keyCheck == KeyCheck::reading)
        return;
    const bool needsKey = m_options.keychain && needsAnthropicKey(m_provider);
    if (needsKey && m_keyCheck == KeyCheck::needed) {
        // The key saved now is the one the command gets, also when it was saved after the
        // shell started.
        m_keyCheck = KeyCheck::reading;
        ChatKeyStore::loadToolKey(*m_options.keychain, m_options.keyState, this,
                                  [this](const ChatKeyStore::Loaded &loaded) {
                                      m_keyCheck = KeyCheck::done;
                                      if (m_phase != Phase::ready)
                                          return;
                                      noteToolKey(loaded.key, loaded.problem);
                                      if (m_busy) {
                                          // The user typed meanwhile: look again at the next prompt.
                                          m_keyCheck = KeyCheck::needed;
                                          return;
                                      }
                                      runNextPosted();
                                  });
        return;
    }
    m_keyCheck = KeyCheck::needed;
    const QString command = m_waiting.takeFirst();
    // The provider may have changed since the check spoke.
    warnOfMissingKey();
    append(QStringLiteral("\n🚀 Executing: ") + command + QLatin1Char('\n'), false);
    QString line = command;
    m_keyChannel.reset();
    if (const std::optional<SendableKey> key = SendableKey::from(m_toolKey); needsKey && key) {
        // Offered to this command alone, through its own environment: the shell, its history
        // and the panel see only where the channel is, and the channel answers once.
        std::unique_ptr<CredentialChannel> channel = KeyHandOver::offer(*key);
        if (channel->isOpen()) {
            line = KeyHandOver::prefixed(*channel, command);
            m_keyChannel = std::move(channel);
        } else {
            append(QStringLiteral("❌ The saved API key cannot be handed to the command: ") + channel->error()
                       + QLatin1Char('\n'),
                   true);
        }
    }
    sendLine(line);
    m_runningLine = command;
}

void TerminalSession::sendLine(const QString &text)
{
    if (!m_process || m_process->state() != QProcess::Running)
        return;
    m_busy = true;
    m_process->write((text + QLatin1Char('\n')).toUtf8());
}

bool TerminalSession::interrupt()
{
    if (!m_process || m_process->state() != QProcess::Running)
        return false;
    const qint64 pid = m_process->processId();
    if (pid <= 0)
        return false;
    append(QStringLiteral("^C\n"), false);
    // Without a terminal bash runs its commands in its own group (the one setsid made), so the
    // group is the shell and whatever it started.
    ::kill(-static_cast<pid_t>(pid), SIGINT);
    return true;
}

void TerminalSession::runToolCheck()
{
    const QString tool = checkedTool(m_provider);
    if (!tool.isEmpty()) {
        // Typed into the shell, so the answer is the one a command typed here would get (its
        // profile may have changed PATH). The fences let the answer be read apart from anything
        // else; the nonce keeps a command's output from posing as them.
        m_phase = Phase::checking;
        m_checkTool = tool;
        m_checkNonce = QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString fence = QStringLiteral("\\035") + m_checkNonce;
        sendLine(QStringLiteral("printf '%1{'; command %2 %3 2>/dev/null; printf '%1}%d\\n' \"$?\"")
                     .arg(fence, SpecRunLine::shellQuoted(m_options.whichProgram), SpecRunLine::shellQuoted(tool)));
        return;
    }
    m_phase = Phase::ready;
    if (m_provider == QLatin1String("anthropic-api") || m_provider == QLatin1String("zelto-cli")) {
        const QString zelto = findZelto(m_options.applicationDir, m_options.environment.value(QStringLiteral("PATH")));
        if (zelto.isEmpty())
            append(QStringLiteral("\n❌ Zelto CLI not found beside the application or on PATH\n"), true);
        else if (m_provider == QLatin1String("anthropic-api"))
            append(QStringLiteral("\n✅ Using bundled Zelto CLI with Anthropic API\nZelto path: ") + zelto + QLatin1Char('\n'), false);
        else
            append(QStringLiteral("\n✅ Using bundled Zelto CLI\nType '") + zelto + QStringLiteral(" --help' for usage\n"), false);
        warnOfMissingKey();
    } else if (m_provider == QLatin1String("grok-api")) {
        append(QStringLiteral("\n⚠️ Grok CLI integration coming soon\n"), false);
    } else {
        append(QStringLiteral("\n❌ Unknown provider: ") + m_provider + QLatin1Char('\n'), true);
    }
    atPrompt();
}

void TerminalSession::warnOfMissingKey()
{
    if (!m_keyMissing || m_keyWarned || !needsAnthropicKey(m_provider))
        return;
    m_keyWarned = true;
    // A key that could not be read may well be saved: say what went wrong instead.
    if (m_keyProblem)
        append(QStringLiteral("\n❌ ") + *m_keyProblem + QLatin1Char('\n'), true);
    else
        append(missingKeyMessage(), true);
}

void TerminalSession::finishCheck(const QString &tool, int exitCode, const QString &out)
{
    m_phase = Phase::ready;
    const QString path = out.trimmed().section(QLatin1Char('\n'), 0, 0);
    const bool found = exitCode == 0 && path.endsWith(QLatin1Char('/') + tool);
    if (found && m_provider == QLatin1String("claude-code")) {
        append(QStringLiteral("\n✅ Claude Code CLI is installed\nType 'claude-code --help' for usage\n"), false);
    } else if (found) {
        append(QStringLiteral("\n✅ OpenAI CLI is installed\n"), false);
    } else {
        m_installCommand = installLine(m_provider);
        const QString how = m_provider == QLatin1String("claude-code") ? QStringLiteral("Claude Code CLI not found.")
                                                                       : QStringLiteral("OpenAI CLI not found.");
        append(QStringLiteral("\n🔧 ") + how + QStringLiteral(" Use Install… to see the command before it runs.\n"), false);
        Q_EMIT installOffered(m_installCommand);
    }
    // The prompt follows at the shell's own mark, right after the check's answer.
}

void TerminalSession::stop()
{
    QProcess *process = m_process;
    m_process = nullptr;
    m_phase = Phase::ended;
    m_busy = false;
    m_waiting.clear();
    m_errorMarkTimer->stop();
    m_keyChannel.reset();
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // The process outlives the session until it has ended, so that closing a panel never
    // waits on the shell.
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    process->terminate();
    const qint64 pid = process->processId();
    QTimer::singleShot(m_options.grace, process, [process, pid] { killGroup(process, pid); });
    // A quit within the grace period would leave the timer unfired and the shell running.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, process, [process, pid] { killGroup(process, pid); });
}

#include "moc_TerminalSession.cpp"
