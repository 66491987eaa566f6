/*
 * Runs output operations of OutputHandler against FakeConsole and compares the bytes written in
 * four settings: the terminal format on a terminal and redirected, the JSON format and the app
 * format. One table holds the expected bytes, and one loop replays each row on four fresh
 * consoles, then checks how far each had been flushed before and after flushText(). JSON output is
 * parsed before it is compared, through jsonLine and jsonLines, which also check that each object
 * fills exactly one line. A second test sends awkward text through the JSON format and reads it
 * back.
 */
#include "FakeConsole.h"
#include "OutputHandler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <string_view>
#include <gtest/gtest.h>

namespace {

// The two error fields come last with empty defaults, so a row that writes nothing to standard
// error can omit them.
struct Operation {
    // More than a label: a name that starts with "chunk" tells the test that the machine formats
    // must leave the row unflushed until flushText().
    const char *name;
    std::function<void(OutputHandler &)> call;
    QByteArray terminalTty;
    QByteArray terminalPlain;
    QByteArray json;
    QByteArray app;
    // Whether the terminal console must have been fully flushed when the call returns. Error rows
    // say true because FakeConsole flushes the output before it takes error bytes.
    bool terminalFlushes;
    QByteArray ttyError = {};   ///< standard error, terminal format on a terminal
    QByteArray plainError = {}; ///< standard error, terminal format otherwise
};

#define ESC "\x1b"

const QString twoLines = QStringLiteral("one\ntwo");

// Raw literals keep JSON escapes as they appear in the output, but a \n inside one is two
// characters; the real line end is therefore a separate ordinary literal after it.
std::vector<Operation> operations()
{
    // In prefixed app lines a newline becomes backslash n and a backslash is doubled, so a reader
    // can tell them apart: a, newline, b, backslash, n arrives as a\nb\\n on one line. The notice,
    // code and question rows have no prefix, and code keeps its real newlines.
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
         R"({"content":"a\nb\\n","type":"assistant_chunk"})" "\n", "ZELTO-CIL:ASSISTANT:CHUNK:a\\nb\\\\n\n", false},
        {"chunk with control sequences: inert on a terminal and in the app format, kept when redirected",
         [](OutputHandler &o) { o.appendAssistantText(QStringLiteral("\x1b]0;x\x07\r\x1b[2J")); },
         "\\x1b]0;x\\x07\\r\\x1b[2J", "\x1b]0;x\x07\r\x1b[2J",
         R"({"content":"\u001b]0;x\u0007\r\u001b[2J","type":"assistant_chunk"})" "\n",
         "ZELTO-CIL:ASSISTANT:CHUNK:\\x1b]0;x\\x07\\r\\x1b[2J\n", false},
        {"end", [](OutputHandler &o) { o.endAssistantResponse(); }, "\n", "\n", R"({"type":"assistant_end"})" "\n",
         "ZELTO-CIL:ASSISTANT:END\n", false},
        {"error: standard error in the terminal format, said once", [](OutputHandler &o) { o.showError(QStringLiteral("bad\x1b[2J")); },
         "", "", R"({"message":"Error: bad\u001b[2J","type":"error"})" "\n", "ZELTO-CIL:ERROR:Error: bad\\x1b[2J\n", true,
         ESC "[1;31mError:" ESC "[0m bad\\x1b[2J\n", "Error: bad\x1b[2J\n"},
        {"error after part of a reply: the reply's line is ended first",
         [](OutputHandler &o) {
             o.startAssistantResponse();
             o.appendAssistantText(QStringLiteral("part"));
             // The reply's line has no newline yet; one goes to standard output before the error,
             // so the two do not run together on a screen.
             o.showError(QStringLiteral("cut"));
         },
         "\n" ESC "[1;35mClaude:" ESC "[0m part\n", "\nClaude: part\n",
         R"({"type":"assistant_start"})" "\n" R"({"content":"part","type":"assistant_chunk"})" "\n"
         R"({"message":"Error: cut","type":"error"})" "\n",
         "ZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:part\nZELTO-CIL:ERROR:Error: cut\n", true,
         ESC "[1;31mError:" ESC "[0m cut\n", "Error: cut\n"},
        {"warning", [](OutputHandler &o) { o.showWarning(QStringLiteral("careful")); }, "\n" ESC "[1;33mcareful" ESC "[0m\n",
         "\ncareful\n", R"({"message":"careful","type":"warning"})" "\n", "ZELTO-CIL:WARNING:careful\n", false},
        {"info", [](OutputHandler &o) { o.showInfo(QStringLiteral("\nnote")); }, ESC "[90m\nnote" ESC "[0m\n", "\nnote\n",
         R"({"message":"\nnote","type":"info"})" "\n", "ZELTO-CIL:INFO:\\nnote\n", false},
        {"clear", [](OutputHandler &o) { o.clearScreen(); }, ESC "[2J" ESC "[H", "", R"({"type":"clear"})" "\n",
         "ZELTO-CIL:CLEAR\n", false},
        {"notice", [](OutputHandler &o) { o.showNotice(QStringLiteral("Code written to: a.py")); }, "Code written to: a.py\n",
         "Code written to: a.py\n", R"({"message":"Code written to: a.py","type":"info"})" "\n",
         "Code written to: a.py\n", true},
        {"code", [](OutputHandler &o) { o.showCode(QStringLiteral("x = 1\ny\x1b")); }, "x = 1\ny\\x1b\n",
         "x = 1\ny\x1b\n", R"({"content":"x = 1\ny\u001b","type":"code"})" "\n", "x = 1\ny\\x1b\n", true},
        {"question", [](OutputHandler &o) { o.showQuestion(QStringLiteral("Apply this code? (y/n): ")); },
         "Apply this code? (y/n): ", "Apply this code? (y/n): ",
         R"({"message":"Apply this code? (y/n): ","type":"question"})" "\n", "Apply this code? (y/n): ", true},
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

QList<QJsonObject> jsonLines(const QByteArray &output)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : output.split('\n')) {
        // split() removes the newlines, so one is put back for jsonLine; the empty piece after the
        // last newline is skipped.
        if (!line.isEmpty())
            objects.append(jsonLine(line + '\n'));
    }
    // Needed because the loop adds a newline to the last piece even if the output lacked it.
    EXPECT_TRUE(output.endsWith('\n'));
    return objects;
}

} // namespace

