#pragma once

#include <QString>

/// The desktop's system log. The process-wide one is syslog(3) with the identifier
/// "zeltoworks", which the journal picks up; tests record into their own.
class SystemLog {
public:
    /// Severity as the system log files it: debug, info, default (notice) or error.
    enum class Type { Debug, Info, Default, Error };

    virtual ~SystemLog() = default;

    /// Sends one message. Never blocks for long and never fails towards the caller; callable from any thread.
    virtual void write(Type type, const QString &message) = 0;

    /// syslog(3), identifier "zeltoworks", facility user.
    static SystemLog &system();
};
