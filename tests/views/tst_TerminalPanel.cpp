#include <support/HeldSecretStore.h>
#include <support/ScratchFolder.h>
#include <support/ScriptedPrompter.h>
#include <support/WaitUntil.h>

#include "Platform/Background.h"
#include "Services/ChatKeyStore.h"
#include "Services/Preferences.h"
#include "Security/APIKeyAccounts.h"
#include "Security/KeyHandOver.h"
#include "Security/SecretStore.h"
#include "Security/UnifiedKeychainManager.h"
#include "ViewModels/Terminal/TerminalSession.h"
#include "Views/Terminal/TerminalPanel.h"
#include "ViewModels/Terminal/TerminalDisplay.h"
#include "support/QtTestMain.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
/// What each read of the shell brings, and whether it came from standard error.
using StreamReads = QList<QPair<QByteArray, bool>>;

// Tells whether a process still runs from its state in /proc. In a line such as "4242 (sleep) Z 1"
// the state letter follows the name in parentheses, so ") Z " finds a zombie even when the name
// itself contains spaces.
bool alive(qint64 pid)
{
    // A reaped process is gone from /proc; a zombie would still answer kill(0) but shows "Z".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.contains(") Z ");
}

// Writes an executable script and returns its path, or an empty string when the file cannot be
// opened. The folder must exist already, as QFile does not create it.
QString makeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    // Closing writes out the buffered text, and Linux refuses to execute a file that is still open
    // for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

/// A named pipe that a stand-in command reads one line from: the command waits until the test
/// opens the gate, so the test decides when it goes on, without guessing at durations.
class Gate {
public:
    explicit Gate(const QString &path) : m_path(path)
    {
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        // Read-write: opening never blocks, and a line written stays until a reader takes it.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    }
    ~Gate()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The descriptor has one owner; a copy would close it a second time.
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;
    QByteArray path() const { return QFile::encodeName(m_path); }
    // Lets one reader go on, since each call writes one line and a shell's read takes one. The
    // newline is needed, because read waits for it. False means that the pipe was not opened or
    // the line was not written whole.
    bool open() { return m_fd >= 0 && ::write(m_fd, "go\n", 3) == 3; }

private:
    QString m_path;
    int m_fd = -1;
};
}

