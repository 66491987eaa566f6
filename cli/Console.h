#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

/// The tool's standard streams: what it writes to standard output and standard error, and the
/// lines it reads from standard input. Workers talk to this interface so tests can script the input and
/// capture the exact bytes written.
class Console {
public:
    virtual ~Console() = default;

    /// Appends bytes to standard output (buffered until `flush`).
    virtual void write(QByteArrayView bytes) = 0;
    /// Pushes everything written so far to the reader.
    virtual void flush() = 0;
    /// Reads one line of standard input without its line end (a final line without one
    /// counts); nothing at end of input. Output written so far is flushed first, so a
    /// question is visible before the tool waits for its answer.
    virtual std::optional<QString> readLine() = 0;
    /// Writes `prompt` and reads a line like `readLine`, but when standard input is a terminal
    /// the typed text is not echoed: echo goes off before the prompt shows, so nothing typed
    /// after it can appear on the screen.
    virtual std::optional<QString> readSecretLine(QByteArrayView prompt) = 0;
    /// Writes to standard error at once, after flushing standard output, so on a shared
    /// terminal the error line comes after everything written before it.
    virtual void writeError(QByteArrayView bytes) = 0;
    /// True when standard output is a terminal.
    virtual bool isTerminal() const = 0;
    /// True when standard error is a terminal.
    virtual bool errorIsTerminal() const = 0;
    /// True when standard input is a terminal, so a person can answer a question.
    virtual bool inputIsTerminal() const = 0;

    /// Writes `text` as UTF-8 followed by a line feed, then flushes: the plain lines that
    /// bypass the output handler (key prompt, code result) must show at once.
    void writePlainLine(const QString &text);

    /// The process's standard output and input.
    static Console &standard();
};