TEST(OutputHandler, WritesExactBytesForEveryOperationAndFormat)
{
    for (const Operation &op : operations()) {
        SCOPED_TRACE(op.name);
        // The handlers write to these consoles by reference, so the consoles are declared first
        // and outlive them.
        FakeConsole tty({}, true), plain({}, false), json, app;
        const std::unique_ptr<OutputHandler> handlers[] = {
            OutputHandler::create(OutputFormat::terminal, tty), OutputHandler::create(OutputFormat::terminal, plain),
            OutputHandler::create(OutputFormat::json, json), OutputHandler::create(OutputFormat::app, app)};
        for (const auto &handler : handlers)
            op.call(*handler);
        EXPECT_EQ(tty.output, op.terminalTty);
        EXPECT_EQ(plain.output, op.terminalPlain);
        EXPECT_EQ(jsonLines(json.output), jsonLines(op.json));
        EXPECT_EQ(app.output, op.app);
        EXPECT_EQ(tty.errorOutput, op.ttyError);
        EXPECT_EQ(plain.errorOutput, op.plainError);
        // Machine formats keep standard error for the entry's final line.
        EXPECT_TRUE(json.errorOutput.isEmpty());
        EXPECT_TRUE(app.errorOutput.isEmpty());
        // A piece that stays on its line (prompt, label) must reach the screen now, and machine
        // formats push every line to their reader at once; but a reply's pieces wait for
        // flushText(), which the client calls once per arrival of bytes.
        const bool replyPiece = std::string_view(op.name).starts_with("chunk");
        // flushedUpTo also equals the size when nothing was written or flushed, so the flush count
        // must be above zero too.
        EXPECT_EQ(tty.flushedUpTo == tty.output.size() && tty.flushes > 0, op.terminalFlushes);
        EXPECT_EQ(json.flushedUpTo == json.output.size(), !replyPiece);
        EXPECT_EQ(app.flushedUpTo == app.output.size(), !replyPiece);
        for (const auto &handler : handlers)
            handler->flushText();
        for (const FakeConsole *console : {&tty, &plain, &json, &app})
            EXPECT_EQ(console->flushedUpTo, console->output.size());
    }
}

TEST(OutputHandler, JsonKeepsAnyTextOnOneLineAndReadsItBack)
{
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    // Some of these characters affect a terminal: U+202E turns text around, and U+009B is a
    // one-character form of ESC [. They must leave as JSON escapes and still read back unchanged.
    const QString texts[] = {
        QStringLiteral("say \"hi\"\nthen \\n \u00e9\U0001F600"),
        controls + QStringLiteral("\x7f\u0085\u2028\u2029"),
        QStringLiteral("</script> \\u0041 \"\\"),
        QStringLiteral("invoice\u202etxt.exe \u009b2J \u2066x\u2069 \U0001F468\u200D\U0001F469 \u05e9"),
        QString(),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        FakeConsole console;
        OutputHandler::create(OutputFormat::json, console)->showUserMessage(text);
        // Unlike the table comparison, this pins the key order for a user line: type comes first.
        EXPECT_TRUE(console.output.startsWith(R"({"type":"user",)"));
        const QJsonObject object = jsonLine(console.output);
        // A null QString equals an empty one, so the last text passes with an empty content
        // string.
        EXPECT_EQ(object.value(QLatin1String("content")).toString(), text);
        EXPECT_EQ(object.size(), 2);
        // Nothing in the line drives a terminal that shows it or turns it around.
        for (const char *raw : {"\x1b", "\x07", "\xc2\x85", "\xc2\x9b", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x80\xa8"})
            EXPECT_FALSE(console.output.contains(raw)) << console.output.toStdString();
    }
}
