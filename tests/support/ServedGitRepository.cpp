/*
 * Makes a bare clone of a one-commit repository and serves its files through a handler on the fake
 * server. The first request triggers a scan of the running processes' command lines; every request
 * the handler gets is then recorded, checked for authorization and answered with 401, 404 or a
 * file's bytes. The handler holds the mutex while it fills the recorded fields, so a test reading
 * them while requests may still arrive must lock it too.
 */
#include "ServedGitRepository.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QStringList commandLinesContaining(const QByteArray &needle)
{
    QStringList found;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile file(it.next() + QStringLiteral("/cmdline"));
        // Folders in /proc that are not processes have no cmdline, and a process may exit after
        // being listed; both are skipped here.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray line = file.readAll();
        // Arguments are separated by NUL bytes, so a needle is found only within a single
        // argument. The spaces are put in after the match, for readable failure messages.
        if (line.contains(needle))
            found.append(QString::fromUtf8(line.replace('\0', ' ')));
    }
    return found;
}

} // namespace

QByteArray ServedGitRepository::basic(const QString &user, const QString &secret)
{
    // User "a" and secret "b" give "Basic YTpi", the Base64 form of "a:b". The receiver splits at
    // the first colon, so the user name must not contain one.
    return "Basic " + (user + QLatin1Char(':') + secret).toUtf8().toBase64();
}

ServedGitRepository::ServedGitRepository(QByteArray expectedAuthorization, QByteArray secret)
{
    source.write(QStringLiteral("README.md"), "hello\n");
    source.commitAll(QStringLiteral("first"));
    bare = folder.filePath(QStringLiteral("remote.git"));
    source.git({QStringLiteral("clone"), QStringLiteral("--bare"), QStringLiteral("--"), source.path(), bare});
    GitRunner::Options options;
    options.userAction = true;
    // Writes the info files that list refs and packs; a client of the plain-file protocol cannot
    // list the server's directories and depends on them.
    const GitResult info = source.runner().run(bare, {QStringLiteral("update-server-info")}, options);
    if (!info.ok())
        GitRepoFixture::fail(QStringLiteral("update-server-info failed: ") + QString::fromUtf8(info.err));
    // The handler captures this, so the object must stay at its address while the server can still
    // call it.
    server.setHandler([this, expectedAuthorization, secret](const FakeHttpServer::Request &request) {
        QMutexLocker lock(&mutex);
        // Scanned before the reply, while the client waiting for it is still running and visible
        // in /proc.
        if (!lookedAtCommandLines) {
            lookedAtCommandLines = true;
            if (!secret.isEmpty())
                linesWithToken = commandLinesContaining(secret);
            linesWithClone = commandLinesContaining("--progress");
            linesWithChannel = commandLinesContaining("zeltoworks-credential-");
        }
        const QByteArray sent = request.headers.value("authorization");
        // Appended before the check, so refused attempts are listed as well.
        authorizations.append(sent);
        FakeHttpServer::Reply reply;
        if (!expectedAuthorization.isEmpty() && sent != expectedAuthorization) {
            reply.status = 401;
            reply.headers = {{"WWW-Authenticate", "Basic realm=\"git\""}};
            reply.chunks = {"denied"};
            return reply;
        }
        const QByteArray prefix = "/owner/remote.git/";
        const qsizetype query = request.path.indexOf('?');
        const QByteArray path = query < 0 ? request.path : request.path.left(query);
        // A request for /owner/remote.git/info/refs?service=x loses its query and prefix and maps
        // to info/refs under bare. Constructing the QFile touches nothing; the open comes last in
        // the condition below, after the prefix and ".." tests.
        QFile file(bare + QLatin1Char('/') + QString::fromUtf8(path.mid(prefix.size())));
        if (!path.startsWith(prefix) || path.contains("..") || !file.open(QIODevice::ReadOnly)) {
            reply.status = 404;
            reply.chunks = {"missing"};
            return reply;
        }
        reply.headers = {{"Content-Type", "application/octet-stream"}};
        reply.chunks = {file.readAll()};
        return reply;
    });
}
