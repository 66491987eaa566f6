#include "Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>

// Minimal logger; the full sinks follow.
QString logLevelEmoji(LogLevel level)
{
    switch (level) {
    case LogLevel::verbose: return QStringLiteral("\U0001F50D");
    case LogLevel::debug: return QStringLiteral("\U0001F41B");
    case LogLevel::info: return QStringLiteral("\u2139\uFE0F");
    case LogLevel::warning: return QStringLiteral("\u26A0\uFE0F");
    case LogLevel::error: return QStringLiteral("\u274C");
    }
    return {};
}

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::verbose: return QStringLiteral("VERBOSE");
    case LogLevel::debug: return QStringLiteral("DEBUG");
    case LogLevel::info: return QStringLiteral("INFO");
    case LogLevel::warning: return QStringLiteral("WARNING");
    case LogLevel::error: return QStringLiteral("ERROR");
    }
    return {};
}

QString logCategoryName(LogCategory category)
{
    switch (category) {
    case LogCategory::general: return QStringLiteral("General");
    case LogCategory::fileOperations: return QStringLiteral("FileOps");
    case LogCategory::git: return QStringLiteral("Git");
    case LogCategory::api: return QStringLiteral("API");
    case LogCategory::ui: return QStringLiteral("UI");
    case LogCategory::network: return QStringLiteral("Network");
    case LogCategory::cache: return QStringLiteral("Cache");
    case LogCategory::keychain: return QStringLiteral("Keychain");
    case LogCategory::performance: return QStringLiteral("Performance");
    }
    return {};
}

QList<LogLevel> allLogLevels()
{
    return {LogLevel::verbose, LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error};
}

QList<LogCategory> allLogCategories()
{
    return {LogCategory::general, LogCategory::fileOperations, LogCategory::git, LogCategory::api, LogCategory::ui,
            LogCategory::network, LogCategory::cache, LogCategory::keychain, LogCategory::performance};
}

QString LogEntry::formattedMessage() const
{
    const QString fileName = file.section(QLatin1Char('/'), -1);
    return logLevelEmoji(level) + QStringLiteral(" [") + logCategoryName(category) + QStringLiteral("] ") + message
        + QStringLiteral(" (") + fileName + QLatin1Char(':') + QString::number(line) + QLatin1Char(')');
}

struct Logger::Private {
    mutable QMutex mutex;
    QList<LogEntry> entries;
    bool debugEnabled = false;
    QString logFile;
};

Logger::Logger(const QString &, bool debugEnabled, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->debugEnabled = debugEnabled;
}

Logger::~Logger() = default;

Logger &Logger::shared()
{
    static Logger *logger = new Logger(QString(), false);
    return *logger;
}

void Logger::log(const QString &message, LogLevel level, LogCategory category, std::source_location where)
{
    log(message, level, category, QString::fromUtf8(where.file_name()), QString::fromUtf8(where.function_name()),
        where.line());
}

void Logger::log(const QString &message, LogLevel level, LogCategory category, const QString &file,
                 const QString &function, qint64 line)
{
    if (level == LogLevel::verbose && !isDebugEnabled())
        return;
    LogEntry entry{QUuid::createUuid(), QDateTime::currentDateTime(), level, category, message, file, function, line};
    QMutexLocker lock(&d->mutex);
    d->entries.append(entry);
    while (d->entries.size() > maxEntries())
        d->entries.removeFirst();
}

QList<LogEntry> Logger::entries() const
{
    QMutexLocker lock(&d->mutex);
    return d->entries;
}

void Logger::clearEntries()
{
    {
        QMutexLocker lock(&d->mutex);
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
        if (!searchText.isEmpty() && !e.message.contains(searchText, Qt::CaseInsensitive))
            continue;
        out << e;
    }
    return out;
}

bool Logger::isDebugEnabled() const
{
    QMutexLocker lock(&d->mutex);
    return d->debugEnabled;
}

void Logger::setDebugEnabled(bool enabled)
{
    {
        QMutexLocker lock(&d->mutex);
        d->debugEnabled = enabled;
    }
    Q_EMIT debugEnabledChanged(enabled);
}

QString Logger::logFileURL() const { return d->logFile; }
