// "Launch at startup" keeps an XDG autostart entry for the running program in step with the
// preference.
#include "Services/LaunchAtStartup.h"
#include "Services/Preferences.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedPrompter.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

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
    QSignalSpy applied(&launch, &LaunchAtStartup::applied);
    ASSERT_TRUE(applied.wait());
    EXPECT_FALSE(QFile::exists(launch.entryPath()));

    scratch.prefs().setValue(LaunchAtStartup::preferenceKey(), true);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(launch.entryPath()); }));
    EXPECT_EQ(execLine(launch.entryPath()), QStringLiteral("/usr/bin/zeltoworks"));

    scratch.prefs().setValue(LaunchAtStartup::preferenceKey(), false);
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(launch.entryPath()); }));
    EXPECT_TRUE(prompter.questions().isEmpty());
}

TEST(LaunchAtStartup, ExecQuotesAProgramPathAsTheDesktopEntryFormatWants)
{
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {QStringLiteral("/opt/zelto works/bin/zeltoworks"), QStringLiteral("\"/opt/zelto works/bin/zeltoworks\"")},
        {QStringLiteral("/home/a$b/zeltoworks"), QStringLiteral("\"/home/a\\\\$b/zeltoworks\"")},
        {QStringLiteral("/home/100%/zeltoworks"), QStringLiteral("/home/100%%/zeltoworks")},
        // A folder name that would otherwise end the line and add a key of its own.
        {QStringLiteral("/tmp/evil\nExec=touch /tmp/pwned\nX=/zeltoworks"),
         QStringLiteral("\"/tmp/evil\\nExec=touch /tmp/pwned\\nX=/zeltoworks\"")},
        {QStringLiteral("/tmp/a\tb\rc/zeltoworks"), QStringLiteral("\"/tmp/a\\tb\\rc/zeltoworks\"")},
        {QStringLiteral("/tmp/back\\slash/zeltoworks"), QStringLiteral("\"/tmp/back\\\\\\\\slash/zeltoworks\"")},
    };
    for (const auto &c : cases) {
        const std::optional<QByteArray> bytes = LaunchAtStartup::entryFor(c.program);
        ASSERT_TRUE(bytes.has_value()) << c.program.toStdString();
        const QString entry = QString::fromUtf8(*bytes);
        EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + c.exec + QStringLiteral("\n")))
            << c.program.toStdString() << "\n" << entry.toStdString();
        // Every key stays on a line of its own: one Exec line, and no line the entry did not write.
        EXPECT_EQ(entry.count(QStringLiteral("\nExec=")), 1) << entry.toStdString();
        EXPECT_EQ(entry.count(QLatin1Char('\n')), 8) << entry.toStdString();
    }
    // Other control characters have no escape in a desktop entry: refused, not written.
    for (const QString &program : {QStringLiteral("/tmp/a\x01b/zeltoworks"), QStringLiteral("/tmp/a\x7f/zeltoworks")})
        EXPECT_EQ(LaunchAtStartup::entryFor(program), std::nullopt) << program.toStdString();
}

TEST(LaunchAtStartup, AnEntryThatCannotBeWrittenSafelyIsRefusedAndSaidSo)
{
    const struct {
        const char *name;
        QString program;
        bool linkInPlace; ///< a link to another file already has the entry's name
        QString said;
    } cases[] = {
        {"a program path no entry can carry", QStringLiteral("/tmp/bell\x07/zeltoworks"), false,
         QStringLiteral("control character")},
        {"a link in place of the entry", QStringLiteral("/usr/bin/zeltoworks"), true, QStringLiteral("link")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        ScriptedPrompter prompter;
        prompter.answerAlert(0);
        const QString folder = scratch.filePath(QStringLiteral("autostart"));
        QDir().mkpath(folder);
        const QString elsewhere = scratch.write(QStringLiteral("elsewhere"), "keep\n");
        if (c.linkInPlace) {
            ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/zeltoworks.desktop")));
        }
        scratch.prefs().setValue(LaunchAtStartup::preferenceKey(), true);
        LaunchAtStartup launch(
            {.preferences = scratch.prefs(), .prompter = prompter, .autostartFolder = folder, .program = c.program});
        QSignalSpy applied(&launch, &LaunchAtStartup::applied);
        ASSERT_TRUE(applied.wait());
        ASSERT_EQ(prompter.questions().size(), 1);
        EXPECT_EQ(prompter.questions().first().title, QStringLiteral("Launch at Startup"));
        EXPECT_TRUE(prompter.questions().first().message.contains(c.said)) << prompter.questions().first().message.toStdString();
        // Nothing was written: no entry of ours, and the file a link leads to keeps its bytes.
        EXPECT_EQ(QFileInfo(launch.entryPath()).isSymLink(), c.linkInPlace);
        EXPECT_EQ(c.linkInPlace || QFile::exists(launch.entryPath()), c.linkInPlace);
        QFile kept(elsewhere);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "keep\n");
    }
}
