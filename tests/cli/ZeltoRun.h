#pragma once

#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

/// Runs the built `zelto` as a program, with an environment that reaches `server` (when given)
/// and can never reach the real user's keyring or home.
struct ZeltoRun {
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = -1;

    /// The environment every run starts from: no API key, no session bus, a temporary home,
    /// the fake server as the API.
    static QProcessEnvironment environment(const QString &home, const FakeHttpServer *server);

    /// Runs with pipes for all three streams; `input` is written to standard input, which is
    /// then closed.
    static ZeltoRun run(const QStringList &args, const QProcessEnvironment &env, const QByteArray &input = {});

    /// Runs on a pseudo-terminal (standard input, output and error). Each step waits until the
    /// output so far contains `waitFor`, then types `send`. Output is as the terminal shows it.
    struct Step {
        QByteArray waitFor;
        QByteArray send;
    };
    static ZeltoRun runOnTerminal(const QStringList &args, const QProcessEnvironment &env,
                                  const QList<Step> &steps = {});

    static QString program();
};
