#pragma once

#include "Git/GitRunner.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// A runner that starts no git. Everything up to the child is the real runner's (the
/// configuration it reads and what it makes of it, the question, the environment and the
/// overrides it decides); each child it would start is noted as git would get it and answered
/// from a script instead: the runner's own configuration reads with the listing the test gave,
/// every other run by the test's answer (by default, a git that succeeded saying nothing).
/// What a policy test checks without a repository git must agree with: which run may reach a
/// transport, which keys a question names, which values a run is given. Safe across threads.
class FakeGitRunner : public GitRunner {
public:
    /// One child as git would have got it.
    struct Run {
        QString workingDirectory;
        QStringList args;
        QProcessEnvironment env; ///< whole: the inherited part, the run's own and the overrides
        bool userAction = false;
        bool configurationRead = false;

        /// GIT_CONFIG_KEY_n / GIT_CONFIG_VALUE_n, in the order git applies them.
        QList<GitConfigOverride> overrides() const;
        /// The value git ends up with for `key` from the overrides (the last one given, compared
        /// without case as git compares section and variable names); nullopt when none sets it.
        std::optional<QString> overrideOf(const QString &key) const;
        /// GIT_ALLOW_PROTOCOL: empty, git reaches no transport.
        QString allowedTransports() const { return env.value(QStringLiteral("GIT_ALLOW_PROTOCOL")); }
        QString commandLine() const { return gitCommandLine(args); }
    };
    /// nullopt: the default answer.
    using Answer = std::function<std::optional<GitResult>(const Run &)>;

    FakeGitRunner();

    /// What `git config --list -z --show-origin --show-scope --includes` answers in the working
    /// tree from now on: these entries (entry()), in order.
    void setConfiguration(const QList<QByteArray> &entries);
    /// One entry of such a listing: `scope` ("local", "global", …) set in `file`.
    static QByteArray entry(const QByteArray &scope, const QString &file, const QByteArray &key,
                            const QByteArray &value);
    /// How the caller's runs are answered from now on.
    void setAnswer(Answer answer);

    /// Every child so far, in order, the configuration reads included.
    QList<Run> runs() const;
    /// The callers' runs only (no configuration read), in order.
    QList<Run> commands() const;
    void clear();

    /// A git that ran and ended with `exitCode`, saying `out`.
    static GitResult result(int exitCode, const QByteArray &out = {}, const QByteArray &err = {});

protected:
    GitResult startChild(const Child &child) const override;

private:
    mutable QMutex m_mutex;
    QByteArray m_configuration;
    Answer m_answer;
    mutable QList<Run> m_runs;
};
