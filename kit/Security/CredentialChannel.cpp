#include "CredentialChannel.h"

#include <Platform/MonotonicClock.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace {

// Git's question and our answer are a few short lines; anything longer is not git.
constexpr qsizetype kMaxMessageBytes = 16 * 1024;
// Git writes its question at once and waits for the answer: a peer that stalls longer is not git.
constexpr int kPeerDeadlineMs = 10 * 1000;

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads from `fd` until end of file, `cap` bytes, or the deadline; also stops when `wake` becomes
// readable (the channel is closing). False on a deadline, an error, too many bytes, or a wake.
bool readAll(int fd, int wake, QByteArray &into, qint64 deadlineMs)
{
    char buffer[4096];
    for (;;) {
        const qint64 left = deadlineMs - monotonicMs();
        if (left <= 0)
            return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, wake >= 0 ? 2 : 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (wake >= 0 && fds[1].revents != 0))
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (into.size() + n > kMaxMessageBytes)
            return false;
        into.append(buffer, n);
    }
}

// `socket`: send without SIGPIPE, so a peer that left ends the write, not the program.
bool writeAll(int fd, const QByteArray &bytes, qint64 deadlineMs, bool socket = true)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const qint64 left = deadlineMs - monotonicMs();
        if (left <= 0)
            return false;
        pollfd out{fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const char *from = bytes.constData() + sent;
        const size_t count = size_t(bytes.size() - sent);
        const ssize_t n = socket ? ::send(fd, from, count, MSG_NOSIGNAL) : ::write(fd, from, count);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

int defaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

// Git's "host" field: the address's host, with ":port" when the address named one.
bool sameHost(const QByteArray &field, const QUrl &server)
{
    QByteArray host = field;
    QByteArray port;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0)
            return false;
        const QByteArray rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        port = rest.mid(1);
        host = host.mid(1, close - 1);
    } else if (const qsizetype colon = host.lastIndexOf(':'); colon >= 0) {
        port = host.mid(colon + 1);
        host = host.left(colon);
    }
    const QString scheme = server.scheme().toLower();
    int number = defaultPort(scheme);
    if (!port.isEmpty()) {
        bool ok = false;
        number = port.toInt(&ok);
        if (!ok)
            return false;
    }
    return QString::fromUtf8(host).toLower() == server.host().toLower() && number == server.port(defaultPort(scheme));
}

// The operation on the first line, then git's "key=value" lines up to an empty one.
bool asksFor(const QByteArray &request, const QUrl &server)
{
    const QList<QByteArray> lines = request.split('\n');
    if (lines.isEmpty() || lines.first() != "get")
        return false;
    QByteArray protocol;
    QByteArray host;
    for (qsizetype i = 1; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.startsWith("protocol="))
            protocol = line.mid(9);
        else if (line.startsWith("host="))
            host = line.mid(5);
    }
    return !protocol.isEmpty() && QString::fromUtf8(protocol).toLower() == server.scheme().toLower()
        && sameHost(host, server);
}

bool fromThisUser(int fd)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

} // namespace

struct CredentialChannel::State {
    QUrl server;
    QByteArray answer;
    QString folder;
    QString socketPath;
    QString error;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::atomic<bool> answered{false};
    std::atomic<bool> listening{false};
    bool removed = false; ///< the socket and its folder are gone (the serving thread's, once it runs)
    std::thread thread;

    bool open();
    void serve();
    void removeSocket();
};

bool CredentialChannel::State::open()
{
    // The user's runtime folder is private and in memory; the temporary folder is the fallback.
    QStringList bases;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty() && QFileInfo(runtime).isDir())
        bases << runtime;
    bases << QDir::tempPath() << QStringLiteral("/tmp");
    for (const QString &base : std::as_const(bases)) {
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/zeltoworks-credential-XXXXXX"));
        // The socket's path must fit sockaddr_un.
        if (pattern.size() + 3 >= qsizetype(sizeof(sockaddr_un::sun_path)))
            continue;
        // mkdtemp makes the folder 0700: no other user can reach the socket inside.
        if (::mkdtemp(pattern.data()) == nullptr)
            continue;
        folder = QFile::decodeName(pattern);
        break;
    }
    if (folder.isEmpty()) {
        error = QStringLiteral("no private folder for the credential socket could be made: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    socketPath = folder + QStringLiteral("/socket");
    const QByteArray encoded = QFile::encodeName(socketPath);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listenFd, 4) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        error = QStringLiteral("the credential socket could not be opened: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        removeSocket();
        return false;
    }
    listening = true;
    thread = std::thread([this] { serve(); });
    return true;
}

