#include <Services/ZeltoCliBridge.h>
#include <Services/ZeltoTool.h>

#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>

using RowKind = ZeltoCliBridge::Row::Kind;

namespace {

struct Seen {
    RowKind kind;
    QString text;
};

std::vector<Seen> rowsOf(const ZeltoCliBridge &bridge)
{
    std::vector<Seen> out;
    for (const ZeltoCliBridge::Row &row : bridge.rows())
        out.push_back({row.kind, row.text});
    return out;
}

bool operator==(const Seen &a, const Seen &b)
{
    return a.kind == b.kind && a.text == b.text;
}

void PrintTo(const Seen &row, std::ostream *os)
{
    *os << int(row.kind) << ":" << row.text.toStdString();
}

QByteArray readProc(qint64 pid, const char *what)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder with an executable "zelto" that runs `script`, as the application ships the tool.
class ToolFolder {
public:
    explicit ToolFolder(const QByteArray &script)
    {
        QDir().mkpath(m_scratch.filePath(QStringLiteral("bin")));
        const QString path = m_scratch.write(QStringLiteral("bin/zelto"), script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString dir() const { return QFileInfo(m_scratch.filePath(QStringLiteral("bin/zelto"))).absolutePath(); }
    /// Writes the bytes the stub answers the line `line` with.
    void answer(const QString &line, const QByteArray &bytes) const { m_scratch.write(QStringLiteral("bin/") + line + QStringLiteral(".out"), bytes); }

    ZeltoCliBridge::Options options(std::chrono::milliseconds grace = std::chrono::milliseconds(5000)) const
    {
        ZeltoCliBridge::Options options;
        options.applicationDir = dir();
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        options.environment = environment;
        options.grace = grace;
        return options;
    }

private:
    ScratchFolder m_scratch;
};

// Answers each line N it reads with the bytes of the file "N.out" beside it, in one write.
// Nothing is looked up on PATH: `cat` by its full path (it writes each answer in one piece, split
// characters and all), the folder by a shell expansion.
const QByteArray replayingTool = "#!/bin/sh\n"
                                 "dir=${0%/*}\n"
                                 "while IFS= read -r line; do /usr/bin/cat \"$dir/$line.out\"; done\n";

} // namespace

TEST(ZeltoCliBridge, StreamsRepliesAndReadsLinesSplitAcrossReadsWhole)
{
    ToolFolder tool(replayingTool);
    // The first answer ends inside a chunk line, in the middle of the two bytes of "é".
    tool.answer(QStringLiteral("1"), "ZELTO-CIL:USER:hi\n"
                                     "ZELTO-CIL:ASSISTANT:START\n"
                                     "ZELTO-CIL:ASSISTANT:CHUNK:C:\\\\dir\\nnext \n"
                                     "ZELTO-CIL:ASSISTANT:CHUNK:caf\xc3");
    tool.answer(QStringLiteral("2"), "\xa9!\n"
                                     "ZELTO-CIL:ASSISTANT:END\n"
                                     "a line of its own\n"
                                     "ZELTO-CIL:INFO:two\\nlines\n");
    FakeClock clock;
    ZeltoCliBridge bridge(tool.options(), clock);
    bridge.start(QStringLiteral("sk-ant-test"));
    ASSERT_TRUE(bridge.isRunning());

    ASSERT_TRUE(bridge.send(QStringLiteral("1")));
    // The reply shows while it arrives: an escaped backslash and line feed read back as such,
    // and the cut line waits for the rest of it.
    ASSERT_TRUE(waitUntil([&] { return bridge.streamText() == QStringLiteral("C:\\dir\nnext "); }));
    EXPECT_EQ(rowsOf(bridge), (std::vector<Seen>{{RowKind::user, QStringLiteral("hi")}}));

    ASSERT_TRUE(bridge.send(QStringLiteral("2")));
    ASSERT_TRUE(waitUntil([&] { return bridge.rows().size() == 4; }));
    EXPECT_EQ(rowsOf(bridge), (std::vector<Seen>{
                                  {RowKind::user, QStringLiteral("hi")},
                                  {RowKind::assistant, QStringLiteral("C:\\dir\nnext caf\u00e9!")},
                                  {RowKind::system, QStringLiteral("a line of its own")},
                                  {RowKind::info, QStringLiteral("two\nlines")},
                              }));
    EXPECT_EQ(bridge.streamText(), QString());
    EXPECT_EQ(bridge.rows().front().timestamp, clock.now());
}

TEST(ZeltoCliBridge, ReadsEachKindOfLine)
{
    struct Case {
        const char *name;
        QByteArray output;
        std::vector<Seen> rows;
        QString streamText;
    };
    const Case cases[] = {
        {"ready", "ZELTO-CIL:READY:1.0.0\n", {{RowKind::system, QStringLiteral("Zelto CLI ready (version 1.0.0)")}}, {}},
        {"user payload with a colon", "ZELTO-CIL:USER:a: b\n", {{RowKind::user, QStringLiteral("a: b")}}, {}},
        {"warning and error", "ZELTO-CIL:WARNING:careful\nZELTO-CIL:ERROR:Error: boom\n",
         {{RowKind::warning, QStringLiteral("careful")}, {RowKind::error, QStringLiteral("Error: boom")}}, {}},
        {"end without a chunk adds nothing", "ZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:END\n", {}, {}},
        {"chunks without a start still collect", "ZELTO-CIL:ASSISTANT:CHUNK:a\nZELTO-CIL:ASSISTANT:CHUNK:b\n", {},
         QStringLiteral("ab")},
        {"an error ends a reply, keeping what arrived",
         "ZELTO-CIL:ASSISTANT:START\nZELTO-CIL:ASSISTANT:CHUNK:half\nZELTO-CIL:ERROR:Error: cut off\n",
         {{RowKind::assistant, QStringLiteral("half")}, {RowKind::error, QStringLiteral("Error: cut off")}}, {}},
        {"prompt and clear are shown as they stand", "ZELTO-CIL:PROMPT\nZELTO-CIL:CLEAR\n",
         {{RowKind::system, QStringLiteral("ZELTO-CIL:PROMPT")}, {RowKind::system, QStringLiteral("ZELTO-CIL:CLEAR")}}, {}},
        {"lower-case prefix and unknown type are plain",
         "zelto-cil:PROMPT\nZELTO-CIL:BOGUS:x\n",
         {{RowKind::system, QStringLiteral("zelto-cil:PROMPT")}, {RowKind::system, QStringLiteral("ZELTO-CIL:BOGUS:x")}}, {}},
        {"empty lines, CRLF ends and the bare prefix add nothing", "\n\r\nZELTO-CIL:\nZELTO-CIL:INFO:x\r\n",
         {{RowKind::info, QStringLiteral("x")}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        ZeltoCliBridge bridge({}, clock);
        // Byte by byte, the worst a pipe can do: every line is still read whole.
        for (const char byte : c.output)
            bridge.readOutput(QByteArray(1, byte));
        EXPECT_EQ(rowsOf(bridge), c.rows);
        EXPECT_EQ(bridge.streamText(), c.streamText);
    }
}

TEST(ZeltoCliBridge, KeyReachesTheToolInItsEnvironmentNeverOnItsCommandLine)
{
    struct Case {
        const char *name;
        std::optional<QString> key;
        bool inEnvironment;
    };
    const Case cases[] = {
        {"a key", QStringLiteral("sk-ant-secret-123"), true},
        {"an empty key", QString(), false},
        {"no key", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolFolder tool(replayingTool);
        FakeClock clock;
        ZeltoCliBridge bridge(tool.options(), clock);
        bridge.start(c.key);
        const qint64 pid = bridge.processId();
        ASSERT_GT(pid, 0);
        // Once the tool runs (after exec), its command line is the stub's.
        ASSERT_TRUE(waitUntil([&] { return readProc(pid, "cmdline").contains("--output-format"); }));
        const QByteArray cmdline = readProc(pid, "cmdline");
        EXPECT_TRUE(cmdline.endsWith(QByteArray("chat\0--output-format\0app\0", 25))) << cmdline.toStdString();
        EXPECT_FALSE(cmdline.contains("sk-ant"));
        const QList<QByteArray> environment = readProc(pid, "environ").split('\0');
        EXPECT_EQ(environment.contains("ANTHROPIC_API_KEY=sk-ant-secret-123"), c.inEnvironment);
        if (!c.inEnvironment) {
            for (const QByteArray &entry : environment)
                EXPECT_FALSE(entry.startsWith("ANTHROPIC_API_KEY=")) << entry.toStdString();
        }
    }
}

TEST(ZeltoCliBridge, StartFailureLeavesTheBridgeIdleAndSaysWhy)
{
    struct Case {
        const char *name;
        QByteArray script; // empty: no tool at all
        QString reason;
    };
    const Case cases[] = {
        {"no tool beside the application or on PATH", {}, QStringLiteral("no executable \"zelto\" was found")},
        {"a tool that cannot be executed", "#!/nonexistent/interpreter\n", QStringLiteral("could not be started (")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder empty;
        std::unique_ptr<ToolFolder> tool = c.script.isEmpty() ? nullptr : std::make_unique<ToolFolder>(c.script);
        ZeltoCliBridge::Options options;
        options.applicationDir = tool ? tool->dir() : empty.filePath(QStringLiteral("nothing-here"));
        options.environment = QProcessEnvironment();
        options.environment.insert(QStringLiteral("PATH"), empty.filePath(QStringLiteral("nothing-here")));
        FakeClock clock;
        ZeltoCliBridge bridge(options, clock);
        QSignalSpy failed(&bridge, &ZeltoCliBridge::startFailed);
        bridge.start(QStringLiteral("sk-ant-test"));
        ASSERT_TRUE(waitUntil([&] { return failed.size() == 1; }));
        EXPECT_TRUE(failed.at(0).at(0).toString().contains(c.reason)) << failed.at(0).at(0).toString().toStdString();
        EXPECT_FALSE(bridge.isRunning());
        EXPECT_EQ(bridge.processId(), 0);
        EXPECT_FALSE(bridge.send(QStringLiteral("lost")));

        // Nothing is left over to block the next start.
        ToolFolder working(replayingTool);
        working.answer(QStringLiteral("1"), "ZELTO-CIL:INFO:up\n");
        bridge.setOptions(working.options());
        bridge.start(std::nullopt);
        ASSERT_TRUE(bridge.send(QStringLiteral("1")));
        ASSERT_TRUE(waitUntil([&] { return !bridge.rows().isEmpty(); }));
        EXPECT_EQ(rowsOf(bridge), (std::vector<Seen>{{RowKind::info, QStringLiteral("up")}}));
    }
}

TEST(ZeltoCliBridge, ToolThatEndsByItselfIsShownWithItsErrorOutput)
{
    ToolFolder tool("#!/bin/sh\nprintf 'Error: No API key found\\n' >&2\nexit 1\n");
    FakeClock clock;
    ZeltoCliBridge bridge(tool.options(), clock);
    bridge.start(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !bridge.isRunning(); }));
    ASSERT_EQ(bridge.rows().size(), 2);
    EXPECT_EQ(bridge.rows().at(0).kind, RowKind::error);
    EXPECT_EQ(bridge.rows().at(0).text, QStringLiteral("Error: No API key found\n"));
    EXPECT_EQ(bridge.rows().at(1).kind, RowKind::warning);
    EXPECT_TRUE(bridge.rows().at(1).text.contains(QStringLiteral("exit status 1")));
}

TEST(ZeltoCliBridge, StoppingOrDestroyingTheBridgeEndsTheTool)
{
    // Ignores the terminate request and never reads its input. Once `tail` has replaced the shell
    // its command line names /dev/null until the kill, a state that stays while the test looks.
    const QByteArray stubbornTool = "#!/bin/sh\ntrap '' TERM\nexec /usr/bin/tail -f /dev/null\n";
    struct Case {
        const char *name;
        QByteArray script;
        bool destroy;
    };
    const Case cases[] = {
        // These end at the end of their input: the fake clock never lets the kill come.
        {"stop, a tool that reads its input", replayingTool, false},
        {"window closed, a tool that reads its input", replayingTool, true},
        // Ignores both the end of its input and the terminate request: the kill ends it.
        {"window closed, a stubborn tool", stubbornTool, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolFolder tool(c.script);
        tool.answer(QStringLiteral("1"), "ZELTO-CIL:USER:kept\n");
        FakeClock clock;
        const std::chrono::milliseconds grace(2000);
        auto bridge = std::make_unique<ZeltoCliBridge>(tool.options(grace), clock);
        bridge->start(std::nullopt);
        const qint64 pid = bridge->processId();
        ASSERT_GT(pid, 0);
        const bool stubborn = c.script == stubbornTool;
        // The replaying shell keeps its own command line while it lives; the stubborn one shows it
        // only until `exec`, so that one is waited on in its lasting form.
        const QByteArray running = stubborn ? QByteArrayLiteral("/dev/null") : QByteArrayLiteral("--output-format");
        ASSERT_TRUE(waitUntil([&] { return readProc(pid, "cmdline").contains(running); }));
        if (!stubborn) {
            bridge->send(QStringLiteral("1"));
            ASSERT_TRUE(waitUntil([&] { return !bridge->rows().isEmpty(); }));
        }
        if (c.destroy) {
            bridge.reset();
        } else {
            bridge->stop();
            EXPECT_FALSE(bridge->isRunning());
            EXPECT_EQ(rowsOf(*bridge), (std::vector<Seen>{{RowKind::user, QStringLiteral("kept")}}));
            EXPECT_FALSE(bridge->send(QStringLiteral("1")));
        }
        if (stubborn) {
            EXPECT_EQ(clock.pendingCount(), 1);
            clock.advance(grace.count());
        }
        // Gone and reaped, not left behind as a zombie.
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000));
    }
}

TEST(ZeltoCliBridge, ALineOrAReplyPastItsCapStopsTheChatAndSaysSo)
{
    const QByteArray endless(ZeltoCliBridge::lineCap + 1, 'x');
    const QByteArray chunk = "ZELTO-CIL:ASSISTANT:CHUNK:" + QByteArray(1'000'000, 'y') + "\n";
    QByteArray longReply = "ZELTO-CIL:ASSISTANT:START\n";
    for (qsizetype size = 0; size <= ZeltoCliBridge::replyCap; size += 1'000'000)
        longReply += chunk;
    struct Case {
        const char *name;
        QByteArray output;
        QString error;
        qsizetype kept; ///< characters of the reply kept above the error
    };
    const Case cases[] = {
        {"a line that never ends", "ZELTO-CIL:USER:hi\n" + endless,
         QStringLiteral("The Zelto CLI wrote a line longer than 4 MB. The chat was stopped."), 0},
        {"a reply without end", longReply + "ZELTO-CIL:ASSISTANT:END\n",
         QStringLiteral("The reply is longer than 16 million characters. The chat was stopped."), ZeltoCliBridge::replyCap},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolFolder tool(replayingTool);
        tool.answer(QStringLiteral("1"), c.output);
        FakeClock clock;
        ZeltoCliBridge bridge(tool.options(), clock);
        bridge.start(std::nullopt);
        ASSERT_TRUE(bridge.send(QStringLiteral("1")));
        ASSERT_TRUE(waitUntil([&] { return !bridge.isRunning(); }));
        ASSERT_FALSE(bridge.rows().isEmpty());
        EXPECT_EQ(bridge.rows().last().kind, RowKind::error);
        EXPECT_EQ(bridge.rows().last().text, c.error);
        if (c.kept > 0) {
            EXPECT_EQ(bridge.rows().at(bridge.rows().size() - 2).text.size(), c.kept);
        }
        EXPECT_EQ(bridge.streamText(), QString());
        // Nothing of what follows is read or held.
        bridge.readOutput("ZELTO-CIL:USER:late\n");
        EXPECT_EQ(bridge.rows().last().text, c.error);
    }
}

TEST(ZeltoTool, IsFoundBesideTheApplicationBeforePath)
{
    ScratchFolder scratch;
    const auto tool = [&](const QString &dir, bool executable) {
        QDir().mkpath(scratch.filePath(dir));
        const QString path = scratch.write(dir + QStringLiteral("/zelto"), "#!/bin/sh\n");
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        return QFileInfo(path).absolutePath();
    };
    const QString app = tool(QStringLiteral("app"), true);
    const QString onPath = tool(QStringLiteral("path"), true);
    const QString notExecutable = tool(QStringLiteral("plain"), false);
    const QString nowhere = scratch.filePath(QStringLiteral("none"));
    EXPECT_EQ(ZeltoTool::find(app, onPath), app + QStringLiteral("/zelto"));
    EXPECT_EQ(ZeltoTool::find(notExecutable, nowhere + QLatin1Char(':') + onPath), onPath + QStringLiteral("/zelto"));
    EXPECT_EQ(ZeltoTool::find(nowhere, nowhere), QString());
}
