#include <Services/SystemLog.h>

// Replaces the syslog writer in the fuzz build: a parser that logs what it skips would
// otherwise send millions of lines to the journal in one run.
namespace {

class QuietSystemLog final : public SystemLog {
public:
    void write(Type, const QString &) override {}
};

} // namespace

SystemLog &SystemLog::system()
{
    static QuietSystemLog log;
    return log;
}
