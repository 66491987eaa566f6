/*
 * Replaces the step that would start a git process: startChild() turns each child into a Run,
 * notes it under the mutex and returns a made-up result. Configuration reads get the listing
 * stored by setConfiguration(), and other runs get the stored answer or a plain success. The same
 * mutex guards the notes, the listing and the answer, so runs may come from several threads.
 */
#include "FakeGitRunner.h"

#include <QMutexLocker>

QList<GitConfigOverride> FakeGitRunner::Run::overrides() const
{
    QList<GitConfigOverride> given;
    const int count = env.value(QStringLiteral("GIT_CONFIG_COUNT")).toInt();
    for (int i = 0; i < count; ++i)
        given.append({env.value(QStringLiteral("GIT_CONFIG_KEY_%1").arg(i)),
                      env.value(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(i))});
    return given;
}

std::optional<QString> FakeGitRunner::Run::overrideOf(const QString &key) const
{
    // No early return, because a later override replaces an earlier one: with the same key given
    // as "a" and then "b", the result is "b".
    std::optional<QString> value;
    for (const GitConfigOverride &given : overrides()) {
        if (given.key.compare(key, Qt::CaseInsensitive) == 0)
            value = given.value;
    }
    return value;
}

FakeGitRunner::FakeGitRunner() : GitRunner(QStringLiteral("/nonexistent/fake-git")) {}

void FakeGitRunner::setConfiguration(const QList<QByteArray> &entries)
{
    QMutexLocker lock(&m_mutex);
    m_configuration = entries.join(QByteArray());
}

QByteArray FakeGitRunner::entry(const QByteArray &scope, const QString &file, const QByteArray &key,
                                const QByteArray &value)
{
    // Scope, origin and key with value each end in a NUL, with a newline between key and value, so
    // setConfiguration() can join entries without a separator.
    return scope + '\0' + "file:" + file.toUtf8() + '\0' + key + '\n' + value + '\0';
}

void FakeGitRunner::setAnswer(Answer answer)
{
    QMutexLocker lock(&m_mutex);
    m_answer = std::move(answer);
}

QList<FakeGitRunner::Run> FakeGitRunner::runs() const
{
    QMutexLocker lock(&m_mutex);
    return m_runs;
}

QList<FakeGitRunner::Run> FakeGitRunner::commands() const
{
    QList<Run> own;
    for (const Run &run : runs()) {
        if (!run.configurationRead)
            own.append(run);
    }
    return own;
}

void FakeGitRunner::clear()
{
    QMutexLocker lock(&m_mutex);
    m_runs.clear();
}

GitResult FakeGitRunner::result(int exitCode, const QByteArray &out, const QByteArray &err)
{
    GitResult result;
    result.started = true;
    result.exitCode = exitCode;
    result.out = out;
    result.err = err;
    return result;
}

GitResult FakeGitRunner::startChild(const Child &child) const
{
    const Run run{child.workingDirectory, child.args, child.env, child.options.userAction, child.configurationRead};
    Answer answer;
    QByteArray configuration;
    {
        // Held only to note the run and copy the script. The answer is called after the unlock, so
        // it may call runs() or setAnswer(), which take this non-recursive mutex.
        QMutexLocker lock(&m_mutex);
        m_runs.append(run);
        answer = m_answer;
        configuration = m_configuration;
    }
    // A submodule's own listing (--git-dir=…) is empty: the test's configuration is the tree's.
    if (run.configurationRead)
        return result(0, run.args.value(0).startsWith(QLatin1String("--git-dir=")) ? QByteArray() : configuration);
    // An answer that returns nullopt falls through to the default success, so a test need only
    // script the runs it cares about.
    if (answer) {
        if (std::optional<GitResult> given = answer(run))
            return *given;
    }
    return result(0);
}
