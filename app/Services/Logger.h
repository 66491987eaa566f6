#pragma once

#include "LogEntry.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QUuid>
#include <optional>
#include <memory>
#include <source_location>

class Clock;
class SystemLog;

/// The process-wide log: an in-memory list (at most 1000 entries, main thread only),
/// the system log (syslog, identifier "zeltoworks") and one file per launch.
/// log() may be called from any thread and never fails towards the caller: the file
/// line and the system-log message are written before it returns, the in-memory entry
/// is added at once on the main thread and queued to it from any other thread.
/// The launch's file is only ever appended to (a second launch within the same second
/// shares it); each line is written whole, so concurrent writers never interleave.
/// Nothing may pass a secret to it.
class Logger : public QObject {
    Q_OBJECT
public:
    /// Records one entry. Verbose entries are dropped unless debug logging is on.
    void log(const QString &message, LogLevel level = LogLevel::info,
             LogCategory category = LogCategory::general,
             std::source_location where = std::source_location::current());

    /// Same as log() with an explicit caller position.
    void log(const QString &message, LogLevel level, LogCategory category,
             const QString &file, const QString &function, qint64 line);

    QList<LogEntry> entries() const;
    void clearEntries();
    /// Entries matching the level (at least), category and case-insensitive search text, oldest first.
    QList<LogEntry> getFilteredLogs(std::optional<LogLevel> level, std::optional<LogCategory> category,
                                    const QString &searchText) const;

    bool isDebugEnabled() const;
    void setDebugEnabled(bool enabled);
    int maxEntries() const { return 1000; }
    /// This launch's log file (empty when it could not be created).
    QString logFileURL() const;

    /// Builds a logger writing its file to `logFolder`, without a system log (tests);
    /// the program's uses defaultLogFolder().
    explicit Logger(const QString &logFolder, bool debugEnabled, QObject *parent = nullptr);
    /// Builds a logger whose launch time and entry times come from `clock` and whose
    /// system-log messages go to `systemLog` (none when null). Neither is owned.
    Logger(const QString &logFolder, bool debugEnabled, Clock &clock, SystemLog *systemLog,
           QObject *parent = nullptr);

    /// The folder the program's log writes to: ~/.local/share/ZeltoWorks/Logs (under the XDG data home).
    static QString defaultLogFolder();
    /// The file line of `entry`, ending in a line feed.
    static QString fileLine(const LogEntry &entry);
    ~Logger() override;

Q_SIGNALS:
    void entriesChanged();
    void debugEnabledChanged(bool enabled);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
