/*
 * Follows what a Logger does with an entry in three places: a line in the log file, a message
 * handed to the SystemLog and a LogEntry in its own list. A temporary folder, a fake clock and a
 * recording system log let the tests compare names, times and texts exactly. The file and the
 * system log get one escaped line per entry, while the list keeps line breaks and holds at most
 * 1000 entries. Loggers built at the same clock time share one file, which the append and
 * threading tests rely on.
 */
#include "support/FakeClock.h"

#include <Platform/FileName.h>
#include <Services/Logger.h>
#include <Services/SystemLog.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include "support/TestFiles.h"

namespace {

// The mutex covers writers on several threads, but the tests read messages without it. That holds
// because the tests that use this recorder log from their own thread alone; a threaded test would
// have to join its writers before reading.
struct RecordingSystemLog final : SystemLog {
    struct Message {
        Type type;
        QString text;
    };
    QList<Message> messages;
    QMutex mutex;
    void write(Type type, const QString &text) override
    {
        QMutexLocker lock(&mutex);
        messages.append({type, text});
    }
};

// A file ending in a newline splits into one extra empty string, which is dropped, so two written
// lines count as two. At most one is removed, so a stray blank line still shows up in the size
// checks.
QStringList fileLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(TestFiles::read(path, {})).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// 08:09:10 UTC on 4 March 2025, the moment the launch starts.
const QDateTime kLaunch(QDate(2025, 3, 4), QTime(8, 9, 10), Qt::UTC);

// googletest builds a new fixture for each test, so files and messages do not carry over. Tests
// hold their Logger as a local, which is destroyed before the clock and recorder it was given.
struct LoggerFixture : ::testing::Test {
    QTemporaryDir dir;
    FakeClock clock{kLaunch};
    RecordingSystemLog syslog;
    QString folder() const { return dir.filePath("Logs"); }
};

} // namespace

TEST_F(LoggerFixture, VerboseEntriesAreRecordedOnlyWithDebugLoggingOn)
{
    Logger logger(folder(), false, clock, &syslog);
    // With the flag at false, verbose is dropped but debug still passes. The switch acts on later
    // calls, so this entry does not come back once debug logging is on.
    logger.log("hidden", LogLevel::verbose, LogCategory::git, "/src/A.cpp", "f()", 1);
    logger.log("shown", LogLevel::debug, LogCategory::git, "/src/A.cpp", "f()", 2);
    logger.setDebugEnabled(true);
    logger.log("now shown", LogLevel::verbose, LogCategory::git, "/src/A.cpp", "f()", 3);

    QStringList messages;
    for (const LogEntry &e : logger.entries())
        messages << e.message;
    EXPECT_EQ(messages, (QStringList{"shown", "now shown"}));
    ASSERT_EQ(syslog.messages.size(), 2);
    EXPECT_EQ(syslog.messages[0].type, SystemLog::Type::Debug);
    EXPECT_EQ(syslog.messages[1].type, SystemLog::Type::Debug);
    const QStringList lines = fileLines(logger.logFileURL());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(" DEBUG [Git] shown (A.cpp:2 f())")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(" VERBOSE [Git] now shown (A.cpp:3 f())")) << lines[1].toStdString();
}