// Qt Test runs the slots in the order declared here, with init and cleanup around each one and
// around each data row, so preferences, files and scripted answers do not carry over from one to
// the next.
class TestTerminalPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_scratch = std::make_unique<ScratchFolder>();
        m_prompter = std::make_unique<ScriptedPrompter>();
    }
    void cleanup()
    {
        // An answer left over means that a question the test prepared for was never asked.
        QCOMPARE(m_prompter->pendingAnswers(), 0);
        m_prompter.reset();
        m_scratch.reset();
    }

    void aTypedCommandRunsInTheRepositoryAndThePromptComesBack()
    {
        QDir(m_scratch->filePath("repo")).mkpath(".");
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        m_scratch->prefs().setValue("cliTextColor", "#FFFFFF");
        TerminalDisplay display(m_scratch->prefs());
        TerminalPanel panel(display, *m_prompter, options(m_scratch->filePath("repo")));
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("coming soon"), 60000);
        // Typing starts only when the bare prompt is the last line, so that the keys land on the
        // command line and not in start-up output.
        QTRY_VERIFY2_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", qPrintable(panel.toPlainText()), 60000);

        panel.moveCursor(QTextCursor::End);
        // One line covers the working directory, the terminal type, non-ASCII output and standard
        // error. The escapes reach printf as text, and it turns octal 303 251 into the bytes C3
        // A9, which are é in UTF-8.
        QTest::keyClicks(&panel, "pwd; echo \"$TERM\"; printf 'caf\\303\\251\\n'; ls /nonexistent-zw");
        QTest::keyClick(&panel, Qt::Key_Return);
        const QString repo = QFileInfo(m_scratch->filePath("repo")).canonicalFilePath();
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains(repo + "\nxterm-256color\ncafé\n"), 60000);
        // Standard error is read apart from standard output, so it gets a wait of its own. The
        // transcript does not repeat what was typed, so a match here comes from the message of ls.
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("nonexistent-zw"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", 60000);

        // Standard output in the text colour, standard error always red.
        const QString text = panel.toPlainText();
        QTextCursor out(panel.document());
        // A cursor's format is that of the character before it, hence the + 1. The typed line says
        // $TERM, so the first match is already the output.
        out.setPosition(text.indexOf("xterm-256color") + 1);
        QCOMPARE(out.charFormat().foreground().color(), QColor("#FFFFFF"));
        QTextCursor err(panel.document());
        // The panel's text also holds the typed line, where the name appears first; the last match
        // is the error.
        err.setPosition(text.lastIndexOf("nonexistent-zw") + 1);
        QCOMPARE(err.charFormat().foreground().color(), QColor("#FF0000"));

        // Assistive technology reads the same lines, under the panel's name.
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&panel);
        QVERIFY(reader && reader->textInterface());
        QCOMPARE(reader->text(QAccessible::Name), QString("Terminal"));
        QAccessibleTextInterface *lines = reader->textInterface();
        const int cafe = int(text.indexOf(QString::fromUtf8("café")));
        int start = 0, end = 0;
        // The line handed out may include its line break, so it is trimmed before comparing.
        QCOMPARE(lines->textAtOffset(cafe, QAccessible::LineBoundary, &start, &end).trimmed(), QString::fromUtf8("café"));

        // Return on a bare prompt sends nothing and inserts no line break.
        const QString before = panel.toPlainText();
        QTest::keyClick(&panel, Qt::Key_Return);
        QCOMPARE(panel.toPlainText(), before);
    }

    void aCharacterSplitAcrossReadsIsKept()
    {
        TerminalSession session("grok-api", options({}));
        QSignalSpy appended(&session, &TerminalSession::appended);
        // The cuts fall after the first of the two bytes of é (C3 A9) and after the second of the
        // four bytes of the rocket (F0 9F 9A 80). The session has to hold an incomplete tail until
        // the next read completes it; decoding each read alone would give replacement characters.
        session.handleBytes("caf\xc3", false);
        session.handleBytes("\xa9 \xf0\x9f", false);
        session.handleBytes("\x9a\x80!", false);
        QCOMPARE(session.transcript(), QString::fromUtf8("café 🚀!"));
        QVERIFY(!session.transcript().contains(QChar::ReplacementCharacter));
    }

    // Bash marks the end of each command on both of its streams. They are read apart, so a
    // command's error can be read after the mark on standard output: the prompt waits for both
    // marks, and a command's output, errors included, always comes before the next prompt.
    void aCommandsOutputAndErrorsComeBeforeTheNextPrompt_data()
    {
        // Each row lists the same bytes in another order of arrival, and every row must end in the
        // same transcript. The flag is true for standard error.
        QTest::addColumn<StreamReads>("reads");
        using Reads = StreamReads;
        const QByteArray error("bash: claude-code: command not found\n");
        QTest::newRow("the error is read after the output's mark")
            << Reads{{"\x1e", false}, {error + "\x1e", true}};
        QTest::newRow("the error is read first") << Reads{{error + "\x1e", true}, {"\x1e", false}};
        QTest::newRow("the error's mark comes in a read of its own")
            << Reads{{error, true}, {"\x1e", false}, {"\x1e", true}};
    }
    void aCommandsOutputAndErrorsComeBeforeTheNextPrompt()
    {
        QFETCH(StreamReads, reads);
        TerminalSession session("grok-api", options({}));
        QSignalSpy appended(&session, &TerminalSession::appended);
        // The shell's first prompt: its mark on both streams (what comes before it on standard
        // error is the start-up noise of a shell without a terminal).
        session.handleBytes("bash: no job control in this shell\n\x1e", true);
        session.handleBytes("\x1e", false);
        // The start-up noise is dropped, and the two marks together bring one prompt, not two.
        QCOMPARE(session.transcript(), QString("\n[grok]> "));
        // The whole last line is passed, prompt included. Only a line break is added to the
        // transcript, not the command.
        QVERIFY(session.submitLastLine("[grok]> claude-code"));
        for (const auto &[bytes, isError] : reads)
            session.handleBytes(bytes, isError);
        // In order: the first prompt, the line break of the submitted command, the error, an empty
        // line and the next prompt.
        QCOMPARE(session.transcript(), QString("\n[grok]> \nbash: claude-code: command not found\n\n[grok]> "));
        bool errorShownAsError = false;
        for (const QList<QVariant> &call : appended)
            if (call.at(0).toString().contains("command not found"))
                errorShownAsError = call.at(1).toBool();
        QVERIFY(errorShownAsError);

        // What a job left running writes later still ends on a prompt of its own.
        session.handleBytes("late\n", true);
        // The late text runs on from the prompt that was already waiting, so a fresh prompt has to
        // follow it.
        QVERIFY2(session.transcript().endsWith("[grok]> late\n\n[grok]> "), qPrintable(session.transcript()));
    }

    // A shell whose standard error went elsewhere (exec 2>/dev/null) writes no mark there: the
    // prompt still comes, and a mark that turns up late brings no second one.
    void aShellWithoutErrorMarksStillGetsItsPrompt()
    {
        TerminalSession::Options opts = options({});
        // A very short wait lets the prompt come soon after the mark on standard output alone.
        opts.errorMarkWait = std::chrono::milliseconds(1);
        TerminalSession session("grok-api", opts);
        session.handleBytes("\x1e", true);
        session.handleBytes("\x1e", false);
        QCOMPARE(session.transcript(), QString("\n[grok]> "));
        QVERIFY(session.submitLastLine("[grok]> exec 2>/dev/null"));
        session.handleBytes("\x1e", false);
        // The prompt comes only when the wait for the other mark has run out, so it is polled for
        // instead of compared at once.
        QVERIFY2(waitUntil([&] { return session.transcript().endsWith("\n\n[grok]> "); }), qPrintable(session.transcript()));
        session.handleBytes("\x1e", true);
        QCOMPARE(session.transcript(), QString("\n[grok]> \n\n[grok]> "));
    }

    void closingThePanelEndsABusyShellWithinTheGracePeriod()
    {
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        TerminalDisplay display(m_scratch->prefs());
        auto panel = std::make_unique<TerminalPanel>(display, *m_prompter, options({}));
        QTRY_VERIFY_WITH_TIMEOUT(panel->session().transcript().contains("]> "), 60000);
        // A foreground command keeps bash from reading the end of its input, and bash -i
        // ignores SIGTERM: only the kill after the grace period ends it.
        panel->session().sendLine("echo $$ > " + m_scratch->filePath("pid") + "; sleep 600");
        // A pid file with content shows that bash has taken the line and is on its way into the
        // sleep.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_scratch->filePath("pid")).size() > 0, 60000);
        // Read now, because the session goes away together with the panel.
        const qint64 bashPid = panel->session().processId();
        QVERIFY(bashPid > 0);
        QVERIFY(alive(bashPid));
        panel.reset();
        // The grace period from options() is 300 ms, so ten seconds are ample, while sleep 600
        // cannot have ended by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!alive(bashPid), 10000);
    }

    void ctrlCInterruptsTheRunningCommandAndTheShellGoesOn_data()
    {
        QTest::addColumn<bool>("ignoredByTheApplication");
        QTest::newRow("as usual") << false;
        // Started from a launcher that ignores Ctrl+C: the shell still takes its default.
        QTest::newRow("the application ignores SIGINT") << true;
    }

    void ctrlCInterruptsTheRunningCommandAndTheShellGoesOn()
    {
        QFETCH(bool, ignoredByTheApplication);
        struct sigaction ignore = {};
        // A signal that is ignored stays ignored across exec, so this is set before the panel
        // starts its shell. Unless the shell's own start puts the default back, sleep would
        // inherit it and Ctrl+C would do nothing.
        ignore.sa_handler = ignoredByTheApplication ? SIG_IGN : SIG_DFL;
        struct sigaction before = {};
        ::sigaction(SIGINT, &ignore, &before);
        // A failed check returns early, and later tests share this process, so the old handling is
        // put back on every way out.
        const auto restore = qScopeGuard([&before] { ::sigaction(SIGINT, &before, nullptr); });
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        TerminalDisplay display(m_scratch->prefs());
        TerminalPanel panel(display, *m_prompter, options({}));
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", 60000);
        const QString pidFile = m_scratch->filePath("pid");
        panel.moveCursor(QTextCursor::End);
        // exec replaces sh with sleep, so the pid in the file is that of sleep itself. The echo
        // behind it reveals whether the rest of the line still runs after the interrupt.
        QTest::keyClicks(&panel, "sh -c 'echo $$ > " + pidFile + "; exec sleep 300'; echo after-sleep");
        QTest::keyClick(&panel, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 60000);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 sleeper = file.readAll().trimmed().toLongLong();
        QVERIFY(sleeper > 0 && alive(sleeper));

        QTest::keyClick(&panel, Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(sleeper), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", qPrintable(panel.toPlainText()), 60000);
        // The sum tells output from typing: only the shell turns still-$((1+1)) into still-2.
        QTest::keyClicks(&panel, "echo still-$((1+1))");
        QTest::keyClick(&panel, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("still-2\n"), 60000);
        // Looked for in the transcript, because the panel's own text contains the word as part of
        // the typed line.
        QVERIFY2(!panel.session().transcript().contains("after-sleep"), "the rest of the interrupted line is dropped");
        QVERIFY(panel.session().transcript().contains("^C\n"));
        // A command a signal ended leaves no word of the terminal the panel does not have.
        QTest::keyClicks(&panel, "sh -c 'kill -TERM $$'; echo after-kill");
        QTest::keyClick(&panel, Qt::Key_Return);
        // sh has sent itself SIGTERM; the echo behind it shows that bash went on with the line.
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("after-kill\n"), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", qPrintable(panel.toPlainText()), 60000);
        QVERIFY2(!panel.toPlainText().contains("tcsetattr"), qPrintable(panel.toPlainText()));
    }

    void aPostedCommandWaitsForTheShellAndRunsOnce()
    {
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        TerminalDisplay display(m_scratch->prefs());
        TerminalPanel panel(display, *m_prompter, options({}));
        // Posted right after construction, before any prompt was seen, so the session has to keep
        // the command until the shell is ready.
        panel.session().runPosted("echo posted-$((40+2))");
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("posted-42\n"), 60000);
        const QString transcript = panel.session().transcript();
        // The echo shows the line as posted, with the sum unevaluated, while the result 42 can
        // only come from the shell. One of each means that it ran once.
        QCOMPARE(transcript.count("🚀 Executing: echo posted-$((40+2))\n"), 1);
        QCOMPARE(transcript.count("posted-42"), 1);
        QVERIFY(transcript.indexOf("[grok]> ") < transcript.indexOf("Executing"));
    }

    void theToolCheckReadsTheAnswerOfItsOwnWhich_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("claude present") << "claude-code" << true << QByteArray() << "✅ Claude Code CLI is installed";
        QTest::newRow("claude absent") << "claude-code" << false << QByteArray() << "🔧 Claude Code CLI not found.";
        // Output that merely looks like an answer is not the answer of the check's own `which`.
        QTest::newRow("claude absent, profile prints a look-alike path")
            << "claude-code" << false << QByteArray("echo /usr/local/bin/claude-code\n") << "🔧 Claude Code CLI not found.";
        QTest::newRow("openai absent") << "openai-api" << false << QByteArray() << "🔧 OpenAI CLI not found.";
        // The providers zelto-cli and anthropic-api both lead to a check for the Zelto tool, so
        // both rows expect a message about it.
        QTest::newRow("zelto on PATH") << "zelto-cli" << true << QByteArray() << "✅ Using bundled Zelto CLI";
        QTest::newRow("zelto nowhere") << "anthropic-api" << false << QByteArray() << "❌ Zelto CLI not found";
        QTest::newRow("unknown") << "something" << false << QByteArray() << "❌ Unknown provider: something\n";
    }

    void theToolCheckReadsTheAnswerOfItsOwnWhich()
    {
        QFETCH(QString, provider);
        QFETCH(bool, installed);
        QFETCH(QByteArray, profile);
        QFETCH(QString, expected);
        const QString bin = m_scratch->filePath("bin");
        QDir(bin).mkpath(".");
        // All three tools are put there whatever the provider is, so the row also relies on the
        // session asking for the right one.
        if (installed) {
            for (const char *tool : {"claude-code", "openai", "zelto"})
                makeScript(bin + "/" + tool, "exit 0\n");
        }
        // options() makes the scratch folder the home directory, which is where an interactive
        // bash looks for this file.
        if (!profile.isEmpty())
            m_scratch->write(".bashrc", profile);
        TerminalSession::Options opts = options({});
        opts.environment.insert("PATH", bin + ":/usr/bin:/bin");
        TerminalSession session(provider, opts);
        QSignalSpy offered(&session, &TerminalSession::installOffered);
        session.start();
        // Waiting for the prompt as well as the verdict makes sure that the check is over before
        // the transcript is searched for leftovers.
        QVERIFY2(waitUntil([&] { return session.transcript().contains(expected) && session.transcript().endsWith("]> "); }),
                 qPrintable(session.transcript()));
        // The check's own line and its fences never show.
        QVERIFY2(!session.transcript().contains("which") && !session.transcript().contains(QChar(0x1d)),
                 qPrintable(session.transcript()));
        // The wrench stands for a tool that can be installed from here. A missing Zelto tool or an
        // unknown provider shows a cross instead, and then nothing may be offered.
        if (expected.startsWith("🔧")) {
            QCOMPARE(offered.count(), 1);
            QCOMPARE(session.installCommand(), TerminalSession::installLine(provider));
            // Offered, not typed: nothing was sent to the shell without the user's consent.
            QVERIFY(!session.transcript().contains("Executing"));
        } else {
            QCOMPARE(offered.count(), 0);
        }
    }

    void aSlowCheckHoldsThePromptAndPostedCommandsAndNeverLandsInsideTheirOutput()
    {
        const QString bin = m_scratch->filePath("bin");
        QDir(bin).mkpath(".");
        makeScript(bin + "/claude-code", "exit 0\n");
        // One pipe holds back the answer of the check, the other the posted command, so the
        // transcript can be examined between the steps.
        Gate whichGate(m_scratch->filePath("which-gate"));
        Gate commandGate(m_scratch->filePath("command-gate"));
        // The script creates this file before it waits at its gate. Its presence tells a check
        // that is held up from one that has not begun.
        const QByteArray started = QFile::encodeName(m_scratch->filePath("which-started"));
        const QByteArray binPath = QFile::encodeName(bin);
        TerminalSession::Options opts = options({});
        opts.environment.insert("PATH", bin + ":/usr/bin:/bin");
        // A `which` that answers only when the test lets it.
        opts.whichProgram = makeScript(m_scratch->filePath("gated-which"),
                                       "touch '" + started + "'\nread go < '" + whichGate.path() + "'\n[ -x '" +
                                           binPath + "'/\"$1\" ] && echo '" + binPath + "'/\"$1\"\n");
        TerminalSession session("claude-code", opts);
        session.start();
        // Posted while the check is still open. The command stops between its two lines, which
        // leaves a gap where a late verdict would show up.
        session.runPosted("printf 'begin\\n'; read go < '" + QString::fromUtf8(commandGate.path()) + "'; printf 'end\\n'");

        QVERIFY(waitUntil([&] { return QFile::exists(QFile::decodeName(started)); }));
        // While `which` has not answered, the check is not judged, no prompt is offered and the
        // posted command waits.
        QVERIFY2(!session.transcript().contains("]> ") && !session.transcript().contains("Executing"),
                 qPrintable(session.transcript()));

        QVERIFY(whichGate.open());
        QVERIFY2(waitUntil([&] { return session.transcript().contains("✅ Claude Code CLI is installed"); }),
                 qPrintable(session.transcript()));
        QVERIFY(commandGate.open());
        QVERIFY2(waitUntil([&] { return session.transcript().contains("end\n") && session.transcript().endsWith("]> "); }),
                 qPrintable(session.transcript()));
        const QString transcript = session.transcript();
        // Nothing may stand between the two lines of the command. The checks after this one fix
        // the rest of the order: verdict and prompt both come before the echo of the posted
        // command.
        QVERIFY2(transcript.contains("begin\nend\n"), qPrintable(transcript));
        QVERIFY2(transcript.indexOf("✅") < transcript.indexOf("🚀 Executing"), qPrintable(transcript));
        QVERIFY2(transcript.indexOf("[claude]> ") < transcript.indexOf("🚀 Executing"), qPrintable(transcript));
    }

    void aCommandPostedWhileAnotherRunsWaitsForThePrompt()
    {
        Gate gate(m_scratch->filePath("gate"));
        TerminalSession session("grok-api", options({}));
        session.start();
        QVERIFY(waitUntil([&] { return session.transcript().endsWith("[grok]> "); }));
        QVERIFY(session.submitLastLine("[grok]> printf 'one\\n'; read go < '" + QString::fromUtf8(gate.path()) + "'; printf 'two\\n'"));
        QVERIFY(waitUntil([&] { return session.transcript().contains("one\n"); }));
        // "one" has been printed and the gate is still closed, so the first command is certain to
        // be running when this one is posted.
        session.runPosted("echo three");
        QVERIFY(!session.transcript().contains("Executing"));
        QVERIFY(gate.open());
        QVERIFY2(waitUntil([&] { return session.transcript().contains("three\n") && session.transcript().endsWith("]> "); }),
                 qPrintable(session.transcript()));
        // The second command is echoed only after the first has finished and its prompt has come,
        // and its echo starts on a new line after that prompt.
        QVERIFY2(session.transcript().contains("one\ntwo\n\n[grok]> \n🚀 Executing: echo three\nthree\n"),
                 qPrintable(session.transcript()));
    }

    void aCommandForAShellThatEndedSaysItDidNotRun()
    {
        TerminalSession::Options opts = options({});
        // Nothing exists at this path, so the start fails, and the session is expected to report
        // the shell as finished.
        opts.program = m_scratch->filePath("no-such-shell");
        TerminalSession session("grok-api", opts);
        QSignalSpy finished(&session, &TerminalSession::shellFinished);
        session.start();
        QVERIFY(waitUntil([&] { return finished.count() == 1; }));
        // With no shell left there will be no further prompt to wait for. The command must be
        // answered at once, not queued for good.
        session.runPosted("echo never");
        QVERIFY2(session.transcript().contains("Failed to start bash: "), qPrintable(session.transcript()));
        QVERIFY2(session.transcript().endsWith("🚀 Executing: echo never\n❌ Not run: the shell has ended\n"),
                 qPrintable(session.transcript()));
    }

    void theInstallButtonShowsUpOnlyForAMissingTool()
    {
        const QString bin = m_scratch->filePath("empty-bin");
        QDir(bin).mkpath(".");
        m_scratch->prefs().setValue("selectedGPTProvider", "openai-api");
        TerminalSession::Options opts = options({});
        // The PATH names one empty folder, so the tool is not found there even if the machine has
        // it installed.
        opts.environment.insert("PATH", bin);
        TerminalDisplay display(m_scratch->prefs());
        TerminalPanel panel(display, *m_prompter, opts);
        panel.show();
        // Nothing is offered before the check has given its answer.
        QVERIFY(panel.installButton()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.installButton()->isHidden(), 60000);
        QCOMPARE(panel.installButton()->text(), QString("Install…"));
        // It stands above the text, never over the line that names it.
        QVERIFY(panel.installButton()->geometry().bottom() < panel.viewport()->geometry().top());

        // It installs the tool of the provider it checked: another choice takes it away.
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        // There is no wait here: the change of preference has to reach the panel before setValue
        // returns.
        QVERIFY(panel.installButton()->isHidden());
        // The room that the button took above the text is given back.
        QCOMPARE(panel.viewport()->geometry().top(), 0);
        QVERIFY(panel.session().installCommand().isEmpty());
    }

    void onlyTheCommandLineTakesTypingAndThePromptFollowsTheToolbar()
    {
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        TerminalDisplay display(m_scratch->prefs());
        TerminalPanel panel(display, *m_prompter, options({}));
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QVERIFY(panel.hasFocus());
        QTRY_VERIFY2_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", qPrintable(panel.toPlainText()), 60000);
        const QString output = panel.toPlainText();

        // A click in the output, then typing: the keys go to the command line, the output stays.
        QTextCursor start = panel.textCursor();
        start.movePosition(QTextCursor::Start);
        panel.setTextCursor(start);
        QTest::keyClicks(&panel, "echo hi");
        QCOMPARE(panel.document()->lastBlock().text(), QString("[grok]> echo hi"));
        QCOMPARE(panel.toPlainText(), output + "echo hi");
        // "echo hi" has seven characters, so three of the ten backspaces meet the bare prompt and
        // must not eat into it.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&panel, Qt::Key_Backspace);
        QCOMPARE(panel.toPlainText(), output);

        // The toolbar picks another provider: the prompt waiting names it at once, with what
        // was typed after it kept, and so does the next one.
        QTest::keyClicks(&panel, "tr");
        m_scratch->prefs().setValue("selectedGPTProvider", "zelto-cli");
        // The prompt is replaced in place, from [grok] to [zelto], and the "tr" behind it stays.
        // The transcript holds the prompt without the typed letters.
        QCOMPARE(panel.document()->lastBlock().text(), QString("[zelto]> tr"));
        QVERIFY(panel.session().transcript().endsWith("[zelto]> "));
        // Completes "true", which succeeds without output. Had the first two letters been lost,
        // the shell would complain that "ue" was not found.
        QTest::keyClicks(&panel, "ue");
        QTest::keyClick(&panel, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[zelto]> ", qPrintable(panel.toPlainText()), 60000);
        QVERIFY2(!panel.toPlainText().contains("command not found"), qPrintable(panel.toPlainText()));
        // Reset All Settings takes the choice away: the prompt names the default tool.
        m_scratch->prefs().remove("selectedGPTProvider");
        QCOMPARE(panel.document()->lastBlock().text(), QString("[claude]> "));
    }

    void installShowsTheExactLineAndTypesItOnlyWhenConfirmed()
    {
        const QString bin = m_scratch->filePath("bin");
        QDir(bin).mkpath(".");
        const QByteArray ran = QFile::encodeName(m_scratch->filePath("pip-ran"));
        // Writes its arguments to a file instead of installing anything, so the test can compare
        // exactly what the shell ran.
        makeScript(bin + "/pip", "echo \"$@\" > '" + ran + "'\n");
        m_scratch->prefs().setValue("selectedGPTProvider", "openai-api");
        TerminalSession::Options opts = options({});
        opts.environment.insert("PATH", bin + ":/usr/bin:/bin");
        TerminalDisplay display(m_scratch->prefs());
        TerminalPanel panel(display, *m_prompter, opts);
        panel.show();
        QVERIFY(waitUntil([&] { return !panel.installButton()->isHidden() && panel.session().transcript().endsWith("]> "); }));

        const QString asked("This line will be typed into the terminal's shell:\npip install openai-cli");
        // The answer is queued before the click, because the question is asked and answered inside
        // the click itself; the next lines already read it.
        m_prompter->answerAlert("Cancel");
        panel.installButton()->click();
        QCOMPARE(m_prompter->lastQuestion().title, QString("Install Tool"));
        QCOMPARE(m_prompter->lastQuestion().message, asked);
        QVERIFY(!panel.session().transcript().contains("Executing"));
        // Declining types nothing and leaves the offer standing, so the user can still accept it.
        QVERIFY(!panel.installButton()->isHidden());

        m_prompter->answerAlert("Run in Terminal");
        panel.installButton()->click();
        QCOMPARE(m_prompter->lastQuestion().message, asked);
        QVERIFY(panel.installButton()->isHidden());
        QVERIFY(waitUntil([&] { return QFile::exists(QFile::decodeName(ran)); }));
        QFile record(QFile::decodeName(ran));
        // The redirection creates the file before echo fills it, so its existence is not enough to
        // read it.
        QVERIFY(waitUntil([&] { return record.size() > 0; }));
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll(), QByteArray("install openai-cli\n"));
        QVERIFY(panel.session().transcript().contains("🚀 Executing: pip install openai-cli\n"));
    }

    void theSavedKeyReachesThePostedCommandAloneNeverTheShell_data()
    {
        QTest::addColumn<QByteArray>("cliToolsKey");
        QTest::addColumn<QByteArray>("claudeKey");
        QTest::addColumn<QString>("inherited");
        QTest::addColumn<bool>("keyringFails");
        QTest::addColumn<QString>("handed");  // what the posted command is handed; empty: nothing
        QTest::addColumn<QString>("notice");  // what the panel says about the key; empty: nothing
        // The rows go down the order of choice: the CLI Tools key, then the Claude AI key, then
        // one inherited from the environment. An inherited key is not handed over, since the shell
        // has it already, and no notice is due. The notice about a missing key appears only when
        // all three are absent.
        QTest::newRow("the CLI Tools key first") << QByteArray("sk-cli-SECRET-1") << QByteArray("sk-claude-SECRET-2")
                                                 << "sk-env-3" << false << "sk-cli-SECRET-1" << "";
        QTest::newRow("the Claude AI key without a CLI Tools one")
            << QByteArray() << QByteArray("sk-claude-SECRET-2") << "" << false << "sk-claude-SECRET-2" << "";
        QTest::newRow("none saved, one inherited") << QByteArray() << QByteArray() << "sk-env-3" << false << ""
                                                   << "";
        // The chat window's own key is the window's alone.
        QTest::newRow("none for the tool, none inherited") << QByteArray() << QByteArray() << "" << false << ""
                                                           << TerminalSession::missingKeyMessage();
        // A key is saved but cannot be read, so the notice has to name the keyring and must not
        // claim that there is no key.
        QTest::newRow("the keyring cannot be read") << QByteArray("sk-cli-SECRET-1") << QByteArray() << "" << true
                                                    << "" << "could not be read from the keyring";
    }

    void theSavedKeyReachesThePostedCommandAloneNeverTheShell()
    {
        QFETCH(QByteArray, cliToolsKey);
        QFETCH(QByteArray, claudeKey);
        QFETCH(QString, inherited);
        QFETCH(bool, keyringFails);
        QFETCH(QString, handed);
        QFETCH(QString, notice);
        InMemorySecretStore secrets;
        UnifiedKeychainManager keychain = UnifiedKeychainManager::application(secrets);
        if (!cliToolsKey.isEmpty())
            QVERIFY(keychain.saveItem(cliToolsKey, APIKeyAccounts::rawValue(APIKeyType::anthropicZelto)).ok());
        if (!claudeKey.isEmpty())
            QVERIFY(keychain.saveItem(claudeKey, APIKeyAccounts::rawValue(APIKeyType::anthropic)).ok());
        const QByteArray chatKey("sk-chat-SECRET-4");
        // Saved in every row, so the rows without a key for the tool also show that this one is
        // not used in its place.
        QVERIFY(keychain.saveItem(chatKey, ChatKeyStore::account()).ok());
        // Set after the saves, so that the failure meets the session's reading and not the
        // preparation.
        secrets.setFailing(keyringFails);

        Gate done(m_scratch->filePath("done"));
        const QString typed = m_scratch->filePath("typed");
        TerminalSession::Options opts = options({});
        opts.program = "/bin/sh";
        // With sh -c the argument after the script text becomes $0, so the record of typed lines
        // is $1 and the path of the gate $2.
        opts.arguments = {"-c", standInShell(), "stand-in-shell", typed, QString::fromUtf8(done.path())};
        // Taken out first, so that a key in the environment of whoever runs the tests cannot
        // decide a row.
        opts.environment.remove("ANTHROPIC_API_KEY");
        if (!inherited.isEmpty())
            opts.environment.insert("ANTHROPIC_API_KEY", inherited);
        // The options hold only a pointer. The store and the keychain are declared before the
        // session, so they outlive it.
        opts.keychain = &keychain;
        TerminalSession session("anthropic-api", opts);
        session.start();
        const QString line = "'/opt/zw/zelto' execute --provider anthropic '/repo/specs/1-user-spec-x.md'";
        session.runPosted(line);
        // The echo and the shell's record arrive separately, so both are awaited. A line that
        // names a key socket then keeps the shell at the gate, with its command still counting as
        // running.
        QVERIFY2(waitUntil([&] {
                     return session.transcript().contains("🚀 Executing: " + line + "\n")
                         && readFile(typed).contains(line.toUtf8());
                 }),
                 qPrintable(session.transcript()));

        // The shell has the application's environment and the three terminal entries: a key
        // saved in the settings is not among them.
        const qint64 pid = session.processId();
        QVERIFY(pid > 0);
        const QMap<QByteArray, QByteArray> environment = environmentOf(pid);
        QCOMPARE(environment.value("ANTHROPIC_API_KEY"), inherited.toUtf8());
        // value() gives an empty array for a missing entry too, so the presence of the variable is
        // checked on its own.
        QCOMPARE(environment.contains("ANTHROPIC_API_KEY"), !inherited.isEmpty());
        QVERIFY(!environment.contains(KeyHandOver::kVariable));
        QCOMPARE(environment.value("TERM"), QByteArray("xterm-256color"));

        // The command alone is told where its key waits, and it waits there once.
        const QString socket = socketNamedIn(readFile(typed), line);
        // The line names a socket exactly when the row expects a key to be handed over.
        QCOMPARE(socket.isEmpty(), handed.isEmpty());
        if (!handed.isEmpty()) {
            const std::optional<SendableKey> key = KeyHandOver::receive(socket);
            QVERIFY(key);
            QCOMPARE(key->text(), handed);
            QVERIFY(!KeyHandOver::receive(socket));
        }
        // Releases the shell if it is holding its prompt. In rows without a key nobody reads the
        // pipe, and the line simply stays in it.
        QVERIFY(done.open());
        QVERIFY(waitUntil([&] { return session.transcript().endsWith("]> "); }));

        // Nothing typed into the shell, shown in the panel or put on its command line holds a key.
        const QByteArray sent = readFile(typed);
        const QByteArray commandLine = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        for (const QByteArray &key : {cliToolsKey, claudeKey, chatKey}) {
            if (key.isEmpty())
                continue;
            QVERIFY2(!sent.contains(key), sent.constData());
            QVERIFY(!commandLine.contains(key));
            QVERIFY(!session.transcript().toUtf8().contains(key));
            QVERIFY(!environmentOf(pid).values().contains(key));
        }
        QVERIFY(!session.transcript().contains(KeyHandOver::kVariable));

        const QString transcript = session.transcript();
        if (notice.isEmpty()) {
            QVERIFY2(!transcript.contains("API key"), qPrintable(transcript));
        } else {
            QVERIFY2(transcript.contains(notice), qPrintable(transcript));
            // The notice about a missing key comes once, and not at all when the keyring failed.
            QCOMPARE(transcript.count("❌ No Anthropic API key"), notice.contains("No Anthropic API key") ? 1 : 0);
            QVERIFY2(transcript.indexOf(notice) < transcript.indexOf("🚀 Executing"), qPrintable(transcript));
        }
    }

    void aKeySavedWhileTheShellRunsReachesTheNextPostedCommandInTheSameShell()
    {
        InMemorySecretStore secrets;
        UnifiedKeychainManager keychain = UnifiedKeychainManager::application(secrets);
        Gate done(m_scratch->filePath("done"));
        const QString typed = m_scratch->filePath("typed");
        TerminalSession::Options opts = options({});
        opts.program = "/bin/sh";
        opts.arguments = {"-c", standInShell(), "stand-in-shell", typed, QString::fromUtf8(done.path())};
        opts.environment.remove("ANTHROPIC_API_KEY");
        opts.keychain = &keychain;
        TerminalSession session("anthropic-api", opts);
        session.start();
        session.runPosted("run-one");
        QVERIFY2(waitUntil([&] { return readFile(typed).contains("run-one"); }), qPrintable(session.transcript()));
        QVERIFY(socketNamedIn(readFile(typed), "run-one").isEmpty());
        const qint64 shell = session.processId();

        // Saved in the settings while the shell waits at its prompt.
        const QByteArray key("sk-saved-later-SECRET");
        QVERIFY(keychain.saveItem(key, APIKeyAccounts::rawValue(APIKeyType::anthropic)).ok());
        session.runPosted("run-two");
        QVERIFY2(waitUntil([&] { return readFile(typed).contains("run-two"); }), qPrintable(session.transcript()));
        // The same pid shows that the new key reached the command without a restart, so keys are
        // looked up for a posted command and not just when the shell starts.
        QCOMPARE(session.processId(), shell);
        const QString socket = socketNamedIn(readFile(typed), "run-two");
        const std::optional<SendableKey> handed = KeyHandOver::receive(socket);
        QVERIFY(handed);
        QCOMPARE(handed->text().toUtf8(), key);

        // Lets run-two end; the command posted next has to wait for the prompt that follows it.
        QVERIFY(done.open());

        // A command that ends without asking leaves no key waiting for whoever asks next.
        session.runPosted("run-three");
        QVERIFY2(waitUntil([&] { return readFile(typed).contains("run-three"); }), qPrintable(session.transcript()));
        const QString unasked = socketNamedIn(readFile(typed), "run-three");
        QVERIFY(!unasked.isEmpty());
        // Counted while run-three is still held at the gate, so one prompt more means that this
        // command has ended.
        const qsizetype prompts = session.transcript().count("]> ");
        QVERIFY(done.open());
        QVERIFY(waitUntil([&] { return session.transcript().count("]> ") > prompts; }));
        // The key was never fetched, and the end of the command must have withdrawn it.
        QVERIFY(!KeyHandOver::receive(unasked));
        QCOMPARE(session.transcript().count("🚀 Executing: run-"), 3);
        QVERIFY(!readFile(typed).contains(key));
        QVERIFY(!session.transcript().toUtf8().contains(key));
        QVERIFY(!environmentOf(shell).values().contains(key));
    }

    void aCommandPostedWhileTheKeyIsReadWaitsForTheShell()
    {
        InMemorySecretStore inner;
        HeldSecretStore held(inner);
        UnifiedKeychainManager keychain = UnifiedKeychainManager::application(held);
        // Whatever happens below, the read ends before the keychain it uses goes away.
        const auto settle = qScopeGuard([&held] {
            // Locals are destroyed in reverse order, so this runs after the session is gone and
            // before the keychain is, also when a check returns early. The release comes first,
            // because a read that is still held could not finish.
            held.release();
            Background::finish();
        });
        TerminalSession::Options opts = options({});
        opts.keychain = &keychain;
        TerminalSession session("grok-api", opts);
        session.start();
        session.runPosted("echo posted-$((40+2))");
        // Gives a shell that is started too early the chance to show itself before the checks
        // below.
        QCoreApplication::processEvents();
        // The keyring has not answered: no shell yet, and nothing echoed as if it ran.
        QCOMPARE(session.processId(), 0);
        QVERIFY(session.transcript().isEmpty());
        held.release();
        QVERIFY2(waitUntil([&] { return session.transcript().contains("posted-42\n"); }),
                 qPrintable(session.transcript()));
        QCOMPARE(session.transcript().count("🚀 Executing: echo posted-$((40+2))\n"), 1);
    }

    // Last: it runs (and ends) the application's own event loop.
    void quittingWithinTheGracePeriodStillEndsTheShellAndItsCommand()
    {
        TerminalSession::Options opts = options({});
        // With an hour of grace, the ordinary delayed kill cannot be what ends the processes in
        // this test.
        opts.grace = std::chrono::hours(1);
        auto session = std::make_unique<TerminalSession>("grok-api", opts);
        session->start();
        QVERIFY(waitUntil([&] { return session->transcript().endsWith("]> "); }));
        const QString pids = m_scratch->filePath("pids");
        // Writes the pids of bash and of the background sleep into one line, then waits, so that
        // both are still running when the session goes away.
        session->sendLine("sleep 600 & echo $$ $! > " + pids + "; wait");
        QVERIFY(waitUntil([&] { return QFileInfo(pids).size() > 0; }));
        QFile file(pids);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> ids = file.readAll().trimmed().split(' ');
        QCOMPARE(ids.size(), 2);
        session.reset();
        // Destroying the session neither blocks nor kills at once; both processes are still there
        // to be ended by the quit.
        QVERIFY(alive(ids[0].toLongLong()) && alive(ids[1].toLongLong()));
        // The last window closing ends the event loop long before the kill would come.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QVERIFY(waitUntil([&] { return !alive(ids[0].toLongLong()) && !alive(ids[1].toLongLong()); }));
    }

