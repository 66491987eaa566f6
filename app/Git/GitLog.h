#pragma once

#include <QString>

#include <functional>
#include <source_location>

/// Where the Git layer's notes go. The application hands in a sink that writes to its log;
/// without one (tests, tools) the notes are dropped. Copies share the sink.
class GitLog {
public:
    enum class Level { debug, info, warning, error };
    using Sink = std::function<void(Level level, const QString &message, const std::source_location &where)>;

    GitLog() = default;
    explicit GitLog(Sink sink) : m_sink(std::move(sink)) {}

    void debug(const QString &message, std::source_location where = std::source_location::current()) const
    {
        write(Level::debug, message, where);
    }
    void info(const QString &message, std::source_location where = std::source_location::current()) const
    {
        write(Level::info, message, where);
    }
    void warning(const QString &message, std::source_location where = std::source_location::current()) const
    {
        write(Level::warning, message, where);
    }
    void error(const QString &message, std::source_location where = std::source_location::current()) const
    {
        write(Level::error, message, where);
    }

private:
    void write(Level level, const QString &message, const std::source_location &where) const
    {
        if (m_sink)
            m_sink(level, message, where);
    }

    Sink m_sink;
};