TEST_F(LoggerFixture, FileNameLineFormatAndSystemLogMessage)
{
    Logger logger(folder(), false, clock, &syslog);
    // The name takes the clock's time at construction, in UTC, whereas the lines checked below
    // carry local time.
    EXPECT_EQ(logger.logFileURL(), folder() + "/ZeltoWorks-2025-03-04T08:09:10Z.log");
    // Entries now fall at 08:09:11.234 UTC, so a line that reused the launch time or lost its
    // milliseconds would fail.
    clock.advance(1234);
    logger.log("Pushed\nto origin", LogLevel::info, LogCategory::git, "/home/u/src/Repository.cpp",
               "void Repository::push()", 42);
    logger.log("Key missing", LogLevel::error, LogCategory::keychain, "Bare.cpp", "g", 7);

    const QString time = kLaunch.addMSecs(1234).toLocalTime().toString("yyyy-MM-dd HH:mm:ss.zzz");
    EXPECT_EQ(QString::fromUtf8(TestFiles::read(logger.logFileURL(), {})),
              time + " INFO [Git] Pushed\\nto origin (Repository.cpp:42 void Repository::push())\n"
                  + time + " ERROR [Keychain] Key missing (Bare.cpp:7 g)\n");
    ASSERT_EQ(syslog.messages.size(), 2);
    EXPECT_EQ(syslog.messages[0].type, SystemLog::Type::Info);
    EXPECT_EQ(syslog.messages[1].type, SystemLog::Type::Error);
    EXPECT_EQ(syslog.messages[0].text, QString::fromUtf8("\u2139\uFE0F [Git] Pushed\\nto origin (Repository.cpp:42)"));
    EXPECT_EQ(syslog.messages[1].text, QString::fromUtf8("\u274C [Keychain] Key missing (Bare.cpp:7)"));
    EXPECT_EQ(logger.entries().first().formattedMessage(),
              QString::fromUtf8("\u2139\uFE0F [Git] Pushed\nto origin (Repository.cpp:42)"));
}

TEST_F(LoggerFixture, EveryLineShowsControlsBidiControlsAndForeignBytesAsEscapes)
{
    // A name as the folder walk and git's -z output decode it: an OSC title, a bell, a clear
    // screen, a right-to-left override and a byte that is not UTF-8.
    const QString name = FileName::decode("e\x1b]0;PWNED\x07\x1b[2Jx\xe2\x80\xaegnp.exe\xff");
    const QString shown = QStringLiteral("e\\x1b]0;PWNED\\x07\\x1b[2Jx\\u202egnp.exe\\xff");
    Logger logger(folder(), false, clock, &syslog);
    logger.log(QStringLiteral("Reading ") + name, LogLevel::info, LogCategory::fileOperations, "/src/A.cpp", "f()", 1);
    // The path and the function name carry hostile characters too, so escaping the message alone
    // would not pass.
    logger.log(QStringLiteral("git said:\nfatal: ") + name + QStringLiteral("\r\n"), LogLevel::error, LogCategory::git,
               QStringLiteral("/src/B\x1b[2J.cpp"), QStringLiteral("g\u202e()"), 2);

    const QByteArray bytes = TestFiles::read(logger.logFileURL(), {});
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
    // comparison.
    for (const char c : bytes)
        ASSERT_TRUE(uchar(c) >= 0x20 || c == '\n') << "raw control " << int(uchar(c)) << " in " << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("\xe2\x80\xae")) << "the override itself reached the file";
    EXPECT_FALSE(bytes.contains("\xef\xbf\xbd")) << "U+FFFD names a file that does not exist";
    // QString::fromUtf8 replaces bad bytes without a word, so a decoder that records errors is
    // used. Storing its result in a QString does the decoding, so hasError() has to be asked
    // afterwards.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(bytes);
    EXPECT_FALSE(utf8.hasError() || decoded.isEmpty()) << "not UTF-8";
    const QStringList lines = fileLines(logger.logFileURL());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(" INFO [FileOps] Reading " + shown + " (A.cpp:1 f())")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" ERROR [Git] git said:\\nfatal: " + shown + "\\r\\n (B\\x1b[2J.cpp:2 g\\u202e())"))
        << lines[1].toStdString();

    // The system log gets the same one line; the log viewer keeps the message's lines but
    // nothing else of it raw.
    ASSERT_EQ(syslog.messages.size(), 2);
    EXPECT_TRUE(syslog.messages[0].text.contains("Reading " + shown)) << syslog.messages[0].text.toStdString();
    EXPECT_FALSE(syslog.messages[1].text.contains(u'\n'));
    EXPECT_EQ(logger.entries().at(1).message, "git said:\nfatal: " + shown + "\r\n");
}

