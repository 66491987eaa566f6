#include <support/ScratchFolder.h>

#include "Services/Preferences.h"
#include "ViewModels/Terminal/TerminalSession.h"
#include "Views/Terminal/TerminalPanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <csignal>
#include <memory>

namespace {
bool alive(qint64 pid)
{
    // A reaped process is gone from /proc; a zombie would still answer kill(0) but shows "Z".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.contains(") Z ");
}

QString makeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
}

class TestTerminalPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scratch = std::make_unique<ScratchFolder>(); }
    void cleanup() { m_scratch.reset(); }

    void aTypedCommandRunsInTheRepositoryAndThePromptComesBack()
    {
        QDir(m_scratch->filePath("repo")).mkpath(".");
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        m_scratch->prefs().setValue("cliTextColor", "#FFFFFF");
        TerminalPanel panel(m_scratch->prefs(), options(m_scratch->filePath("repo")));
        panel.show();
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("coming soon"), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", qPrintable(panel.toPlainText()), 20000);

        panel.moveCursor(QTextCursor::End);
        QTest::keyClicks(&panel, "pwd; echo \"$TERM\"; printf 'caf\\303\\251\\n'; ls /nonexistent-zw");
        QTest::keyClick(&panel, Qt::Key_Return);
        const QString repo = QFileInfo(m_scratch->filePath("repo")).canonicalFilePath();
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains(repo + "\nxterm-256color\ncafé\n"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("nonexistent-zw"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(panel.document()->lastBlock().text() == "[grok]> ", 20000);

        // Standard output in the text colour, standard error always red.
        const QString text = panel.toPlainText();
        QTextCursor out(panel.document());
        out.setPosition(text.indexOf("xterm-256color") + 1);
        QCOMPARE(out.charFormat().foreground().color(), QColor("#FFFFFF"));
        QTextCursor err(panel.document());
        err.setPosition(text.lastIndexOf("nonexistent-zw") + 1);
        QCOMPARE(err.charFormat().foreground().color(), QColor("#FF0000"));

        // Return on a bare prompt sends nothing and inserts no line break.
        const QString before = panel.toPlainText();
        QTest::keyClick(&panel, Qt::Key_Return);
        QCOMPARE(panel.toPlainText(), before);
    }

    void aCharacterSplitAcrossReadsIsKept()
    {
        TerminalSession session("grok-api", options({}));
        QSignalSpy appended(&session, &TerminalSession::appended);
        session.handleBytes("caf\xc3", false);
        session.handleBytes("\xa9 \xf0\x9f", false);
        session.handleBytes("\x9a\x80!", false);
        QCOMPARE(session.transcript(), QString::fromUtf8("café 🚀!"));
        QVERIFY(!session.transcript().contains(QChar::ReplacementCharacter));
    }

    void closingThePanelEndsABusyShellWithinTheGracePeriod()
    {
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        auto panel = std::make_unique<TerminalPanel>(m_scratch->prefs(), options({}));
        QTRY_VERIFY_WITH_TIMEOUT(panel->session().transcript().contains("]> "), 20000);
        // A foreground command keeps bash from reading the end of its input, and bash -i
        // ignores SIGTERM: only the kill after the grace period ends it.
        panel->session().sendLine("echo $$ > " + m_scratch->filePath("pid") + "; sleep 600");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_scratch->filePath("pid")).size() > 0, 20000);
        const qint64 bashPid = panel->session().processId();
        QVERIFY(bashPid > 0);
        QVERIFY(alive(bashPid));
        panel.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!alive(bashPid), 10000);
    }

    void aPostedCommandWaitsForTheShellAndRunsOnce()
    {
        m_scratch->prefs().setValue("selectedGPTProvider", "grok-api");
        TerminalPanel panel(m_scratch->prefs(), options({}));
        panel.session().runPosted("echo posted-$((40+2))");
        QTRY_VERIFY_WITH_TIMEOUT(panel.session().transcript().contains("posted-42\n"), 20000);
        const QString transcript = panel.session().transcript();
        QCOMPARE(transcript.count("🚀 Executing: echo posted-$((40+2))\n"), 1);
        QCOMPARE(transcript.count("posted-42"), 1);
        QVERIFY(transcript.indexOf("[grok]> ") < transcript.indexOf("Executing"));
    }

    void theToolCheckReadsTheAnswerOfItsOwnWhich_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("slowWhich");
        QTest::addColumn<QString>("expected");
        QTest::newRow("claude present") << "claude-code" << true << false << "✅ Claude Code CLI is installed";
        QTest::newRow("claude absent") << "claude-code" << false << false << "🔧 Claude Code CLI not found.";
        QTest::newRow("claude, slow which") << "claude-code" << true << true << "✅ Claude Code CLI is installed";
        QTest::newRow("openai absent") << "openai-api" << false << false << "🔧 OpenAI CLI not found.";
        QTest::newRow("zelto on PATH") << "zelto-cli" << true << false << "✅ Using bundled Zelto CLI";
        QTest::newRow("zelto nowhere") << "anthropic-api" << false << false << "❌ Zelto CLI not found";
        QTest::newRow("unknown") << "something" << false << false << "❌ Unknown provider: something\n";
    }

    void theToolCheckReadsTheAnswerOfItsOwnWhich()
    {
        QFETCH(QString, provider);
        QFETCH(bool, installed);
        QFETCH(bool, slowWhich);
        QFETCH(QString, expected);
        const QString bin = m_scratch->filePath("bin");
        QDir(bin).mkpath(".");
        if (installed) {
            for (const char *tool : {"claude-code", "openai", "zelto"})
                makeScript(bin + "/" + tool, "exit 0\n");
        }
        TerminalSession::Options opts = options({});
        opts.environment.insert("PATH", bin + ":/usr/bin:/bin");
        // A `which` that answers only after the shell has long shown its prompt.
        if (slowWhich)
            opts.whichProgram = makeScript(m_scratch->filePath("slow-which"), "sleep 1\nexec /usr/bin/which \"$@\"\n");
        TerminalSession session(provider, opts);
        QSignalSpy offered(&session, &TerminalSession::installOffered);
        session.start();
        QTRY_VERIFY_WITH_TIMEOUT(session.transcript().contains(expected), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(session.transcript().endsWith("]> "), qPrintable(session.transcript()), 20000);
        if (expected.startsWith("🔧")) {
            QCOMPARE(offered.count(), 1);
            QCOMPARE(session.installCommand(), TerminalSession::installLine(provider));
            // Offered, not typed: nothing was sent to the shell without the user's consent.
            QVERIFY(!session.transcript().contains("Executing"));
        } else {
            QCOMPARE(offered.count(), 0);
        }
    }

    void theInstallButtonShowsUpOnlyForAMissingTool()
    {
        const QString bin = m_scratch->filePath("empty-bin");
        QDir(bin).mkpath(".");
        m_scratch->prefs().setValue("selectedGPTProvider", "openai-api");
        TerminalSession::Options opts = options({});
        opts.environment.insert("PATH", bin);
        TerminalPanel panel(m_scratch->prefs(), opts);
        panel.show();
        QVERIFY(panel.installButton()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!panel.installButton()->isHidden(), 20000);
        QCOMPARE(panel.installButton()->text(), QString("Install…"));
    }

private:
    TerminalSession::Options options(const QString &folder)
    {
        TerminalSession::Options opts;
        opts.workingDirectory = folder;
        opts.grace = std::chrono::milliseconds(300);
        // No profile of the machine running the tests gets a say in what the shell prints.
        opts.environment.insert("HOME", m_scratch->filePath("."));
        opts.environment.insert("HISTFILE", "/dev/null");
        return opts;
    }

    std::unique_ptr<ScratchFolder> m_scratch;
};

QTEST_MAIN(TestTerminalPanel)
#include "tst_TerminalPanel.moc"
