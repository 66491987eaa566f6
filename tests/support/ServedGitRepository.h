#pragma once

#include "FakeHttpServer.h"
#include "GitRepoFixture.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>

/// A bare repository with one commit ("README.md"), served at <server>/owner/remote.git over
/// git's plain-file HTTP protocol by a fake server that answers 401 unless a request carries
/// `expectedAuthorization` (empty: any request is served). While the first request is in
/// flight it records every command line on the machine that contains `secret`, so a test can
/// prove a credential, or where the channel that hands it over listens, never reached an argument
/// list. Replies enqueued on `server` are served before any file (an API reply, say).
class ServedGitRepository {
public:
    ServedGitRepository(QByteArray expectedAuthorization, QByteArray secret);

    QString url() const { return server.url() + QStringLiteral("/owner/remote.git"); }
    static QByteArray basic(const QString &user, const QString &secret);

    GitRepoFixture source;
    QTemporaryDir folder;
    QString bare;
    FakeHttpServer server;
    QMutex mutex;
    bool lookedAtCommandLines = false;
    QStringList linesWithToken;   ///< command lines that held the secret
    QStringList linesWithClone;   ///< command lines of git clones (shows the scan saw them)
    QStringList linesWithChannel; ///< command lines naming a credential channel's socket folder
    QList<QByteArray> authorizations;
};
