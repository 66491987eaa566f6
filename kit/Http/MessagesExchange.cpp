/*
 * Runs one POST through an HttpStream and reduces whatever happens to a single Outcome. head()
 * sorts the reply by status and media type, bodyBytes() collects a body or feeds the event
 * decoder, and finished() works out from the transport and the decoder how the reply ended.
 * Endings of every sort, timers and abort() included, meet in finish(), where m_done lets only the
 * first one report. Between abort() and its queued outcome, m_stopping makes bodyBytes() and
 * finished() return at once.
 */
#include "MessagesExchange.h"

#include "CappedReply.h"
#include "HttpStream.h"

#include <Platform/AnthropicEndpoint.h>
#include <Platform/Clock.h>

namespace {

// The media type of the reply, lower-cased, without parameters ("text/event-stream").
QByteArray mediaType(const HttpStream::Head &head)
{
    const QByteArray header = head.header("Content-Type");
    // Trimming comes after the cut, so a blank before the semicolon goes too: "Text/HTML ;
    // charset=utf-8" gives "text/html".
    const qsizetype semicolon = header.indexOf(';');
    return (semicolon < 0 ? header : header.left(semicolon)).trimmed().toLower();
}

} // namespace

MessagesExchange::MessagesExchange(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

MessagesExchange::~MessagesExchange()
{
    m_clock.cancel(m_limitTimer);
    m_clock.cancel(m_errorBodyTimer);
}

void MessagesExchange::start(const Settings &settings, const QByteArray &body, Mode mode, Callbacks callbacks)
{
    m_settings = settings;
    m_mode = mode;
    m_callbacks = std::move(callbacks);
    const HttpStream::Headers headers{
        {"x-api-key", settings.apiKey},
        {"anthropic-version", settings.apiVersion},
        {"content-type", "application/json"},
    };
    m_http = new HttpStream(m_clock, this);
    m_http->post(settings.url, headers, body, settings.inactivityMs,
                 {[this](const HttpStream::Head &received) { head(received); },
                  [this](QByteArrayView bytes) { bodyBytes(bytes); }, [this] { finished(); }});
    // Activity does not extend this limit: a server that only sends keep-alive comments
    // would otherwise hold the reply open for ever.
    if (settings.replyLimitMs > 0)
        m_limitTimer = m_clock.schedule(settings.replyLimitMs, this, [this] { finish(Outcome::Kind::replyLimit); });
}

void MessagesExchange::abort()
{
    if (m_done || m_stopping)
        return;
    // Set before the transport is stopped, so that an end it reports meanwhile does not become a
    // transport failure.
    m_stopping = true;
    if (m_http)
        m_http->abort();
    // Queued so that onDone does not run inside abort(); with this as context, the call is dropped
    // if the exchange is destroyed first.
    QMetaObject::invokeMethod(this, [this] { finish(Outcome::Kind::aborted); }, Qt::QueuedConnection);
}

void MessagesExchange::head(const HttpStream::Head &received)
{
    m_status = received.status;
    m_haveHead = true;
    if (received.status >= 300 && received.status < 400) {
        // Location may be relative, hence resolved(). A missing one is kept apart, since resolving
        // an empty address would give the request's own.
        const QUrl target = QUrl::fromEncoded(received.header("Location"));
        finish(Outcome::Kind::redirect,
               target.isEmpty() ? QString() : AnthropicEndpoint::forDisplay(m_settings.url.resolved(target)));
        return;
    }
    if (received.status != 200) {
        m_retryAfter = received.header("Retry-After").trimmed();
        m_errorBodyTimer = m_clock.schedule(errorBodyWaitMs, this, [this] {
            m_errorBodyTimer = 0;
            finish(Outcome::Kind::status);
        });
        return;
    }
    if (m_mode == Mode::stream && mediaType(received) != "text/event-stream") {
        // An HTML page or a plain JSON answer, however long, is not read.
        finish(Outcome::Kind::notEventStream, QString::fromLatin1(mediaType(received)));
        return;
    }
    if (m_callbacks.onAccepted)
        m_callbacks.onAccepted();
}

void MessagesExchange::bodyBytes(QByteArrayView bytes)
{
    if (m_done || m_stopping)
        return;
    if (m_status != 200) {
        // Takes only what still fits: with 65,000 bytes held, 536 of the next 1,000 are added. The
        // room cannot go negative, because reaching the cap ends the exchange.
        m_body += bytes.first(qMin(bytes.size(), errorBodyCap - m_body.size()));
        // Enough of it to read the message: what follows is not waited for.
        if (m_body.size() >= errorBodyCap)
            finish(Outcome::Kind::status);
        return;
    }
    if (m_mode == Mode::whole) {
        // Checked before appending, so a body of exactly the cap passes and m_body never exceeds
        // it.
        if (m_body.size() + bytes.size() > wholeBodyCap) {
            finish(Outcome::Kind::tooLarge,
                   QStringLiteral("the reply is larger than %1 MB").arg(wholeBodyCap / (1024 * 1024)));
            return;
        }
        m_body += bytes;
        return;
    }
    // Counts raw bytes, comments and line ends included. The arrival that crosses the cap is
    // dropped whole, with its events.
    m_streamed += bytes.size();
    if (m_streamed > m_settings.streamBodyCap) {
        finish(Outcome::Kind::tooLarge, QStringLiteral("the reply went on past %1, the most one reply may hold")
                                            .arg(CappedReply::sizeText(m_settings.streamBodyCap)));
        return;
    }
    const QList<StreamEvent> events = m_decoder.feed(bytes);
    for (const StreamEvent &event : events) {
        if (m_done || m_stopping)
            return; // stopped meanwhile, by the reply limit or by the caller
        if (m_callbacks.onEvent)
            m_callbacks.onEvent(event);
    }
    if (!events.isEmpty() && m_callbacks.onArrivalHandled && !m_done && !m_stopping)
        m_callbacks.onArrivalHandled();
    if (m_decoder.state() != SseDecoder::State::Streaming)
        finished(); // complete, or an error event: whatever follows is not part of the reply
}

void MessagesExchange::finished()
{
    if (m_done || m_stopping)
        return;
    if (!m_haveHead) {
        const bool protocol = m_http && m_http->failure() == HttpStream::Failure::protocol;
        finish(protocol ? Outcome::Kind::protocol : Outcome::Kind::transport, m_http ? m_http->errorString() : QString());
        return;
    }
    if (m_status != 200) {
        finish(Outcome::Kind::status);
        return;
    }
    // bodyBytes() also calls finished() while the connection is still open, so a failure counts
    // only once the transport has ended.
    const bool cut = m_http && m_http->isFinished() && m_http->failure() != HttpStream::Failure::none;
    if (m_mode == Mode::whole) {
        finish(cut ? Outcome::Kind::transport : Outcome::Kind::complete, cut ? m_http->errorString() : QString());
        return;
    }
    if (m_decoder.state() == SseDecoder::State::Streaming) {
        // A 200 event stream that broke off before its last event.
        if (cut) {
            finish(Outcome::Kind::transport, m_http->errorString());
            return;
        }
        // Takes a last event that lacks its closing blank line. Afterwards the decoder is Complete
        // or Failed, never Streaming.
        const QList<StreamEvent> events = m_decoder.finish();
        for (const StreamEvent &event : events) {
            if (m_callbacks.onEvent)
                m_callbacks.onEvent(event);
            if (m_done || m_stopping)
                return;
        }
        if (!events.isEmpty() && m_callbacks.onArrivalHandled)
            m_callbacks.onArrivalHandled();
    }
    // Failed has three causes, told apart by the cap flag and then by the message; what is left is
    // an error event.
    if (m_decoder.state() == SseDecoder::State::Complete)
        finish(Outcome::Kind::complete);
    else if (m_decoder.exceededCap())
        finish(Outcome::Kind::tooLarge, m_decoder.errorMessage());
    else if (m_decoder.errorMessage() == SseDecoder::incompleteMessage())
        finish(Outcome::Kind::incomplete, m_decoder.errorMessage());
    else
        finish(Outcome::Kind::streamError, m_decoder.errorMessage());
}

void MessagesExchange::finish(Outcome::Kind kind, QString message)
{
    if (m_done)
        return;
    // Set before the transport is stopped and the callback runs, so a nested call to finish()
    // returns at once.
    m_done = true;
    m_clock.cancel(m_limitTimer);
    m_limitTimer = 0;
    m_clock.cancel(m_errorBodyTimer);
    m_errorBodyTimer = 0;
    if (m_http && !m_http->isFinished())
        m_http->abort();
    Outcome outcome;
    outcome.kind = kind;
    outcome.status = m_status;
    outcome.message = std::move(message);
    if (kind == Outcome::Kind::streamError)
        outcome.errorType = m_decoder.errorType();
    // Other kinds leave the body out, so a whole reply that was cut short is not mistaken for a
    // full one.
    if (kind == Outcome::Kind::complete || kind == Outcome::Kind::status)
        outcome.body = std::move(m_body);
    if (kind == Outcome::Kind::status)
        outcome.retryAfter = m_retryAfter;
    // Comes last: no member is touched once the caller has the outcome.
    if (m_callbacks.onDone)
        m_callbacks.onDone(outcome);
}
