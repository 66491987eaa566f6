#include "Logger.h"

#include <Platform/FileAccess.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>

#include "Preferences.h"
#include "SystemLog.h"
#include <Platform/Clock.h>
#include <Platform/VisibleText.h>

#include <atomic>

namespace {

// The last component of a file-system path; a path without "/" is its own last component.
QString lastPathComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

SystemLog::Type systemLogType(LogLevel level)
{
    switch (level) {
    case LogLevel::verbose:
    case LogLevel::debug: return SystemLog::Type::Debug;
    case LogLevel::info: return SystemLog::Type::Info;
    case LogLevel::warning: return SystemLog::Type::Default;
    case LogLevel::error: return SystemLog::Type::Error;
    }
    return SystemLog::Type::Default;
}

// Every append to a log file, from any logger and thread, happens under this one lock.
QMutex g_fileMutex;

} // namespace

struct Logger::Private {
    Clock *clock = nullptr;
    SystemLog *systemLog = nullptr;
    std::atomic<bool> debugEnabled = false;
    QString logFile;

    mutable QMutex entriesMutex; // entries change on the main thread only; readers may be anywhere
    QList<LogEntry> entries;

    void appendToFile(const LogEntry &entry) const;
};

void Logger::Private::appendToFile(const LogEntry &entry) const
{
    if (logFile.isEmpty())
        return;
    const QByteArray bytes = fileLine(entry).toUtf8();
    QMutexLocker lock(&g_fileMutex);
    // ExistingOnly: a file deleted or moved away during the launch is not re-created.
    // Append + Unbuffered: the whole line goes out in one write at the end of the file,
    // so lines of another launch sharing the file are never overwritten or split.
    QFile file(logFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return;
    file.write(bytes);
}

Logger::Logger(const QString &logFolder, bool debugEnabled, QObject *parent)
    : Logger(logFolder, debugEnabled, Clock::system(), nullptr, parent)
{
}

Logger::Logger(const QString &logFolder, bool debugEnabled, Clock &clock, SystemLog *systemLog, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->clock = &clock;
    d->systemLog = systemLog;
    d->debugEnabled = debugEnabled;
    // Queued appends must land on the main thread, whichever thread built the logger.
    if (!parent && QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());

    if (logFolder.isEmpty())
        return;
    // Log lines name files, folders and what git said about them: the user's alone, like the
    // recovery folder beside them.
    QString error;
    const int folder = FileAccess::openPrivateFolder(logFolder, &error);
    if (folder < 0)
        return;
    const QString name = QStringLiteral("ZeltoWorks-")
        + clock.now().toUTC().toString(Qt::ISODate) + QStringLiteral(".log");
    const QString path = QDir(logFolder).filePath(name);
    // Opened for appending, never truncated: a launch within the same second computes the
    // same name and must keep the earlier launch's lines.
    const int fd = ::openat(folder, QFile::encodeName(name).constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    ::close(fd);
    d->logFile = path;
}

Logger::~Logger() = default;

QString Logger::defaultLogFolder()
{
    // Computed from the generic data folder so it does not depend on the application's
    // organisation and name settings.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/ZeltoWorks/Logs");
}

QString Logger::fileLine(const LogEntry &entry)
{
    // One entry is one line, whatever it holds: a name or git's message written raw would retitle
    // or clear the terminal that follows the file, and a line feed in it would forge a line.
    return entry.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char(' ')
        + logLevelName(entry.level) + QStringLiteral(" [") + logCategoryName(entry.category) + QStringLiteral("] ")
        + VisibleText::of(entry.message) + QStringLiteral(" (") + VisibleText::of(lastPathComponent(entry.file))
        + QLatin1Char(':') + QString::number(entry.line) + QLatin1Char(' ') + VisibleText::of(entry.function)
        + QStringLiteral(")\n");
}

void Logger::log(const QString &message, LogLevel level, LogCategory category, std::source_location where)
{
    log(message, level, category, QString::fromUtf8(where.file_name()), QString::fromUtf8(where.function_name()),
        where.line());
}

void Logger::log(const QString &message, LogLevel level, LogCategory category, const QString &file,
                 const QString &function, qint64 line)
{
    if (level == LogLevel::verbose && !d->debugEnabled)
        return;
    // Kept visible from here on, for the log viewer too: a name's bytes that are not UTF-8 read
    // as "\xff" (never U+FFFD, which names no file), controls and bidirectional controls as escapes.
    LogEntry entry{QUuid::createUuid(),
                   d->clock->now(),
                   level,
                   category,
                   VisibleText::of(message, VisibleText::Lines::kept),
                   VisibleText::of(file),
                   VisibleText::of(function),
                   line};

    if (d->systemLog)
        d->systemLog->write(systemLogType(level), VisibleText::of(entry.formattedMessage()));
    d->appendToFile(entry);

    const auto append = [this, entry] {
        {
            QMutexLocker lock(&d->entriesMutex);
            d->entries.append(entry);
            if (d->entries.size() > maxEntries())
                d->entries.removeFirst();
        }
        Q_EMIT entriesChanged();
    };
    if (QThread::currentThread() == thread())
        append();
    else
        QMetaObject::invokeMethod(this, append, Qt::QueuedConnection); // dropped if the logger is gone
}

QList<LogEntry> Logger::entries() const
{
    QMutexLocker lock(&d->entriesMutex);
    return d->entries;
}

void Logger::clearEntries()
{
    {
        QMutexLocker lock(&d->entriesMutex);
        d->entries.clear();
    }
    Q_EMIT entriesChanged();
}

QList<LogEntry> Logger::getFilteredLogs(std::optional<LogLevel> level, std::optional<LogCategory> category,
                                        const QString &searchText) const
{
    QList<LogEntry> out;
    for (const LogEntry &e : entries()) {
        if (level && int(e.level) < int(*level))
            continue;
        if (category && e.category != *category)
            continue;
        if (!searchText.isEmpty() && !e.message.contains(searchText, Qt::CaseInsensitive)
            && !logCategoryName(e.category).contains(searchText, Qt::CaseInsensitive))
            continue;
        out << e;
    }
    return out;
}

bool Logger::isDebugEnabled() const { return d->debugEnabled; }

void Logger::setDebugEnabled(bool enabled)
{
    if (d->debugEnabled.exchange(enabled) != enabled)
        Q_EMIT debugEnabledChanged(enabled);
}

QString Logger::logFileURL() const { return d->logFile; }

#include "moc_Logger.cpp"
