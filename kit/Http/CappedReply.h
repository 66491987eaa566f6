#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class Clock;
class QNetworkReply;
class QObject;

/// The one way a QNetworkReply's body is read: never past a byte cap, never past an overall
/// deadline. A transfer timeout fires only when nothing arrives, so a server that keeps
/// sending would otherwise be read for as long as it sends, into memory.
///
/// Past either limit the reply is aborted and the outcome says which limit ended it; the
/// caller fails the request with that text.
namespace CappedReply {

struct Limits {
    /// No GitHub answer (a repository list page, a user, a token) comes near this.
    qsizetype maxBytes = 8 * 1024 * 1024;
    /// The longest a reply may take from the request to its last byte, whatever arrives meanwhile.
    int deadlineMs = 120'000;
};

struct Outcome {
    QByteArray body;
    /// Empty when the reply ended by itself; otherwise why it was cut, in words for the user.
    QString overrun;
};

/// Follows `reply` (just sent; the caller keeps owning it) until it finishes or a limit ends
/// it, then calls `done` once from the event loop with the finished reply. The deadline is
/// measured on `clock`. Nothing is called when `context` is destroyed first or disconnects
/// the reply from itself.
void read(QNetworkReply *reply, Clock &clock, Limits limits, QObject *context,
          std::function<void(QNetworkReply *finished, const Outcome &)> done);

/// "1 KB", "8 MB": a byte count as a limit is said.
QString sizeText(qsizetype bytes);
/// "120 seconds", "250 ms": a deadline as it is said.
QString durationText(int ms);

} // namespace CappedReply
