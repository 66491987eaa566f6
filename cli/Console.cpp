#include "Console.h"

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

void Console::writePlainLine(const QString &text)
{
    write(text.toUtf8());
    write("\n");
    flush();
}

namespace {

// Restores the terminal's echo when a signal ends the process while a key is being typed,
// so the user's shell is not left without echo.
termios g_savedTermios;
volatile sig_atomic_t g_echoDisabled = 0;

void restoreEchoAndReraise(int sig)
{
    if (g_echoDisabled)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class StandardConsole final : public Console {
public:
    StandardConsole()
        : m_isTerminal(isatty(STDOUT_FILENO) != 0)
        , m_errorIsTerminal(isatty(STDERR_FILENO) != 0)
        , m_inputIsTerminal(isatty(STDIN_FILENO) != 0)
    {
        // Every streamed piece is flushed so a reader sees it at once. A line longer than
        // stdio's default buffer would go out as two writes, one when the buffer fills and one
        // at the flush; a buffer that holds a whole piece keeps it to one. Set before any
        // output, as setvbuf requires; a terminal keeps its line buffering.
        // (glibc ignores the size unless it is also given the buffer.)
        if (!m_isTerminal)
            std::setvbuf(stdout, m_outputBuffer, _IOFBF, sizeof m_outputBuffer);
    }

    void write(QByteArrayView bytes) override
    {
        if (!bytes.isEmpty())
            std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout);
    }

    void flush() override { std::fflush(stdout); }

    std::optional<QString> readLine() override
    {
        flush();
        QByteArray line;
        int c;
        bool any = false;
        while ((c = std::getchar()) != EOF) {
            any = true;
            if (c == '\n')
                break;
            line.append(char(c));
        }
        if (!any)
            return std::nullopt;
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }

    std::optional<QString> readSecretLine(QByteArrayView prompt) override
    {
        termios current;
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &current) != 0) {
            write(prompt);
            return readLine();
        }
        g_savedTermios = current;
        current.c_lflag &= ~tcflag_t(ECHO);
        auto oldInt = std::signal(SIGINT, restoreEchoAndReraise);
        auto oldTerm = std::signal(SIGTERM, restoreEchoAndReraise);
        auto oldHup = std::signal(SIGHUP, restoreEchoAndReraise);
        g_echoDisabled = 1;
        // TCSANOW keeps what was already typed; only the echo of what follows is hidden.
        tcsetattr(STDIN_FILENO, TCSANOW, &current);
        write(prompt);
        auto line = readLine();
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
        g_echoDisabled = 0;
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
        std::signal(SIGHUP, oldHup);
        // The Return that ended the input was not echoed either.
        write("\n");
        flush();
        return line;
    }

    void writeError(QByteArrayView bytes) override
    {
        flush();
        if (!bytes.isEmpty())
            std::fwrite(bytes.data(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    bool isTerminal() const override { return m_isTerminal; }
    bool errorIsTerminal() const override { return m_errorIsTerminal; }
    bool inputIsTerminal() const override { return m_inputIsTerminal; }

private:
    char m_outputBuffer[64 * 1024];
    bool m_isTerminal;
    bool m_errorIsTerminal;
    bool m_inputIsTerminal;
};

} // namespace

Console &Console::standard()
{
    static StandardConsole console;
    return console;
}
