/*
 * Writes one POST to a plain or TLS socket and parses the reply as a small state machine, fed from
 * a single fixed buffer. Each read goes through take(), which passes bytes to the head parser
 * until the head is complete, then treats them by the framing the head chose: a known length,
 * chunks, or everything up to the close. Each ending, whether whole, failed, silent or aborted,
 * goes through finish(), which lets only the first one count. Callbacks may abort in the middle of
 * parsing, so the loops look at the state again before going on.
 */
#include "HttpStream.h"

#include "Platform/Clock.h"

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// What one read takes from the socket, and what the socket may hold beyond it: together the
// whole of the memory a response of any length needs.
constexpr qsizetype readChunkBytes = 64 * 1024;
constexpr qsizetype socketBufferBytes = 64 * 1024;
// A head or chunk-size line longer than this is not a response we can read.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// Applies to the text collected across reads while a line in chunked framing has no line feed yet.
constexpr qsizetype maxLineBytes = 4 * 1024;

bool hasLineBreak(QByteArrayView value)
{
    return value.contains('\r') || value.contains('\n');
}

// "Transfer-Encoding: gzip, chunked": the body is chunked when chunked is the last coding.
bool isChunked(const QByteArray &transferEncoding)
{
    // Splitting an empty value gives one empty item, so an absent header counts as not chunked.
    const QList<QByteArray> codings = transferEncoding.split(',');
    return !codings.isEmpty() && codings.last().trimmed().toLower() == "chunked";
}

} // namespace

QByteArray HttpStream::Head::header(QByteArrayView name) const
{
    for (const auto &[field, value] : headers) {
        if (QByteArrayView(field).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpStream::HttpStream(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock)
{
}

HttpStream::~HttpStream()
{
    // The id is 0 when no check is pending.
    if (m_timer)
        m_clock.cancel(m_timer);
}

void HttpStream::post(const QUrl &url, const Headers &headers, const QByteArray &body, int inactivityMs,
                      Callbacks callbacks)
{
    m_callbacks = std::move(callbacks);
    m_state = State::head;
    const QString scheme = url.scheme().toLower();
    // Queued so that onFinished never runs inside post(). The state is already head, so finish()
    // will act on it, and an abort() made before the queued call runs wins.
    const auto failLater = [this](Failure failure, QString error) {
        QMetaObject::invokeMethod(
            this, [this, failure, error] { finish(failure, error); }, Qt::QueuedConnection);
    };
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        failLater(Failure::transport, QStringLiteral("only http and https addresses can be used"));
        return;
    }
    for (const auto &[name, value] : headers) {
        // A line break in a value (a key pasted with its newline, say) would start a header
        // of its own choosing.
        if (hasLineBreak(name) || hasLineBreak(value)) {
            failLater(Failure::protocol,
                      QStringLiteral("the %1 header holds a line break").arg(QString::fromLatin1(name)));
            return;
        }
    }

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const QString host = url.host(QUrl::FullyEncoded);
    // QUrl gives an IPv6 host without its brackets, and the colons would then blur into the port:
    // "::1" with port 8080 becomes "[::1]:8080". The port is added only when the URL names one.
    QByteArray hostField = host.contains(u':') ? '[' + host.toLatin1() + ']' : host.toLatin1();
    if (url.port() != -1)
        hostField += ':' + QByteArray::number(url.port());

    // The length is counted in bytes of the body. Asking for the connection to close fits an
    // object that makes a single exchange.
    QByteArray request = "POST " + target + " HTTP/1.1\r\nHost: " + hostField
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    // A user name in the URL is sent as Basic credentials, decoded first because the percent signs
    // belong to the URL's spelling and not to the name or password.
    if (!url.userName().isEmpty()) {
        request += "Authorization: Basic "
            + (url.userName(QUrl::FullyDecoded) + u':' + url.password(QUrl::FullyDecoded)).toUtf8().toBase64() + "\r\n";
    }
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n" + body;

    const bool tls = scheme == QLatin1String("https");
    m_socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    // Once this buffer is full the socket stops reading, so a slow consumer holds the server back
    // instead of filling memory.
    m_socket->setReadBufferSize(socketBufferBytes);
    m_readBuffer = QByteArray(readChunkBytes, Qt::Uninitialized);
    const auto send = [this, request] { m_socket->write(request); };
    // With TLS the connected signal comes before the handshake, so the request waits for
    // encrypted.
    if (tls)
        connect(static_cast<QSslSocket *>(m_socket), &QSslSocket::encrypted, this, send);
    else
        connect(m_socket, &QTcpSocket::connected, this, send);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpStream::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpStream::closed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A remote close can be the normal end of a reply without a length, so closed() judges it
        // by the framing.
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            finish(Failure::transport, m_socket->errorString());
    });

    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(url.host(), port);
    else
        m_socket->connectToHost(url.host(), port);

    // Zero or a negative limit becomes 1 ms. The count starts here, so time spent connecting and
    // in the handshake is also silence.
    m_inactivityMs = qMax(1, inactivityMs);
    m_lastActivity = m_clock.now();
    m_timer = m_clock.schedule(m_inactivityMs, this, [this] { checkActivity(); });
}

