// The one-time "Default Markdown Editor" question: asked only where the program is installed,
// once, and "Yes" registers the desktop entry through xdg-mime (a recording stand-in here).
#include "Services/DefaultMarkdownEditor.h"
#include "Services/Preferences.h"
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test gets its own folder, prompter, clock and owner. A question runs on the fake clock, so
// a test sets the options, calls askOnce with the owner as parent, and then drives the question
// with answer().
class DefaultMarkdownEditorTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScriptedPrompter prompter;
    FakeClock clock;
    // Parent of the questions, which is how answer() finds them. Declared last, it is destroyed
    // first, so a question still alive goes while the clock and the prompter exist.
    QObject owner;

    /// A data folder that holds the desktop entry, and one that does not.
    QString installedData() const
    {
        QDir().mkpath(scratch.filePath(QStringLiteral("installed/applications")));
        scratch.write(QStringLiteral("installed/applications/zeltoworks.desktop"), "[Desktop Entry]\n");
        return scratch.filePath(QStringLiteral("installed"));
    }
    QString emptyData() const
    {
        QDir().mkpath(scratch.filePath(QStringLiteral("empty/applications")));
        return scratch.filePath(QStringLiteral("empty"));
    }

    /// A stand-in xdg-mime that writes its arguments, one a line, and ends with `exitCode`.
    QString fakeXdgMime(int exitCode)
    {
        // Only %1 and %2 are filled in; the %s stays for the shell's printf, which puts each
        // argument on its own line. The line on stderr is written whatever the exit code, so the
        // "Yes" case also shows that output with exit code 0 is not reported as a failure.
        const QString script = scratch.write(
            QStringLiteral("xdg-mime"),
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"%1\"\necho 'xdg-mime: no default set' >&2\nexit %2\n")
                .arg(scratch.filePath(QStringLiteral("xdg-mime.args")))
                .arg(exitCode)
                .toUtf8());
        // Without the execute bit the script could not be started, and each "Yes" would end as a
        // failed start.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }
    QString xdgMimeArguments() const
    {
        QFile file(scratch.filePath(QStringLiteral("xdg-mime.args")));
        // No file means the script never ran; that reads as an empty string, which is what the
        // "Not Now" case expects.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    DefaultMarkdownEditor::Options options(const QStringList &dataDirs, const QString &xdgMime)
    {
        return {.preferences = scratch.prefs(),
                .prompter = prompter,
                .clock = clock,
                .dataDirs = dataDirs,
                .xdgMime = xdgMime};
    }

    /// Lets the half second pass and waits for the question to be done.
    bool answer()
    {
        // The newest: one that has finished may still wait for its deletion.
        const auto questions = owner.findChildren<DefaultMarkdownEditor *>();
        // No child means askOnce asked nothing, so there is nothing to wait for.
        if (questions.isEmpty())
            return false;
        bool finished = false;
        // Connected before the clock moves, so a question that finishes during advance() is not
        // missed.
        QObject::connect(questions.last(), &DefaultMarkdownEditor::finished, &owner, [&finished] { finished = true; });
        const qsizetype asked = prompter.questions().size();
        clock.advance(499);
        // At 499 ms the question must not have shown yet; the single millisecond after this brings
        // it to 500.
        if (prompter.questions().size() != asked)
            return false;
        clock.advance(1);
        // The script is a real process that the fake clock does not drive, so its end has to be
        // waited for.
        return waitUntil([&] { return finished; });
    }
};

} // namespace

TEST_F(DefaultMarkdownEditorTest, NotInstalledMeansNoQuestionAndNothingStored)
{
    DefaultMarkdownEditor::askOnce(options({emptyData(), scratch.filePath(QStringLiteral("missing"))}, fakeXdgMime(0)),
                                   &owner);
    EXPECT_EQ(owner.findChild<DefaultMarkdownEditor *>(), nullptr);
    // A question on its way would hold a timer on the clock, so zero shows that none was started.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_FALSE(scratch.prefs().contains(DefaultMarkdownEditor::preferenceKey()));
    // The entry is looked for in every data folder, in order.
    EXPECT_EQ(DefaultMarkdownEditor::installedEntry({emptyData(), installedData()}),
              QDir(installedData()).filePath(QStringLiteral("applications/zeltoworks.desktop")));
}

