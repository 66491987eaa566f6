#include "FakeConsole.h"
#include "OutputHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Operation {
    const char *name;
    std::function<void(OutputHandler &)> call;
    QByteArray terminalTty;
    QByteArray terminalPlain;
    QByteArray json;
    QByteArray app;
    bool terminalFlushes;
};

#define ESC "\x1b"

const QString twoLines = QStringLiteral("one\ntwo");

std::vector<Operation> operations()
{
    return {
        {"welcome", [](OutputHandler &o) { o.showWelcome(); },
         ESC "[1;36mZelto CLI v1.0.0" ESC "[0m\n" ESC "[90mA CLI interface for Claude through Anthropic's API" ESC "[0m\n"
         ESC "[90mType 'exit' to quit, 'clear' to clear history, 'history' to view conversation" ESC "[0m\n\n",
         "Zelto CLI v1.0.0\nA CLI interface for Claude through Anthropic's API\n"
         "Type 'exit' to quit, 'clear' to clear history, 'history' to view conversation\n\n",
         R"({"type":"welcome","version":"1.0.0"})" "\n", "ZELTO-CIL:READY:1.0.0\n", false},
        {"prompt", [](OutputHandler &o) { o.showPrompt(); }, "\n" ESC "[1;32m>" ESC "[0m ", "\n> ",
         R"({"type":"prompt"})" "\n", "ZELTO-CIL:PROMPT\n", true},
        {"user", [](OutputHandler &o) { o.showUserMessage(twoLines); }, "\n" ESC "[1;34mYou:" ESC "[0m one\ntwo\n",
         "\nYou: one\ntwo\n", R"({"content":"one\ntwo","type":"user"})" "\n", "ZELTO-CIL:USER:one\\ntwo\n", false},
        {"start", [](OutputHandler &o) { o.startAssistantResponse(); }, "\n" ESC "[1;35mClaude:" ESC "[0m ",
         "\nClaude: ", R"({"type":"assistant_start"})" "\n", "ZELTO-CIL:ASSISTANT:START\n", true},
        {"chunk", [](OutputHandler &o) { o.appendAssistantText(QStringLiteral("a\nb\\n")); }, "a\nb\\n", "a\nb\\n",
         R"({"content":"a\nb\\n","type":"assistant_chunk"})" "\n", "ZELTO-CIL:ASSISTANT:CHUNK:a\\nb\\\\n\n", true},
        {"end", [](OutputHandler &o) { o.endAssistantResponse(); }, "\n", "\n", R"({"type":"assistant_end"})" "\n",
         "ZELTO-CIL:ASSISTANT:END\n", false},
        {"error", [](OutputHandler &o) { o.showError(QStringLiteral("Error: bad")); },
         "\n" ESC "[1;31mError:" ESC "[0m Error: bad\n", "\nError: Error: bad\n",
         R"({"message":"Error: bad","type":"error"})" "\n", "ZELTO-CIL:ERROR:Error: bad\n", false},
        {"warning", [](OutputHandler &o) { o.showWarning(QStringLiteral("careful")); }, "\n" ESC "[1;33mcareful" ESC "[0m\n",
         "\ncareful\n", R"({"message":"careful","type":"warning"})" "\n", "ZELTO-CIL:WARNING:careful\n", false},
        {"info", [](OutputHandler &o) { o.showInfo(QStringLiteral("\nnote")); }, ESC "[90m\nnote" ESC "[0m\n", "\nnote\n",
         R"({"message":"\nnote","type":"info"})" "\n", "ZELTO-CIL:INFO:\\nnote\n", false},
        {"clear", [](OutputHandler &o) { o.clearScreen(); }, ESC "[2J" ESC "[H", "", R"({"type":"clear"})" "\n",
         "ZELTO-CIL:CLEAR\n", false},
    };
}

// Key order in a JSON object is not part of the format, so JSON lines compare as objects.
QJsonObject jsonLine(const QByteArray &line)
{
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    return doc.object();
}

} // namespace

TEST(OutputHandler, WritesExactBytesForEveryOperationAndFormat)
{
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        FakeConsole tty({}, true), plain({}, false), json, app;
        OutputHandler ttyOut(OutputFormat::terminal, tty), plainOut(OutputFormat::terminal, plain),
            jsonOut(OutputFormat::json, json), appOut(OutputFormat::app, app);
        op.call(ttyOut);
        op.call(plainOut);
        op.call(jsonOut);
        op.call(appOut);
        EXPECT_EQ(tty.output, op.terminalTty);
        EXPECT_EQ(plain.output, op.terminalPlain);
        EXPECT_EQ(jsonLine(json.output), jsonLine(op.json));
        EXPECT_EQ(app.output, op.app);
        // A piece that stays on its line (prompt, label, reply text) must reach the screen now;
        // machine formats push every line to their reader at once.
        EXPECT_EQ(tty.flushedUpTo == tty.output.size() && tty.flushes > 0, op.terminalFlushes);
        EXPECT_EQ(json.flushedUpTo, json.output.size());
        EXPECT_EQ(app.flushedUpTo, app.output.size());
    }
}

TEST(OutputHandler, JsonKeepsQuotesAndLineFeedsOnOneLine)
{
    FakeConsole console;
    OutputHandler out(OutputFormat::json, console);
    const QString text = QStringLiteral("say \"hi\"\nthen \\n \u00e9\U0001F600");
    out.showUserMessage(text);
    const QJsonObject object = jsonLine(console.output);
    EXPECT_EQ(object.value(QLatin1String("content")).toString(), text);
    EXPECT_EQ(object.size(), 2);
}