TEST_F(LoggerFixture, SystemLogTypePerLevel)
{
    // Debug logging is on because the first case is verbose: if it were dropped, last() would be
    // called on an empty list.
    Logger logger(folder(), true, clock, &syslog);
    const QList<QPair<LogLevel, SystemLog::Type>> cases = {
        {LogLevel::verbose, SystemLog::Type::Debug}, {LogLevel::debug, SystemLog::Type::Debug},
        {LogLevel::info, SystemLog::Type::Info},     {LogLevel::warning, SystemLog::Type::Default},
        {LogLevel::error, SystemLog::Type::Error},
    };
    for (const auto &[level, type] : cases) {
        logger.log("m", level, LogCategory::general, "F.cpp", "f", 1);
        EXPECT_EQ(syslog.messages.last().type, type) << logLevelName(level).toStdString();
    }
}

TEST_F(LoggerFixture, KeepsTheLast1000EntriesButWritesEveryLine)
{
    Logger logger(folder(), false, clock, nullptr);
    QSignalSpy changed(&logger, &Logger::entriesChanged);
    // One more than the list holds: entry 1 falls out and 2 to 1001 remain. The signal still
    // counts 1001, and the file keeps the line that the list let go.
    for (int i = 1; i <= 1001; ++i)
        logger.log(QString::number(i), LogLevel::info, LogCategory::general, "F.cpp", "f", i);

    const QList<LogEntry> entries = logger.entries();
    ASSERT_EQ(entries.size(), 1000);
    EXPECT_EQ(entries.first().message, "2");
    EXPECT_EQ(entries.last().message, "1001");
    EXPECT_EQ(changed.count(), 1001);
    EXPECT_EQ(fileLines(logger.logFileURL()).size(), 1001);
}

TEST_F(LoggerFixture, ASecondLaunchInTheSameSecondKeepsTheFirstLaunchsLines)
{
    Logger first(folder(), false, clock, nullptr);
    first.log("from the first launch", LogLevel::info, LogCategory::general, "F.cpp", "f", 1);
    // The clock has not moved, so this logger gets the same file name while the first is still
    // alive; it must append, not truncate.
    Logger second(folder(), false, clock, nullptr);
    second.log("from the second launch", LogLevel::info, LogCategory::general, "F.cpp", "f", 2);

    ASSERT_EQ(second.logFileURL(), first.logFileURL());
    const QStringList lines = fileLines(first.logFileURL());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("from the first launch"));
    EXPECT_TRUE(lines[1].contains("from the second launch"));
}

TEST_F(LoggerFixture, ConcurrentWritersProduceWholeLinesAndEntriesArriveOnTheMainThread)
{
    // Two loggers share one file, as two launches within the same second do.
    Logger a(folder(), false, clock, nullptr);
    Logger b(folder(), false, clock, nullptr);
    const QString padding(300, QLatin1Char('x')); // long lines make a torn write visible
    // 8 threads of 150 lines make 1200, or 600 per logger, under the 1000 entries that each keeps.
    // More than 250 lines per thread would push entries out and break the final sum. The pattern
    // below reads a single digit for the thread, so at most 10 threads fit.
    constexpr int kThreads = 8, kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Logger &logger = t % 2 ? a : b;
            for (int i = 0; i < kLines; ++i)
                logger.log(QStringLiteral("t%1 n%2 %3").arg(t).arg(i).arg(padding), LogLevel::info,
                           LogCategory::general, "F.cpp", "f", i);
        });
    }
    for (std::thread &t : threads)
        t.join();

    const QStringList lines = fileLines(a.logFileURL());
    EXPECT_EQ(lines.size(), kThreads * kLines);
    // The back-reference \2 ties the source line number to the n value, which helps expose a line
    // pieced together from two writes.
    const QRegularExpression whole("^\\S+ \\S+ INFO \\[General\\] t(\\d) n(\\d+) x{300} \\(F\\.cpp:\\2 f\\)$");
    // The line count alone could hide a lost line behind a doubled one; 1200 different pairs rule
    // that out.
    QSet<QString> seen;
    for (const QString &line : lines) {
        const auto match = whole.match(line);
        ASSERT_TRUE(match.hasMatch()) << "torn or merged line: " << line.left(80).toStdString();
        seen.insert(match.captured(1) + "/" + match.captured(2));
    }
    EXPECT_EQ(seen.size(), kThreads * kLines);

    // Entries logged on other threads reach the list only through the main thread's event loop.
    EXPECT_TRUE(a.entries().isEmpty());
    // One pass is enough because the threads have been joined, so their entries are already
    // queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(a.entries().size() + b.entries().size(), kThreads * kLines);
}