void HttpStream::abort()
{
    // The callbacks stay: abort() is often called from inside one of them.
    finish(Failure::aborted, QStringLiteral("the request was stopped"));
}

void HttpStream::checkActivity()
{
    // This timer has fired, so finish() must not find its id and cancel it.
    m_timer = 0;
    if (m_state == State::finished)
        return;
    // The check comes when the silence would reach the deadline, counted from the last bytes,
    // so a stream ends after exactly the silence it names, not up to a check period later.
    const qint64 quiet = m_lastActivity.msecsTo(m_clock.now());
    if (quiet >= m_inactivityMs) {
        finish(Failure::timeout, QStringLiteral("no data for %1 seconds").arg(m_inactivityMs / 1000));
        return;
    }
    // Waits only for the rest of the limit. With a limit of 60000 ms and the last bytes at 20000,
    // the check at 60000 sees 40000 of quiet and comes back at 80000.
    m_timer = m_clock.schedule(int(m_inactivityMs - quiet), this, [this] { checkActivity(); });
}

void HttpStream::readAvailable()
{
    // The state is tested on each round because a callback run by take() may have aborted.
    while (m_state != State::finished) {
        const qint64 n = m_socket->read(m_readBuffer.data(), m_readBuffer.size());
        if (n <= 0)
            return;
        m_lastActivity = m_clock.now();
        take(QByteArrayView(m_readBuffer.constData(), n));
    }
}

void HttpStream::take(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && m_state != State::finished) {
        if (m_state == State::head) {
            // Bytes behind the head in the same read stay in the loop and are treated as body, or
            // as the next head after an interim answer.
            bytes = bytes.sliced(takeHead(bytes));
            continue;
        }
        switch (m_framing) {
        case Framing::close:
            deliver(bytes);
            return;
        case Framing::length: {
            // With 10 bytes remaining and 30 read, 10 are delivered and the response is finished.
            const qsizetype n = qsizetype(qMin<qint64>(m_remaining, bytes.size()));
            m_remaining -= n;
            deliver(bytes.first(n));
            if (m_remaining == 0 && m_state != State::finished)
                finish(Failure::none);
            return; // anything after the announced length is not part of this response
        }
        case Framing::chunked:
            // One read can hold several chunks, or part of one, so each call consumes one piece
            // and the loop offers it the rest.
            bytes = bytes.sliced(takeChunked(bytes));
            break;
        }
    }
}

qsizetype HttpStream::takeHead(QByteArrayView bytes)
{
    // The end of the head may straddle two reads, so the search starts a little before the
    // new bytes.
    const qsizetype before = m_pending.size();
    m_pending.append(bytes);
    // At most three of the separator's four bytes can lie in the earlier reads; had all four been
    // there, the head would have ended already.
    const qsizetype end = m_pending.indexOf("\r\n\r\n", qMax<qsizetype>(0, before - 3));
    if (end < 0) {
        if (m_pending.size() > maxHeadBytes)
            finish(Failure::protocol, QStringLiteral("the response head is longer than %1 bytes").arg(maxHeadBytes));
        return bytes.size();
    }
    // Counts only bytes of this read. If 100 were pending and the separator starts at 97, then 97
    // + 4 - 100 = 1 new byte belongs to the head.
    const qsizetype consumed = end + 4 - before;
    const QByteArray headText = m_pending.left(end);
    m_pending.clear();

    const QList<QByteArray> lines = headText.split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    // value(1) is empty when the line has no second word, so the conversion fails and the reply is
    // refused.
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        finish(Failure::protocol, QStringLiteral("the server did not answer with HTTP/1.1"));
        return consumed;
    }
    Head head;
    head.status = status;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is skipped and does not fail the
        // response.
        if (colon > 0)
            head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The state stays head and m_pending is already empty, so take() parses what follows as a
    // fresh head.
    if (status < 200)
        return consumed; // an interim answer; the real head follows

    const QByteArray length = head.header("Content-Length");
    // Chunked framing is tested first, so a Content-Length beside it is ignored.
    if (isChunked(head.header("Transfer-Encoding"))) {
        m_framing = Framing::chunked;
        m_chunkPart = ChunkPart::size;
    } else if (!length.isEmpty()) {
        const qint64 value = length.toLongLong(&ok);
        if (!ok || value < 0) {
            finish(Failure::protocol, QStringLiteral("the response has an invalid Content-Length"));
            return consumed;
        }
        m_framing = Framing::length;
        m_contentLength = value;
        m_remaining = value;
    } else {
        // With neither header, only the closing of the connection marks the end of the body.
        m_framing = Framing::close;
    }
    // The framing and state are settled before onHead runs, so an abort() from it is not
    // overwritten afterwards.
    m_state = State::body;
    if (m_callbacks.onHead && m_state != State::finished)
        m_callbacks.onHead(head);
    // These replies have no body to wait for; without this the stream would stay open until the
    // server closed or the silence limit ran out.
    if (m_state != State::finished
        && ((m_framing == Framing::length && m_remaining == 0) || status == 204 || status == 304))
        finish(Failure::none);
    return consumed;
}

