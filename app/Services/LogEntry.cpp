/*
 * Gives log levels and categories their display text and lays out one entry as readable text. The
 * switches and the two lists are written out by hand, so a new enumerator needs a place in both
 * its switches and its list.
 */
#include "LogEntry.h"

QString logLevelEmoji(LogLevel level)
{
    switch (level) {
    case LogLevel::verbose: return QStringLiteral("\U0001F50D");
    case LogLevel::debug: return QStringLiteral("\U0001F41B");
    // U+FE0F asks for the emoji form of a character that may otherwise be drawn as plain text.
    case LogLevel::info: return QStringLiteral("\u2139\uFE0F");
    case LogLevel::warning: return QStringLiteral("\u26A0\uFE0F");
    case LogLevel::error: return QStringLiteral("\u274C");
    }
    // Reached only by a value outside the enumeration, such as a cast from 7.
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
    // Rising severity, the same order as the numeric values 0 to 4.
    return {LogLevel::verbose, LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error};
}

QList<LogCategory> allLogCategories()
{
    return {LogCategory::general, LogCategory::fileOperations, LogCategory::git, LogCategory::api, LogCategory::ui,
            LogCategory::network, LogCategory::cache, LogCategory::keychain, LogCategory::performance};
}

QString LogEntry::formattedMessage() const
{
    // Section -1 is the text after the last slash; a path without one is kept whole.
    const QString fileName = file.section(QLatin1Char('/'), -1);
    return logLevelEmoji(level) + QStringLiteral(" [") + logCategoryName(category) + QStringLiteral("] ") + message
        + QStringLiteral(" (") + fileName + QLatin1Char(':') + QString::number(line) + QLatin1Char(')');
}