TEST_F(DefaultMarkdownEditorTest, AskedOnceAndYesRegistersTheDesktopEntryForMarkdown)
{
    const struct {
        const char *name;
        // Index into the buttons checked below: 0 is "Yes", 1 is "Not Now".
        int button;
        int exitCode;
        QString arguments;     ///< what xdg-mime was given; empty: not run
        bool failureShown;
    } cases[] = {
        {"Not Now", 1, 0, QString(), false},
        {"Yes", 0, 0, QStringLiteral("default\nzeltoworks.desktop\ntext/markdown\n"), false},
        {"Yes, xdg-mime fails", 0, 4, QStringLiteral("default\nzeltoworks.desktop\ntext/markdown\n"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The stored key would silence every case after the first.
        scratch.prefs().remove(DefaultMarkdownEditor::preferenceKey());
        // Both "Yes" cases expect the same arguments, so a file left by the earlier one would hide
        // that the script did not run in the later one.
        QFile::remove(scratch.filePath(QStringLiteral("xdg-mime.args")));
        // The prompter keeps its questions across cases, so each is counted from here: asked is 0,
        // 1 and then 2, and the failing case ends at 4.
        const int asked = int(prompter.questions().size());
        prompter.answerAlert(c.button);
        // The failure is shown as a second alert, which needs an answer of its own.
        if (c.failureShown)
            prompter.answerAlert(0);
        DefaultMarkdownEditor::askOnce(options({emptyData(), installedData()}, fakeXdgMime(c.exitCode)), &owner);
        // Stored at once, before the question shows.
        EXPECT_TRUE(scratch.prefs().value(DefaultMarkdownEditor::preferenceKey()).toBool());
        ASSERT_TRUE(answer());
        const auto &questions = prompter.questions();
        ASSERT_EQ(questions.size(), asked + (c.failureShown ? 2 : 1));
        EXPECT_EQ(questions[asked].title, QStringLiteral("Default Markdown Editor"));
        EXPECT_EQ(questions[asked].message,
                  QStringLiteral("Would you like to make ZeltoWorks your default Markdown editor?"));
        EXPECT_EQ(questions[asked].buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("Not Now")}));
        EXPECT_EQ(xdgMimeArguments(), c.arguments);
        if (c.failureShown) {
            EXPECT_TRUE(questions.last().message.contains(QStringLiteral("xdg-mime: no default set")))
                << questions.last().message.toStdString();
        }

        // Asked once: a later editor asks nothing.
        DefaultMarkdownEditor::askOnce(options({installedData()}, fakeXdgMime(0)), &owner);
        // The entry is installed here, so only the stored key can have kept a new timer off the
        // clock.
        EXPECT_EQ(clock.pendingCount(), 0);
    }
}

TEST_F(DefaultMarkdownEditorTest, AMissingXdgMimeIsShown)
{
    // One answer is the "Yes", the other closes the alert about the program that did not start.
    prompter.answerAlert(0);
    prompter.answerAlert(0);
    DefaultMarkdownEditor::askOnce(options({installedData()}, scratch.filePath(QStringLiteral("no-such-xdg-mime"))),
                                   &owner);
    ASSERT_TRUE(answer());
    ASSERT_EQ(prompter.questions().size(), 2);
    EXPECT_TRUE(prompter.questions().last().message.contains(QStringLiteral("could not be started")));
}

TEST(DefaultMarkdownEditorDataDirs, FollowTheEnvironmentWithTheStandardDefaults)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore at the end depends on that difference.
    const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", "/h/share");
    // The relative folder and the empty piece between the two colons are dropped, which leaves two
    // of the four pieces, in their order.
    qputenv("XDG_DATA_DIRS", "/opt/share:relative/share::/usr/share");
    EXPECT_EQ(DefaultMarkdownEditor::dataDirsFromEnvironment(),
              (QStringList{"/h/share", "/opt/share", "/usr/share"}));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(DefaultMarkdownEditor::dataDirsFromEnvironment(),
              (QStringList{QDir::homePath() + "/.local/share", "/usr/local/share", "/usr/share"}));
    // Put back for the tests that run later in this process. The checks above are EXPECTs, which
    // do not leave the function, so a failure still gets here.
    for (const auto &[name, value] : {std::pair{"XDG_DATA_HOME", home}, std::pair{"XDG_DATA_DIRS", dirs}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}