qsizetype HttpStream::takeChunked(QByteArrayView bytes)
{
    if (m_chunkPart == ChunkPart::data) {
        const qsizetype n = qsizetype(qMin<qint64>(m_remaining, bytes.size()));
        m_remaining -= n;
        // Advanced before the bytes are handed out. The remainder is above 0 on entry, since a
        // chunk of size 0 goes to the trailer instead.
        if (m_remaining == 0)
            m_chunkPart = ChunkPart::dataEnd;
        deliver(bytes.first(n));
        return n;
    }
    // The other parts are lines: the chunk size, the line end after the data, the trailer.
    const qsizetype lf = bytes.indexOf('\n');
    if (lf < 0) {
        // The line goes on in a later read, so the whole input is consumed and kept. The cap stops
        // a line that never ends from growing m_pending.
        m_pending.append(bytes);
        if (m_pending.size() > maxLineBytes)
            finish(Failure::protocol, QStringLiteral("a chunk of the response is malformed"));
        return bytes.size();
    }
    m_pending.append(bytes.first(lf));
    // The carriage return may have come in an earlier read, so it is removed from the joined line.
    // A lone line feed is accepted too.
    const QByteArray line = m_pending.endsWith('\r') ? m_pending.chopped(1) : m_pending;
    m_pending.clear();
    switch (m_chunkPart) {
    case ChunkPart::size: {
        const qsizetype semicolon = line.indexOf(';');
        bool ok = false;
        // The size is hexadecimal and anything after a semicolon is dropped: "1a;name=x" announces
        // 26 bytes.
        const qint64 size = (semicolon < 0 ? line : line.left(semicolon)).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            finish(Failure::protocol, QStringLiteral("a chunk of the response is malformed"));
            break;
        }
        m_remaining = size;
        // A chunk of size 0 ends the data, and only trailer lines follow.
        m_chunkPart = size == 0 ? ChunkPart::trailer : ChunkPart::data;
        break;
    }
    case ChunkPart::dataEnd:
        // Nothing but a line end may stand between a chunk's data and the next size; other text
        // means the sizes and the data no longer agree.
        if (!line.isEmpty())
            finish(Failure::protocol, QStringLiteral("a chunk of the response is malformed"));
        m_chunkPart = ChunkPart::size;
        break;
    case ChunkPart::trailer:
        // Trailer fields are read and discarded; the empty line after them completes the response.
        if (line.isEmpty())
            finish(Failure::none);
        break;
    case ChunkPart::data:
        break;
    }
    return lf + 1;
}

void HttpStream::deliver(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // Counted before the callback, so bodyBytes() already includes the piece being handed over.
    m_bodyBytes += bytes.size();
    if (m_callbacks.onBody && m_state != State::finished)
        m_callbacks.onBody(bytes);
}

void HttpStream::closed()
{
    if (m_state == State::finished)
        return;
    readAvailable(); // what arrived before the close is still the response's
    if (m_state == State::finished)
        return;
    // A close before the final head is complete is a failure, even if an interim answer had
    // arrived.
    if (m_state != State::body) {
        finish(Failure::transport, QStringLiteral("the connection closed before a response arrived"));
    } else if (m_framing == Framing::close) {
        finish(Failure::none);
    } else if (m_framing == Framing::length) {
        // Reaching this point means bytes are still owed, because take() finishes the response as
        // soon as the last announced one arrives.
        finish(Failure::truncated, QStringLiteral("the connection closed after %1 of the %2 bytes the reply announced")
                                       .arg(m_bodyBytes)
                                       .arg(*m_contentLength));
    } else {
        finish(Failure::truncated,
               QStringLiteral("the connection closed after %1 bytes, before the reply's last chunk").arg(m_bodyBytes));
    }
}

void HttpStream::finish(Failure failure, QString error)
{
    if (m_state == State::finished)
        return;
    // Set before anything else, so calls that come back through the socket or the callback return
    // at the top.
    m_state = State::finished;
    m_failure = failure;
    m_error = std::move(error);
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
    // There is no socket when post() refused the address or a header, or when abort() comes before
    // post().
    if (m_socket) {
        // Nothing more is read; the signals of the closing socket must not come back here.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Runs last, when the failure, its text and the closed socket are all in place for the caller
    // to look at.
    if (m_callbacks.onFinished && failure != Failure::aborted)
        m_callbacks.onFinished();
}
