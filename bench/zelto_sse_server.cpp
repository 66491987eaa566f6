// A local Messages API stand-in for timing `zelto` against curl: every POST is answered with
// the same server-sent-event stream (by default 1 MiB of reply text in 4 KiB events), written
// as fast as the socket takes it, then the connection closes.
//
//   zelto_sse_server [--total BYTES] [--event BYTES]   prints "PORT <n>" once listening
#include <QCoreApplication>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace {

// The total counts reply text alone; the event framing comes on top. The last event takes what is
// left: a total of 10000 with events of 4096 gives 4096, 4096 and 1808.
QByteArray buildStream(qsizetype total, qsizetype eventSize)
{
    QByteArray body = "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{}}\n\n";
    qsizetype written = 0;
    int n = 0;
    while (written < total) {
        const qsizetype size = std::min(eventSize, total - written);
        QByteArray text(size, 'x');
        // The alphabet shifts by one letter per event, so event 0 starts at 'a' and event 1 at
        // 'b'. Letters and spaces need no JSON escaping, so the text can be pasted into the data
        // line as it is.
        for (qsizetype i = 0; i < size; ++i)
            text[i] = char('a' + (i + n) % 26);
        // The space replaces the last letter, so the event keeps its size; a one-byte event keeps
        // its letter.
        if (size > 1)
            text[size - 1] = ' ';
        body += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
                "\"delta\":{\"type\":\"text_delta\",\"text\":\"" + text + "\"}}\n\n";
        written += size;
        ++n;
    }
    body += "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    return body;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qsizetype total = 1024 * 1024, eventSize = 4096;
    const QStringList args = app.arguments();
    // Stopping one short of the end means a value always follows; an option given last without one
    // is ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--total"))
            total = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--event"))
            eventSize = args[i + 1].toLongLong();
    }
    // Built once before listening, so no request waits for it. There is no content-length: the
    // close marks the end of the body.
    const QByteArray response = "HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: no-cache\r\n"
                                "connection: close\r\n\r\n" + buildStream(total, eventSize);

    QTcpServer server;
    // Port 0 lets the system pick a free port, which is why it is printed below.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QHash<QTcpSocket *, QByteArray> pending;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // A request may arrive in pieces, so its bytes gather per socket until headers and
            // body are complete.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                QByteArray &buffer = pending[socket];
                buffer += socket->readAll();
                const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
                if (headerEnd < 0)
                    return;
                qsizetype length = 0;
                for (const QByteArray &line : buffer.left(headerEnd).split('\n')) {
                    // 15 is the length of "content-length:"; trimming also drops the '\r' that
                    // splitting on '\n' leaves.
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                // The 4 is the blank line: headers ending at 120 with a length of 50 need 174
                // bytes.
                if (buffer.size() < headerEnd + 4 + length)
                    return;
                pending.remove(socket);
                socket->write(response);
                socket->disconnectFromHost(); // closes once everything is written
            });
        }
    });
    std::printf("PORT %d\n", server.serverPort());
    // Piped output is buffered, so without this a script waiting for the port would not see it.
    std::fflush(stdout);
    return app.exec();
}
