// A server-sent-event body from any server the tool is pointed at, cut into reads anywhere.
// However the same bytes are cut, the decoder must give the same events and end state.
#include "FuzzCheck.h"

#include <SseDecoder.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <random>

namespace {

struct Outcome {
    QList<StreamEvent> events;
    SseDecoder::State state = SseDecoder::State::Streaming;
    QString errorMessage;
    bool operator==(const Outcome &) const = default;
};

// Feeds the body in pieces of the sizes `nextSize` gives (0 is an empty read), then finishes.
// Small caps, so that a line or an event that outgrows them is reached with small inputs; past
// a cap the stream must fail the same way however it was cut.
template<typename NextSize>
Outcome decode(QByteArrayView body, NextSize nextSize)
{
    SseDecoder decoder(512, 1024);
    Outcome outcome;
    for (qsizetype at = 0; at < body.size();) {
        const qsizetype piece = std::min<qsizetype>(nextSize(), body.size() - at);
        outcome.events += decoder.feed(body.sliced(at, piece));
        at += piece;
    }
    outcome.events += decoder.finish();
    outcome.state = decoder.state();
    outcome.errorMessage = decoder.errorMessage();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView body(reinterpret_cast<const char *>(data), qsizetype(size));

    const Outcome whole = decode(body, [&] { return body.size(); });
    ZW_FUZZ_CHECK(whole.state != SseDecoder::State::Streaming, "still streaming after finish");
    ZW_FUZZ_CHECK(whole.state != SseDecoder::State::Failed || !whole.errorMessage.isEmpty(),
                  "a failed stream without a message");

    const Outcome byteByByte = decode(body, [] { return qsizetype(1); });
    ZW_FUZZ_CHECK(byteByByte == whole, "one byte per read decodes differently from one read");

    // Pieces of 0 to 40 bytes, drawn from a generator seeded by the body itself so that a
    // saved input replays the same cuts.
    std::minstd_rand random(uint32_t(qHash(body, 0)) | 1u);
    std::uniform_int_distribution<int> sizes(0, 40);
    const Outcome cut = decode(body, [&] { return qsizetype(sizes(random)); });
    ZW_FUZZ_CHECK(cut == whole, "reads of mixed sizes decode differently from one read");
    return 0;
}
