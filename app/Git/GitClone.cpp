#include "GitClone.h"

#include <GitHub/GitHubEndpoints.h>
#include <Platform/LoopbackHost.h>
#include <Security/CredentialChannel.h>
#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

bool GitClone::mayCarryCredentials(const QString &url, const QUrl &root)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !root.isValid() || root.host().isEmpty())
        return false;
    // A URL that already names a user would decide on its own what to send.
    if (!parsed.userInfo().isEmpty())
        return false;
    return GitHubEndpoints::sameServer(parsed, root);
}

QStringList GitClone::credentialArguments(const QUrl &root, const QString &helperCommand)
{
    QString scope = root.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!scope.endsWith(QLatin1Char('/')))
        scope += QLatin1Char('/');
    // Scoped to the server, so a redirect or a submodule elsewhere never asks our helper.
    return {QStringLiteral("-c"), QStringLiteral("credential.helper="), QStringLiteral("-c"),
            QStringLiteral("credential.%1.helper=%2").arg(scope, helperCommand)};
}

QString GitClone::helperProgram()
{
    return QCoreApplication::applicationFilePath();
}

QStringList GitClone::extraTransports(const QString &url)
{
    // Git's own reading: a URL has "://"; "host:path" before any slash is ssh; the rest is a path.
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    if (scheme < 0) {
        const qsizetype colon = url.indexOf(QLatin1Char(':'));
        const qsizetype slash = url.indexOf(QLatin1Char('/'));
        const bool scpLike = colon > 0 && (slash < 0 || colon < slash);
        return scpLike ? QStringList() : QStringList{QStringLiteral("file")};
    }
    const QString name = url.left(scheme).toLower();
    if (name == QLatin1String("file"))
        return {QStringLiteral("file")};
    if (name == QLatin1String("http") && isLoopbackHost(QUrl(url).host()))
        return {QStringLiteral("http")};
    return {};
}

QStringList GitClone::arguments(const QString &url, const QString &destination)
{
    // "--" keeps a URL or folder that starts with "-" from being read as an option.
    return {QStringLiteral("clone"), QStringLiteral("--progress"), QStringLiteral("--"), url, destination};
}

QString GitClone::repositoryName(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid())
        return QStringLiteral("repository");
    QString last = parsed.path().section(QLatin1Char('/'), -1);
    if (last.endsWith(QStringLiteral(".git")))
        last.chop(4);
    // "." or ".." would put the clone beside or above the chosen folder.
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral(".."))
        return QStringLiteral("repository");
    return last;
}

QString GitClone::progressText(const QByteArray &piece)
{
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    const QStringList lines = QString::fromUtf8(piece).split(breaks, Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->contains(QStringLiteral("Receiving objects:")) || it->contains(QStringLiteral("Resolving deltas:")))
            return it->trimmed();
    }
    return {};
}

QString GitClone::errorText(const QByteArray &standardError)
{
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    QStringList kept;
    for (const QString &line : QString::fromUtf8(standardError).split(breaks, Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("fatal:")) || trimmed.startsWith(QStringLiteral("error:"))
            || trimmed.startsWith(QStringLiteral("warning:")))
            kept.append(trimmed);
    }
    if (kept.isEmpty())
        return QString::fromUtf8(standardError).trimmed();
    kept.removeDuplicates();
    return kept.join(QLatin1Char('\n'));
}

GitClone::Outcome GitClone::run(const GitRunner &runner, const QString &url, const QString &destination,
                                const std::optional<Credentials> &credentials, const QUrl &root,
                                std::stop_token stop, std::function<void(const QString &)> onProgress)
{
    Outcome outcome;
    const QString parent = QFileInfo(destination).absolutePath();
    if (!QFileInfo(parent).isDir()) {
        outcome.errorMessage = QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(parent));
        return outcome;
    }
    GitRunner::Options options;
    // The user asked for this clone. The new repository has no configuration of its own yet, and
    // git clone reads none of a repository the parent folder may lie in.
    options.userAction = true;
    options.noRepository = true;
    options.extraTransports = extraTransports(url);
    // Open for as long as this clone runs, and closed as soon as it answered git once.
    std::unique_ptr<CredentialChannel> channel;
    QStringList args = arguments(url, QFileInfo(destination).absoluteFilePath());
    if (credentials && mayCarryCredentials(url, root)) {
        const QString user = credentials->username.isEmpty() ? QStringLiteral("x-access-token") : credentials->username;
        channel = std::make_unique<CredentialChannel>(root, user, credentials->secret);
        if (!channel->isOpen()) {
            outcome.errorMessage = QStringLiteral("The credentials could not be handed to git: %1.").arg(channel->error());
            return outcome;
        }
        args = credentialArguments(root, channel->helperCommand(helperProgram())) + args;
        // Where the socket lies goes to git's own environment, not its command line.
        options.extraEnv = channel->environment();
    }
    options.stop = std::move(stop);
    if (onProgress) {
        options.onStandardError = [onProgress = std::move(onProgress)](const QByteArray &piece) {
            const QString text = progressText(piece);
            if (!text.isEmpty())
                onProgress(text);
        };
    }
    const GitResult result = runner.run(parent, args, options);
    if (result.stopped) {
        outcome.cancelled = true;
        outcome.errorMessage = QStringLiteral("The clone was cancelled.");
        return outcome;
    }
    if (!result.started) {
        outcome.errorMessage = GitRunner::failureMessage(QStringLiteral("git clone"), parent, result);
        return outcome;
    }
    if (result.exitCode != 0) {
        const QString text = errorText(result.err);
        outcome.errorMessage = text.isEmpty() ? QStringLiteral("git clone failed with exit code %1.").arg(result.exitCode)
                                              : text;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}
