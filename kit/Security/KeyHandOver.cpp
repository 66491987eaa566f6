/*
 * Carries a key between two processes as the password of a git credential exchange: offer() and
 * receive() both use keyServer(), so the question matches what the channel answers for.
 */
#include "KeyHandOver.h"

#include <QFile>
#include <QUrl>

namespace {

// The channel answers one question, git's form of it: this made-up server names the key.
QUrl keyServer()
{
    return QUrl(QStringLiteral("zeltoworks-key://anthropic"));
}

} // namespace

std::unique_ptr<CredentialChannel> KeyHandOver::offer(const SendableKey &key)
{
    return std::make_unique<CredentialChannel>(keyServer(), QStringLiteral("zelto"), key.text());
}

QString KeyHandOver::prefixed(const CredentialChannel &channel, const QString &line)
{
    // Call this while the channel still listens: once it has answered, socketPath() is empty and
    // the variable would be set to ''.
    return QLatin1String(kVariable) + QLatin1Char('=') + CredentialChannel::shellQuoted(channel.socketPath())
        + QLatin1Char(' ') + line;
}

std::optional<SendableKey> KeyHandOver::receive(const QString &socketPath)
{
    if (socketPath.isEmpty())
        return std::nullopt;
    const QUrl server = keyServer();
    QByteArray answer = CredentialChannel::ask(
        QFile::encodeName(socketPath),
        "get\nprotocol=" + server.scheme().toUtf8() + "\nhost=" + server.host().toUtf8() + "\n\n");
    // Stays nullopt when no password line comes back, as with an empty answer.
    std::optional<SendableKey> key;
    for (const QByteArray &line : answer.split('\n')) {
        if (line.startsWith("password="))
            key = SendableKey::from(QString::fromUtf8(line.mid(9)));
    }
    answer.fill('\0');
    return key;
}
