#include "SystemLog.h"

#include <syslog.h>

namespace {

class Syslog final : public SystemLog {
public:
    Syslog() { openlog("zeltoworks", LOG_PID, LOG_USER); }

    void write(Type type, const QString &message) override
    {
        // The message goes as an argument, never as the format: it may contain '%'.
        ::syslog(priority(type), "%s", message.toUtf8().constData());
    }

private:
    static int priority(Type type)
    {
        switch (type) {
        case Type::Debug: return LOG_DEBUG;
        case Type::Info: return LOG_INFO;
        case Type::Default: return LOG_NOTICE;
        case Type::Error: return LOG_ERR;
        }
        return LOG_NOTICE;
    }
};

} // namespace

SystemLog &SystemLog::system()
{
    static Syslog log;
    return log;
}