void CredentialChannel::State::serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents != 0)
            break;
        int peer = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0)
            continue;
        const qint64 deadline = monotonicMs() + kPeerDeadlineMs;
        QByteArray request;
        const bool give = fromThisUser(peer) && readAll(peer, wake[0], request, deadline) && asksFor(request, server);
        if (!give) {
            // An empty answer tells git this helper knows nothing; it then tries no other.
            writeAll(peer, QByteArray("\n"), deadline);
            closeFd(peer);
            continue;
        }
        // Gone before the answer leaves: whoever holds the answer finds nobody to ask again.
        removeSocket();
        answered = true;
        writeAll(peer, answer, deadline);
        closeFd(peer);
        break;
    }
    // Answered or closing: nobody reaches the channel again, and the secret leaves memory.
    answer.fill('\0');
    removeSocket();
}

void CredentialChannel::State::removeSocket()
{
    listening = false;
    closeFd(listenFd);
    // Once only: a second call must not remove a folder of the same name made since.
    if (std::exchange(removed, true))
        return;
    if (!socketPath.isEmpty())
        ::unlink(QFile::encodeName(socketPath).constData());
    if (!folder.isEmpty())
        ::rmdir(QFile::encodeName(folder).constData());
}

CredentialChannel::CredentialChannel(const QUrl &server, const QString &username, const QString &secret)
    : m_state(std::make_unique<State>())
{
    m_state->server = server;
    const QByteArray user = username.toUtf8();
    const QByteArray password = secret.toUtf8();
    // Git's protocol is lines of key=value: a line break or NUL would end a value early.
    for (const QByteArray &value : {user, password}) {
        if (value.contains('\n') || value.contains('\0')) {
            m_state->error = QStringLiteral("the credentials hold a line break, which git cannot be given");
            return;
        }
    }
    m_state->answer = "username=" + user + "\npassword=" + password + "\n\n";
    if (!m_state->open())
        m_state->answer.fill('\0');
}

CredentialChannel::~CredentialChannel()
{
    if (m_state->thread.joinable()) {
        const char stop = 1;
        // A full pipe already says the same; the result does not matter.
        [[maybe_unused]] const ssize_t written = ::write(m_state->wake[1], &stop, 1);
        m_state->thread.join();
    }
    closeFd(m_state->wake[0]);
    closeFd(m_state->wake[1]);
    m_state->answer.fill('\0');
}

bool CredentialChannel::isOpen() const { return m_state->error.isEmpty(); }

QString CredentialChannel::error() const { return m_state->error; }

QString CredentialChannel::socketPath() const { return m_state->listening ? m_state->socketPath : QString(); }

bool CredentialChannel::answered() const { return m_state->answered; }

QString CredentialChannel::shellQuoted(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString CredentialChannel::helperCommand(const QString &program) const
{
    return QLatin1Char('!') + shellQuoted(program) + QLatin1Char(' ') + QLatin1String(kHelperFlag);
}

QProcessEnvironment CredentialChannel::environment() const
{
    QProcessEnvironment env;
    env.insert(QLatin1String(kSocketVariable), m_state->socketPath);
    return env;
}

QByteArray CredentialChannel::ask(const QByteArray &socketPath, const QByteArray &question)
{
    const qint64 deadline = monotonicMs() + kPeerDeadlineMs;
    sockaddr_un address {};
    if (socketPath.isEmpty() || socketPath.size() >= qsizetype(sizeof address.sun_path))
        return {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && writeAll(fd, question, deadline) && ::shutdown(fd, SHUT_WR) == 0)
        readAll(fd, -1, answer, deadline);
    closeFd(fd);
    return answer;
}

int credentialHelperMain(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const qint64 deadline = monotonicMs() + kPeerDeadlineMs;
    // Git writes its question and closes the pipe; it is read whatever the operation, so git
    // never blocks on a helper that left early.
    QByteArray question;
    readAll(STDIN_FILENO, -1, question, deadline);
    // "store" and "erase" concern nobody here: the secret is kept by the application, not by git.
    if (std::strcmp(argv[2], "get") != 0)
        return 0;
    const char *named = std::getenv(CredentialChannel::kSocketVariable);
    if (named == nullptr || *named == '\0')
        return 0;
    QByteArray answer = CredentialChannel::ask(QByteArray(named), "get\n" + question);
    writeAll(STDOUT_FILENO, answer, deadline, false);
    answer.fill('\0');
    return 0;
}
