#pragma once

#include "Console.h"

#include <QByteArray>
#include <QStringList>

/// Scripted standard streams: the lines standard input will give, and every byte written.
/// Standard input counts as a terminal unless a test says otherwise; standard error is one
/// exactly when standard output is.
/// `flushedUpTo` tells how much of the output had been flushed, so a test can check that a
/// piece was pushed to the reader before the next one was written.
class FakeConsole final : public Console {
public:
    explicit FakeConsole(QStringList input = {}, bool terminal = false, bool inputTerminal = true)
        : m_input(std::move(input)), m_terminal(terminal), m_inputTerminal(inputTerminal) {}

    void write(QByteArrayView bytes) override { output.append(bytes); }
    void writeError(QByteArrayView bytes) override
    {
        flush();
        errorOutput.append(bytes);
    }
    void flush() override { flushedUpTo = output.size(); ++flushes; }
    std::optional<QString> readLine() override
    {
        flush();
        ++reads;
        if (m_input.isEmpty())
            return std::nullopt;
        return m_input.takeFirst();
    }
    std::optional<QString> readSecretLine(QByteArrayView prompt) override
    {
        ++secretReads;
        write(prompt);
        return readLine();
    }
    bool isTerminal() const override { return m_terminal; }
    bool errorIsTerminal() const override { return m_terminal; }
    bool inputIsTerminal() const override { return m_inputTerminal; }

    QByteArray output;
    QByteArray errorOutput;
    qsizetype flushedUpTo = 0;
    int flushes = 0;
    int reads = 0;
    int secretReads = 0;

private:
    QStringList m_input;
    bool m_terminal;
    bool m_inputTerminal;
};
