/*
 * Collects a QNetworkReply's body piece by piece into a shared outcome while two limits watch it:
 * a byte cap checked after each piece, and a timer on the given clock. Either limit records its
 * sentence, drops the body and aborts the reply. The reply's finished signal is the single way
 * out, for a whole reply and a cut one alike, and hands the outcome to the caller.
 */
#include "CappedReply.h"

#include <Platform/Clock.h>

#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace CappedReply {

QString sizeText(qsizetype bytes)
{
    // Only whole units are shortened, so the text stays exact: 8388608 gives "8 MB", 1536 gives
    // "1536 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString durationText(int ms)
{
    if (ms >= 1000 && ms % 1000 == 0)
        return QStringLiteral("%1 seconds").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

void read(QNetworkReply *reply, Clock &clock, Limits limits, QObject *context,
          std::function<void(QNetworkReply *, const Outcome &)> done)
{
    auto outcome = std::make_shared<Outcome>();
    // Shared because the finished handler is connected before the timer's id is known.
    auto timer = std::make_shared<quint64>(0);
    // The reply is read as it arrives, so what it holds in its own buffer stays small too.
    const auto take = [reply, outcome, limits] {
        // Aborting makes the reply emit finished, which calls this again; a cut reply must keep
        // its empty body.
        if (!outcome->overrun.isEmpty())
            return;
        outcome->body += reply->readAll();
        if (outcome->body.size() > limits.maxBytes) {
            // Set before abort(), whose finished signal may hand the outcome over at once.
            outcome->overrun = QStringLiteral("the reply was larger than %1, so it was not read further")
                                   .arg(sizeText(limits.maxBytes));
            outcome->body.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QIODevice::readyRead, context, take);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, outcome, timer, take, &clock, done = std::move(done)] {
                         clock.cancel(*timer);
                         // Picks up bytes still unread when the reply ended.
                         take();
                         if (done)
                             done(reply, *outcome);
                     });
    *timer = clock.schedule(limits.deadlineMs, reply, [reply, outcome, limits] {
        if (reply->isFinished() || !outcome->overrun.isEmpty())
            return;
        outcome->overrun = QStringLiteral("the reply did not finish within %1").arg(durationText(limits.deadlineMs));
        outcome->body.clear();
        reply->abort();
    });
}

} // namespace CappedReply