TEST_F(LoggerFixture, AFileRemovedDuringTheLaunchIsNotRecreated)
{
    Logger logger(folder(), false, clock, &syslog);
    // Removal succeeds only if the file exists, so this also shows that it is created before a
    // first entry is logged.
    ASSERT_TRUE(QFile::remove(logger.logFileURL()));
    logger.log("after removal", LogLevel::info, LogCategory::general, "F.cpp", "f", 1);
    EXPECT_FALSE(QFile::exists(logger.logFileURL()));
    EXPECT_EQ(logger.entries().size(), 1) << "the other sinks still get the entry";
    EXPECT_EQ(syslog.messages.size(), 1);
}

TEST_F(LoggerFixture, FilteringByLevelCategoryAndSearchText)
{
    Logger logger(folder(), false, clock, nullptr);
    const auto add = [&](LogLevel level, LogCategory category, const QString &message) {
        logger.log(message, level, category, "F.cpp", "f", 1);
    };
    add(LogLevel::info, LogCategory::git, "fetched");
    add(LogLevel::warning, LogCategory::api, "slow reply");
    add(LogLevel::error, LogCategory::ui, "Digit overflow in GIT label");
    add(LogLevel::debug, LogCategory::network, "connected");
    add(LogLevel::warning, LogCategory::git, "detached head");

    const auto messages = [&](std::optional<LogLevel> level, std::optional<LogCategory> category, QString search) {
        QStringList out;
        for (const LogEntry &e : logger.getFilteredLogs(level, category, search))
            out << e.message;
        return out;
    };
    // The level is a minimum: warning lets error through and stops info and debug.
    EXPECT_EQ(messages(LogLevel::warning, {}, ""),
              (QStringList{"slow reply", "Digit overflow in GIT label", "detached head"}));
    // The search ignores case and covers the category as well: "fetched" matches through its git
    // category, the ui entry through its text.
    EXPECT_EQ(messages({}, {}, "git"), (QStringList{"fetched", "Digit overflow in GIT label", "detached head"}));
    EXPECT_EQ(messages(LogLevel::warning, LogCategory::git, ""), (QStringList{"detached head"}));
    EXPECT_EQ(messages({}, {}, "NETWORK"), (QStringList{"connected"}));
    EXPECT_TRUE(messages(LogLevel::error, LogCategory::git, "").isEmpty());
}

// Log lines name the user's files and what git said of them: the log is the user's alone, like
// the recovery files beside it, also in a folder an older run made with a looser mode.
TEST_F(LoggerFixture, LogFilesAreTheUsersAlone)
{
    QDir().mkpath(folder());
    // Qt gives owner, user, group and other one hex digit each, so 0x7755 stands for mode 0755.
    // The logger has to tighten this existing folder to 0700.
    QFile::setPermissions(folder(), QFileDevice::Permissions(0x7755));
    Logger logger(folder(), false, clock, &syslog);
    logger.log("one line", LogLevel::info, LogCategory::general);
    const QFileInfoList files = QDir(folder()).entryInfoList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(files.first().filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
