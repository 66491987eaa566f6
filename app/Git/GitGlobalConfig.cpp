#include "GitGlobalConfig.h"

#include "GitRunner.h"
#include "GitText.h"

#include <QDir>

namespace {

// The root folder holds no repository, so git reads only the user's and the system's files.
QString outsideAnyRepository()
{
    return QDir::rootPath();
}

GitRunner::Options options()
{
    GitRunner::Options o;
    // The user asked for it, and `git config` starts no program; no repository takes part, so
    // there is no repository configuration to switch off first.
    o.userAction = true;
    o.noRepository = true;
    o.timeoutMs = 30000;
    return o;
}

QString gitMessage(const GitResult &result)
{
    QString text = GitText::decodeOr(result.err, QString()).trimmed();
    if (text.startsWith(QLatin1String("fatal: ")) || text.startsWith(QLatin1String("error: ")))
        text = text.mid(7);
    return text.isEmpty() ? QStringLiteral("git ended with exit code %1").arg(result.exitCode) : text;
}

GitFailure notStarted(const QStringList &args, const GitResult &result)
{
    return {QStringLiteral("Failed to run Git commands: %1").arg(result.startError),
            GitRunner::failureMessage(GitRunner::commandLine(args), outsideAnyRepository(), result)};
}

} // namespace

GitGlobalConfig::GitGlobalConfig(std::shared_ptr<const GitRunner> runner, GitLog log)
    : m_runner(std::move(runner)), m_log(std::move(log))
{
}

GitOutcome<std::optional<QString>> GitGlobalConfig::value(const QString &key) const
{
    // -z: the value comes back as stored, ended by a NUL instead of a line feed it could contain.
    const QStringList args{QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("-z"),
                           QStringLiteral("--get"), QStringLiteral("--"), key};
    const GitResult result = m_runner->run(outsideAnyRepository(), args, options());
    if (!result.started) {
        GitFailure failure = notStarted(args, result);
        m_log.error(failure.detail);
        return failure;
    }
    // Exit status 1 is git's "no such key", including when the file does not exist yet.
    if (result.exitCode == 1 && result.err.isEmpty())
        return std::optional<QString>();
    if (!result.ok()) {
        GitFailure failure{QStringLiteral("Git could not read %1 from your global configuration: %2")
                               .arg(key, gitMessage(result)),
                           GitRunner::failureMessage(GitRunner::commandLine(args), outsideAnyRepository(), result)};
        m_log.error(failure.detail);
        return failure;
    }
    QByteArray bytes = result.out;
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    const std::optional<QString> text = GitText::decodeUtf8(bytes);
    if (!text)
        return GitFailure{QStringLiteral("The value of %1 in your global Git configuration is not UTF-8 text.").arg(key),
                          {}};
    return std::optional<QString>(*text);
}

GitOutcome<> GitGlobalConfig::setValue(const QString &key, const QString &value) const
{
    // "--" ends the options, so neither the key nor a value such as "-v" is read as one.
    const QStringList args{QStringLiteral("config"), QStringLiteral("--global"), QStringLiteral("--"), key, value};
    const GitResult result = m_runner->run(outsideAnyRepository(), args, options());
    if (!result.started) {
        GitFailure failure = notStarted(args, result);
        m_log.error(failure.detail);
        return failure;
    }
    if (!result.ok()) {
        // The command line holds the value the user typed, which is no secret; git's own
        // message says which file and why.
        GitFailure failure{QStringLiteral("Git could not set %1: %2").arg(key, gitMessage(result)),
                           GitRunner::failureMessage(GitRunner::commandLine(args), outsideAnyRepository(), result)};
        m_log.error(failure.detail);
        return failure;
    }
    m_log.info(QStringLiteral("Set %1 in the global Git configuration").arg(key));
    return GitOutcome<>::success();
}
