/*
 * Plays the client against a channel that hands one git credential over a Unix socket, first with
 * a raw socket and then through the helper process that git would start. A question is git's
 * credential text: an operation line, then key=value lines closed by a blank line. A wrong
 * question gets a lone newline and leaves the channel open, while the first right one gets the
 * user name and password and closes it. The refusals must therefore run before the accepted
 * question. The remaining tests cover cleanup, a password with a line break and shell quoting.
 */
#include <Security/CredentialChannel.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kAnswer = "username=x-access-token\npassword=tok\n\n";

// What a peer of the socket receives for `request`; nullopt when it cannot connect.
std::optional<QByteArray> ask(const QString &socketPath, const QByteArray &request)
{
    const QByteArray path = socketPath.toUtf8();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path has to leave one byte for the closing zero, which the zeroed address supplies. With
    // Linux's 108-byte sun_path, 107 bytes pass and 108 give nullopt.
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    QByteArray reply;
    char buffer[512];
    // The reply may arrive in pieces, so reading goes on until the peer closes its end. This
    // blocks the test thread with no event loop running, so the channel has to answer without that
    // loop.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        reply.append(buffer, n);
    ::close(fd);
    return reply;
}

} // namespace

TEST(CredentialChannel, AnswersOneGetForItsOwnServerAndThenCloses)
{
    CredentialChannel channel(QUrl(QStringLiteral("http://127.0.0.1:8123")), QStringLiteral("x-access-token"),
                              QStringLiteral("tok"));
    ASSERT_TRUE(channel.isOpen()) << channel.error().toStdString();
    // Kept as a copy, because the channel's own path is empty once it has answered and the last
    // checks still need the old one.
    const QString socket = channel.socketPath();
    struct stat folder {};
    ASSERT_EQ(::stat(QFileInfo(socket).path().toUtf8().constData(), &folder), 0);
    // The mask drops the file type bits from the mode, leaving the permissions: 0700 lets only the
    // owner enter the folder that holds the socket.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // Apart from the empty one, each question departs from the accepted one in a single point, so
    // a failure shows which check let it through.
    const struct {
        const char *request;
        const char *why;
    } refused[] = {
        {"get\nprotocol=http\nhost=127.0.0.2:8123\n\n", "another host"},
        {"get\nprotocol=http\nhost=127.0.0.1:8124\n\n", "another port"},
        {"get\nprotocol=http\nhost=127.0.0.1\n\n", "the default port is not the server's"},
        {"get\nprotocol=https\nhost=127.0.0.1:8123\n\n", "another protocol"},
        {"store\nprotocol=http\nhost=127.0.0.1:8123\n\n", "not a get"},
        {"get\nhost=127.0.0.1:8123\n\n", "no protocol"},
        {"get\nprotocol=http\n\nhost=127.0.0.1:8123\n", "the host after the question ended"},
        {"", "nothing"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(ask(socket, r.request), QByteArray("\n"));
        EXPECT_FALSE(channel.answered());
    }

    // The extra path line does not spoil the match: protocol, host and port decide.
    EXPECT_EQ(ask(socket, "get\nprotocol=http\nhost=127.0.0.1:8123\npath=o/r.git\n\n"), kAnswer);
    EXPECT_TRUE(channel.answered());
    // A second ask finds nobody: the socket and its folder are gone.
    EXPECT_EQ(ask(socket, "get\nprotocol=http\nhost=127.0.0.1:8123\n\n"), std::nullopt);
    EXPECT_TRUE(channel.socketPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(socket).path()));
}

TEST(CredentialChannel, DefaultPortsAndHostCaseMatchAsGitSpellsThem)
{
    // A new channel is needed for each spelling, since one answer closes it. The URL names no
    // port, so https implies 443 and "github.com:443" is the same server.
    for (const char *host : {"GitHub.com", "github.com:443"}) {
        SCOPED_TRACE(host);
        CredentialChannel channel(QUrl(QStringLiteral("https://github.com")), QStringLiteral("u"), QStringLiteral("tok"));
        ASSERT_TRUE(channel.isOpen());
        EXPECT_EQ(ask(channel.socketPath(), "get\nprotocol=https\nhost=" + QByteArray(host) + "\n\n"),
                  QByteArray("username=u\npassword=tok\n\n"));
    }
}

TEST(CredentialChannel, ClosingBeforeAnyAskRemovesTheSocketAndALineBreakIsRefused)
{
    QString socket;
    {
        CredentialChannel channel(QUrl(QStringLiteral("https://github.com")), QStringLiteral("u"), QStringLiteral("tok"));
        socket = channel.socketPath();
        ASSERT_TRUE(QFileInfo::exists(socket));
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(socket).path()));

    // The line break would end the password line of the reply and turn the rest into a protocol
    // line of its own, so the channel does not open.
    CredentialChannel broken(QUrl(QStringLiteral("https://github.com")), QStringLiteral("u"),
                             QStringLiteral("tok\nprotocol=http"));
    EXPECT_FALSE(broken.isOpen());
    EXPECT_TRUE(broken.socketPath().isEmpty());
}

// The helper's side, run as git runs it: this test program handles the helper flag in main().
TEST(CredentialChannel, TheHelperRelaysGitsQuestionOnlyForGet)
{
    CredentialChannel channel(QUrl(QStringLiteral("http://127.0.0.1:8123")), QStringLiteral("x-access-token"),
                              QStringLiteral("tok"));
    const auto runHelper = [&](const char *operation) {
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(channel.environment());
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(CredentialChannel::kHelperFlag), QString::fromLatin1(operation)});
        EXPECT_TRUE(helper.waitForStarted(30000));
        helper.write("protocol=http\nhost=127.0.0.1:8123\n\n");
        helper.closeWriteChannel();
        EXPECT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitCode(), 0);
        return helper.readAllStandardOutput();
    };
    // "store" would hand the answer to nobody, and must not use up the one answer.
    EXPECT_EQ(runHelper("store"), QByteArray());
    EXPECT_FALSE(channel.answered());
    EXPECT_EQ(runHelper("get"), kAnswer);
    EXPECT_TRUE(channel.answered());
    // With the answer used up, the helper still exits with 0 and just prints nothing.
    EXPECT_EQ(runHelper("get"), QByteArray());
}

TEST(CredentialChannel, TheHelperCommandQuotesEveryWordForTheShell)
{
    for (const char *word : {"/opt/Zelto Works/bin/zeltoworks", "/tmp/it's", "/a/$(touch x)/`b`", "/a;b|c&d", "\\n*"}) {
        SCOPED_TRACE(word);
        QProcess shell;
        // The shell must pass the word on as one unchanged argument. An unquoted space would split
        // it in two, and printf would print both halves without the space.
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ")
                                                    + CredentialChannel::shellQuoted(QString::fromUtf8(word))});
        ASSERT_TRUE(shell.waitForFinished(30000));
        EXPECT_EQ(shell.readAllStandardOutput(), QByteArray(word));
    }
    CredentialChannel channel(QUrl(QStringLiteral("https://github.com")), QStringLiteral("u"), QStringLiteral("tok"));
    // The socket's path stands in git's environment, never on a command line any user can read.
    EXPECT_EQ(channel.helperCommand(QStringLiteral("/x/it's")), QStringLiteral("!'/x/it'\\''s' --zw-credential-helper"));
    EXPECT_EQ(channel.environment().value(QString::fromLatin1(CredentialChannel::kSocketVariable)),
              channel.socketPath());
}
