#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// What one entry of the log is, apart from the Logger that keeps them: the log viewer draws
// these without reaching the logger itself.

enum class LogLevel { verbose = 0, debug = 1, info = 2, warning = 3, error = 4 };
enum class LogCategory { general, fileOperations, git, api, ui, network, cache, keychain, performance };

QString logLevelEmoji(LogLevel level);
QString logLevelName(LogLevel level);          ///< "VERBOSE", "DEBUG", ...
QString logCategoryName(LogCategory category); ///< "General", "FileOps", ...
QList<LogLevel> allLogLevels();
QList<LogCategory> allLogCategories();

struct LogEntry {
    QUuid id;
    QDateTime timestamp;
    LogLevel level = LogLevel::info;
    LogCategory category = LogCategory::general;
    QString message;
    QString file;
    QString function;
    qint64 line = 0;

    /// emoji " [" category "] " message " (" file name ":" line ")"
    QString formattedMessage() const;
};