private:
    /// A stand-in shell of built-ins only: it keeps every line it is given and answers each with
    /// the marks the panel's prompt follows, on both of its streams. A line handed a key holds its
    /// prompt until the test opens the gate named by its second argument, as a command runs on
    /// until it has asked for its key.
    static QString standInShell()
    {
        // IFS= and -r keep each line exactly as it came, and octal 036 is the 0x1e mark. The name
        // in the case pattern has to equal KeyHandOver::kVariable, or a line with a key would not
        // hold its prompt and the key could be withdrawn before the test asks for it.
        return "while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$1\"; "
               "case \"$line\" in *ZELTOWORKS_KEY_SOCKET=*) read -r go < \"$2\";; esac; "
               "printf '\\036'; printf '\\036' >&2; done";
    }

    // Reads the environment that a process was started with; variables a shell exports later do
    // not appear in it. A process that cannot be read gives an empty map.
    static QMap<QByteArray, QByteArray> environmentOf(qint64 pid)
    {
        QMap<QByteArray, QByteArray> environment;
        // Entries are separated by zero bytes and split at the first equals sign, so a value may
        // contain more of them. Requiring a position above 0 skips the empty piece after the last
        // separator.
        for (const QByteArray &entry : readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0'))
            if (const qsizetype eq = entry.indexOf('='); eq > 0)
                environment.insert(entry.left(eq), entry.mid(eq + 1));
        return environment;
    }

    /// The socket the typed line that runs `command` names for it; empty when it names none.
    static QString socketNamedIn(const QByteArray &typed, const QString &command)
    {
        const QByteArray prefix = QByteArray(KeyHandOver::kVariable) + "='";
        for (const QByteArray &line : typed.split('\n')) {
            // Lines are matched by their end, since a socket may be named in front of the command.
            // The first match decides, so each command in a test needs an ending of its own.
            if (!line.endsWith(command.toUtf8()))
                continue;
            if (!line.startsWith(prefix))
                return {};
            const QByteArray rest = line.mid(prefix.size());
            const qsizetype close = rest.indexOf('\'');
            // What follows the socket must be the closing quote, one space and the command, with
            // nothing in between. For a rest of "/tmp/s' run-two" the quote is at 6, the remainder
            // matches, and /tmp/s is returned.
            if (close < 0 || rest.mid(close) != "' " + command.toUtf8())
                return {};
            return QString::fromUtf8(rest.left(close));
        }
        return {};
    }

    // A file that does not exist yet reads as empty, which lets the waiting tests poll for its
    // content.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TerminalSession::Options options(const QString &folder)
    {
        TerminalSession::Options opts;
        opts.workingDirectory = folder;
        // Short, so that tests which close a running shell do not linger. The test about quitting
        // replaces it with an hour.
        opts.grace = std::chrono::milliseconds(300);
        // No profile of the machine running the tests gets a say in what the shell prints.
        opts.environment.insert("HOME", m_scratch->filePath("."));
        // Keeps the commands of the tests out of any history file.
        opts.environment.insert("HISTFILE", "/dev/null");
        return opts;
    }

    std::unique_ptr<ScratchFolder> m_scratch;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

ZW_QTEST_MAIN(TestTerminalPanel)
#include "tst_TerminalPanel.moc"
