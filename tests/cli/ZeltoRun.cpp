/*
 * Runs the program under test as a child process and captures its output and exit code in a
 * ZeltoRun. A caller first builds an isolated environment, then passes it either to the pipe-based
 * run, which uses QProcess, or to the pseudo-terminal run, which forks and drives a scripted
 * dialogue. Both block until the child has ended, with a 20-second limit on the exchange. On a
 * terminal, error output arrives mixed into standardOutput and standardError stays empty.
 */
#include "ZeltoRun.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

QString ZeltoRun::program()
{
    // ZW_ZELTO, when set, overrides the path fixed at build time.
    return qEnvironmentVariable("ZW_ZELTO", QStringLiteral(ZW_BINARY_DIR "/zelto"));
}

QProcessEnvironment ZeltoRun::environment(const QString &home, const FakeHttpServer *server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    // No session bus: the keyring lookup finds nothing and a save fails, never touching the
    // real user's keyring.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/zelto-test-bus"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Must come after the removal above, which would otherwise drop this value again; without a
    // server the variable stays unset.
    if (server)
        env.insert(QStringLiteral("ANTHROPIC_BASE_URL"), server->url());
    return env;
}

ZeltoRun ZeltoRun::run(const QStringList &args, const QProcessEnvironment &env, const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program(), args);
    ZeltoRun result;
    // A failed start leaves exitCode at -1 and both outputs empty.
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    // Gives the child end-of-file, so one that reads its input to the end can finish.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // A child killed at the timeout counts as a crash exit and so reports -1, with whatever it had
    // printed until then.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

ZeltoRun ZeltoRun::runOnTerminal(const QStringList &args, const QProcessEnvironment &env, const QList<Step> &steps)
{
    ZeltoRun result;
    // Everything the child needs is prepared before fork: after it, only exec-safe calls.
    const QByteArray path = program().toLocal8Bit();
    std::vector<QByteArray> argStore{path};
    for (const QString &a : args)
        argStore.push_back(a.toUtf8());
    // argv only borrows the buffers in argStore, so the store is filled first and must outlive the
    // exec; envp and envStore work the same way.
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString &e : env.toStringList())
        envStore.push_back(e.toUtf8());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int master = -1;
    termios modes{};
    cfmakeraw(&modes);
    modes.c_lflag |= ECHO | ICANON | ISIG; // a terminal as a user has it, but without LF->CRLF
    modes.c_iflag |= ICRNL;
    winsize size{24, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, &modes, &size);
    if (pid < 0)
        return result;
    if (pid == 0) {
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails, so the caller sees exit code 127; _exit skips the exit
        // handlers inherited from the parent.
        _exit(127);
    }

    qsizetype nextStep = 0;
    const QDeadlineTimer deadline(20000);
    for (;;) {
        // Steps run strictly in order, and one read may satisfy several. Matching covers all
        // output so far, so text that appeared before an earlier step also counts.
        while (nextStep < steps.size() && result.standardOutput.contains(steps[nextStep].waitFor)) {
            const QByteArray &send = steps[nextStep].send;
            if (!send.isEmpty() && ::write(master, send.constData(), size_t(send.size())) < 0)
                break;
            ++nextStep;
        }
        pollfd p{master, POLLIN, 0};
        // Waits at most one second at a time, then returns to the deadline check.
        const int ready = poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (deadline.hasExpired()) {
            kill(pid, SIGKILL);
            break;
        }
        if (ready == 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO: the child closed the terminal
        result.standardOutput.append(buffer, n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    // A child ended by a signal, including the SIGKILL at the deadline, yields -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
