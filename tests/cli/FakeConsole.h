#pragma once

#include "Console.h"

#include <QByteArray>
#include <QStringList>

/// Scripted standard streams: the lines standard input will give, and every byte written.
/// `flushedUpTo` tells how much of the output had been flushed, so a test can check that a
/// piece was pushed to the reader before the next one was written.
class FakeConsole final : public Console {
public:
    explicit FakeConsole(QStringList input = {}, bool terminal = false)
        : m_input(std::move(input)), m_terminal(terminal) {}

    void write(QByteArrayView bytes) override { output.append(bytes); }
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

    QByteArray output;
    qsizetype flushedUpTo = 0;
    int flushes = 0;
    int reads = 0;
    int secretReads = 0;

private:
    QStringList m_input;
    bool m_terminal;
};
