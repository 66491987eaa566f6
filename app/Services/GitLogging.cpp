/*
 * Forwards each Git log note to the application's logger, translating its level and keeping the
 * source location of the caller.
 */
#include "GitLogging.h"

#include "Logger.h"

namespace {

LogLevel levelOf(GitLog::Level level)
{
    switch (level) {
    case GitLog::Level::debug: return LogLevel::debug;
    case GitLog::Level::info: return LogLevel::info;
    case GitLog::Level::warning: return LogLevel::warning;
    case GitLog::Level::error: return LogLevel::error;
    }
    // Reached only by a value outside the four enumerators.
    return LogLevel::info;
}

} // namespace

GitLog gitLogTo(Logger &logger)
{
    return GitLog([&logger](GitLog::Level level, const QString &message, const std::source_location &where) {
        logger.log(message, levelOf(level), LogCategory::git, where);
    });
}
