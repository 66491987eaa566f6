// "Launch at startup" keeps an XDG autostart entry for the running program in step with the
// preference.
#include "Services/LaunchAtStartup.h"
#include "Services/Preferences.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Gives the text after the first "Exec=" line's key, with mid(5) dropping the five characters of
// "Exec=". A file that can't be opened and a file without such a line both give an empty string,
// which the caller's comparison then reports as a mismatch.
QString execLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

TEST(LaunchAtStartup, TheAutostartEntryFollowsThePreference)
{
    ScratchFolder scratch;
    ScriptedPrompter prompter;
    const QString folder = scratch.filePath(QStringLiteral("config/autostart"));
    LaunchAtStartup launch({.preferences = scratch.prefs(),
                            .prompter = prompter,
                            .autostartFolder = folder,
                            .program = QStringLiteral("/usr/bin/zeltoworks")});
    // The spy can only be attached once the object exists, so the test depends on the first
    // applied signal coming later, from the event loop that wait() runs. A signal sent inside the
    // constructor would be missed and the wait would time out.
    QSignalSpy applied(&launch, &LaunchAtStartup::applied);
    ASSERT_TRUE(applied.wait());
    EXPECT_FALSE(QFile::exists(launch.entryPath()));

    scratch.prefs().setValue(LaunchAtStartup::preferenceKey(), true);
    // The test polls instead of checking at once, so it doesn't depend on the entry being written
    // before setValue returns.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(launch.entryPath()); }));
    EXPECT_EQ(execLine(launch.entryPath()), QStringLiteral("/usr/bin/zeltoworks"));

    scratch.prefs().setValue(LaunchAtStartup::preferenceKey(), false);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(launch.entryPath()); }));
    // Neither creating nor removing an ordinary entry may ask the user anything.
    EXPECT_TRUE(prompter.questions().isEmpty());
}

TEST(LaunchAtStartup, ExecQuotesAProgramPathAsTheDesktopEntryFormatWants)
{
    // A space puts the whole path in double quotes. A dollar sign also needs quotes and has two
    // backslashes before it in the file: one for the Exec quoting, one because backslashes are
    // themselves escaped in desktop entry strings. A percent sign is doubled, since a single one
    // starts a field code, and needs no quotes.
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {QStringLiteral("/opt/zelto works/bin/zeltoworks"), QStringLiteral("\"/opt/zelto works/bin/zeltoworks\"")},
        {QStringLiteral("/home/a$b/zeltoworks"), QStringLiteral("\"/home/a\\\\$b/zeltoworks\"")},
        {QStringLiteral("/home/100%/zeltoworks"), QStringLiteral("/home/100%%/zeltoworks")},
    };
    for (const auto &c : cases) {
        const QString entry = QString::fromUtf8(LaunchAtStartup::entryFor(c.program));
        // The line feeds on both sides make this match a complete line, so extra text after the
        // expected value fails.
        EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + c.exec + QStringLiteral("\n")))
            << c.program.toStdString() << "\n" << entry.toStdString();
    }
}

TEST(LaunchAtStartup, ALinkInPlaceOfTheEntryIsRefusedAndSaidSo)
{
    ScratchFolder scratch;
    ScriptedPrompter prompter;
    // The answer is registered first because the alert comes while the preference is being
    // applied.
    prompter.answerAlert(0);
    const QString folder = scratch.filePath(QStringLiteral("autostart"));
    QDir().mkpath(folder);
    // The link's target holds known text, so a write that followed the link would show up in the
    // final comparison.
    const QString elsewhere = scratch.write(QStringLiteral("elsewhere"), "keep\n");
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/zeltoworks.desktop")));
    scratch.prefs().setValue(LaunchAtStartup::preferenceKey(), true);
    LaunchAtStartup launch({.preferences = scratch.prefs(),
                            .prompter = prompter,
                            .autostartFolder = folder,
                            .program = QStringLiteral("/usr/bin/zeltoworks")});
    QSignalSpy applied(&launch, &LaunchAtStartup::applied);
    ASSERT_TRUE(applied.wait());
    // This has to be an ASSERT, since first() on the next line needs a non-empty list.
    ASSERT_EQ(prompter.questions().size(), 1);
    EXPECT_EQ(prompter.questions().first().title, QStringLiteral("Launch at Startup"));
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep\n");
}
