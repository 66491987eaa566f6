/*
 * Feeds hand-written byte streams to a server-sent event decoder and checks the texts, final state
 * and error it reports. Whole-stream tests go through decode, which pushes the pieces into a fresh
 * SseDecoder, then calls finish and gathers the outcome in a Decoded. Tests of a single payload
 * call the static decodeEvent, and the cap test drives feed itself. No decoder is shared between
 * cases, so their order does not matter.
 */
#include <Http/SseDecoder.h>

#include <gtest/gtest.h>

namespace {

// The text is pasted in unescaped, so a caller can send JSON escapes, control characters or broken
// UTF-8 exactly as written. The line end is left to the caller.
QByteArray textDeltaLine(const QByteArray &text)
{
    return R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + "\"}}";
}

const QByteArray stop = R"(data: {"type":"message_stop"})";

struct Decoded {
    // One entry for each event that has text, never joined, so text that shifts from one delta to
    // the next fails a comparison even when the whole reads the same.
    QStringList texts;
    int events = 0;
    SseDecoder::State state = SseDecoder::State::Streaming;
    QString error;
};

// Each piece is one feed call, like one network read; an empty list reaches finish with nothing
// fed.
Decoded decode(const QList<QByteArray> &pieces)
{
    SseDecoder decoder;
    Decoded result;
    const auto take = [&](const QList<StreamEvent> &events) {
        for (const StreamEvent &e : events) {
            ++result.events;
            if (e.text())
                result.texts.append(*e.text());
        }
    };
    for (const QByteArray &piece : pieces)
        take(decoder.feed(piece));
    // finish can still yield events: a closing stop line without a line end is left for it to
    // read.
    take(decoder.finish());
    // Read only after finish, since a decoder that has merely run out of input cannot know before
    // then that the stream was cut.
    result.state = decoder.state();
    result.error = decoder.errorMessage();
    return result;
}

} // namespace

TEST(SseDecoder, ReadsTheStreamWhateverItsLineForm)
{
    using S = SseDecoder::State;
    const QByteArray hello = textDeltaLine("Hello");
    const QByteArray world = textDeltaLine(" world");
    // Characters of two, four and three bytes. The row that splits a character cuts after the byte
    // C3, so neither piece is valid UTF-8 by itself.
    const QByteArray utf8 = textDeltaLine("caf\xc3\xa9 \xf0\x9f\x98\x80 \xe6\xbc\xa2");
    const QString incomplete = SseDecoder::incompleteMessage();
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        QStringList texts;
        S state;
        QString error;
    };
    // In the row of mixed line ends, CR LF ends hello and the lone CR is its blank line; LF ends
    // world and CR LF is its blank line. In the row of many pieces, the CR and the LF that opens
    // the next piece are one line end, and the next CR and LF are the blank line. The cut last
    // line keeps 20 bytes, up to "messa", which is not JSON and so completes nothing.
    const Case cases[] = {
        {"event lines, blank lines and comments are skipped",
         {"event: content_block_delta\n" + hello + "\n\n: ping\n\nevent: x\n" + world + "\n\n" + stop + "\n\n"},
         {"Hello", " world"}, S::Complete, {}},
        {"CRLF line ends", {hello + "\r\n\r\n" + world + "\r\n\r\n" + stop + "\r\n"}, {"Hello", " world"}, S::Complete, {}},
        {"CR alone ends a line", {hello + "\r\r" + world + "\r\r" + stop + "\r\r"}, {"Hello", " world"}, S::Complete, {}},
        {"the three line ends mixed", {hello + "\r\n\r" + world + "\n\r\n: c\r" + stop + "\n\n"}, {"Hello", " world"},
         S::Complete, {}},
        {"an event's data lines are joined with a line feed",
         {"data: {\"type\":\"content_block_delta\",\n"
          "data:\"delta\":{\"type\":\"text_delta\",\r\n"
          "data: \"text\":\"split\"}}\r\n\r\n" + stop + "\n\n"},
         {"split"}, S::Complete, {}},
        {"a field named otherwise, or with blanks before it, is not data",
         {"   " + hello + "\n\ndatax: 1\n\n" + world + "\n\n" + stop + "\n\n"}, {" world"}, S::Complete, {}},
        {"\"data:\" without its blank is a data line too",
         {R"(data:{"type":"content_block_delta","delta":{"type":"text_delta","text":"yes"}})" "\n\n" + hello + "\n\n"
          "data:{\"type\":\"message_stop\"}\n\n"},
         {"yes", "Hello"}, S::Complete, {}},
        {"two payloads in one event are one payload, and not JSON",
         {hello + "\n" + world + "\n\n" + stop + "\n\n"}, {}, S::Complete, {}},
        {"message_stop completes the stream, later bytes are ignored",
         {hello + "\n\n" + stop + "\n\n" + world + "\n\n", world + "\n\n"}, {"Hello"}, S::Complete, {}},
        {"a last event without its blank line or line feed is read", {hello + "\n\n", stop}, {"Hello"}, S::Complete, {}},
        {"non-ASCII split inside a character",
         {utf8.left(utf8.indexOf('\xc3') + 1), utf8.mid(utf8.indexOf('\xc3') + 1) + "\n\n" + stop + "\n\n"},
         {QStringLiteral("caf\u00e9 \U0001F600 \u6f22")}, S::Complete, {}},
        {"bytes that are not UTF-8 are replaced, the rest of the text stays",
         {textDeltaLine("ok \xff\xfe then \xe2\x82") + "\n\n" + stop + "\n\n"},
         {QStringLiteral("ok \uFFFD\uFFFD then \uFFFD\uFFFD")}, S::Complete, {}},
        {"a line split in many pieces", {hello.left(3), hello.mid(3, 10), hello.mid(13), "\r", "\n\r", "\n", stop, "\r"},
         {"Hello"}, S::Complete, {}},
        {"invalid JSON is skipped", {"data: {not json\n\n" + hello + "\n\n" + stop + "\n\n"}, {"Hello"}, S::Complete, {}},
        {"JSON without a type is skipped",
         {R"(data: {"delta":{"type":"text_delta","text":"x"}})" "\n\n" + hello + "\n\n" + stop + "\n\n"}, {"Hello"},
         S::Complete, {}},
        {"a delta without a type still gives its text",
         {R"(data: {"type":"content_block_delta","delta":{"text":"x"}})" "\n\n" + stop + "\n\n"}, {"x"}, S::Complete, {}},
        {"a delta whose type is not a string is skipped",
         {R"(data: {"type":"content_block_delta","delta":{"type":3,"text":"x"}})" "\n\n" + stop + "\n\n"}, {},
         S::Complete, {}},
        {"escaped characters in the JSON text",
         {R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"a\nb\\n\"q\"\r"}})" "\n\n" + stop +
          "\n\n"},
         {"a\nb\\n\"q\"\r"}, S::Complete, {}},
        {"an error event fails the stream after the text so far",
         {hello + "\n\nevent: error\n"
                  R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})" "\n\n" + world +
          "\n\n"},
         {"Hello"}, S::Failed, QStringLiteral("Overloaded")},
        {"an error event without a message names its type",
         {R"(data: {"type":"error","error":{"type":"api_error"}})" "\n\n"}, {}, S::Failed, QStringLiteral("api_error")},
        {"a stream cut before message_stop is incomplete", {hello + "\n\n" + world + "\n\n"}, {"Hello", " world"},
         S::Failed, incomplete},
        {"a cut last line is incomplete", {hello + "\n\n", stop.left(20)}, {"Hello"}, S::Failed, incomplete},
        {"[DONE] before message_stop ends an incomplete stream", {hello + "\n\ndata: [DONE]\n\n" + stop + "\n\n"},
         {"Hello"}, S::Failed, incomplete},
        {"only keep-alive comments", {": ping\n\n", ": ping\r\r"}, {}, S::Failed, incomplete},
        {"an empty body", {}, {}, S::Failed, incomplete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded r = decode(c.pieces);
        EXPECT_EQ(r.texts, c.texts);
        // Checked apart from the texts: a skipped payload costs only its own text, while a failed
        // stream keeps the texts that came before the failure.
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.error, c.error);
    }
}

// Three shapes that must not be taken for text: no delta at all, a null delta, and a delta of
// another type.
TEST(SseDecoder, EventsWithoutDeltaAreYieldedWithoutText)
{
    const Decoded r = decode({"data: {\"type\":\"message_start\",\"message\":{}}\n\n"
                             "data: {\"type\":\"content_block_stop\",\"delta\":null}\n\n"
                             "data: {\"type\":\"message_delta\",\"delta\":{\"type\":\"x\",\"stop_reason\":\"end_turn\"}}\n\n"
                             + stop + "\n\n"});
    // Three payloads plus message_stop, which is yielded as an event too.
    EXPECT_EQ(r.events, 4);
    EXPECT_TRUE(r.texts.isEmpty());
    EXPECT_EQ(r.state, SseDecoder::State::Complete);
}

TEST(SseDecoder, AnySplitOfTheBodyGivesTheSameReply)
{
    // CRLF, CR alone (a CR at the end of one read may be half of a CRLF), and an event whose
    // data comes on two lines.
    for (const QByteArray &eol : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")}) {
        SCOPED_TRACE(eol.toStdString());
        // The first delta is on one line, the second on two data lines and without a delta type.
        // Both hold multi-byte characters, so some cuts fall inside a character and others inside
        // a line end or between data lines.
        const QByteArray body = "event: message_start" + eol + "data: {\"type\":\"message_start\"}" + eol + eol +
            textDeltaLine("Gr\xc3\xbc\xc3\x9f") + eol + eol + "data: {\"type\":\"content_block_delta\"," + eol +
            "data: \"delta\":{\"text\":\" \xf0\x9f\x98\x80\"}}" + eol + eol + "event: message_stop" + eol + stop + eol + eol;
        const Decoded whole = decode({body});
        // Pinned to literal texts first; otherwise a body misread the same way whole and split
        // would pass the loop below.
        ASSERT_EQ(whole.texts, (QStringList{QStringLiteral("Gr\u00fc\u00df"), QStringLiteral(" \U0001F600")}));
        // Both ends are included: a cut at 0 or at the full size makes one piece empty, which must
        // change nothing.
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            SCOPED_TRACE(cut);
            const Decoded split = decode({body.left(cut), body.mid(cut)});
            ASSERT_EQ(split.texts, whole.texts);
            ASSERT_EQ(split.state, SseDecoder::State::Complete);
        }
    }
}

TEST(SseDecoder, TextDeltasReadTheSameWhicheverWayTheyAreDecoded)
{
    // The common shape of a text delta is read without the JSON parser; the same payload
    // with one blank more goes through the parser, and both must agree on every text.
    const QByteArray texts[] = {
        "plain words", "",
        "caf\xc3\xa9 \xf0\x9f\x98\x80",
        R"(\u00e9\u6f22 \ud83d\ude00)",
        R"(a\nb\tc\"q\" \\ \/ \b\f\r)",
        R"(lone \ud800 surrogate)",
        "bad \xff byte, cut \xe2\x82\\n after",
        R"(not an escape \x)",
        "raw control \x01 inside",
        R"(ends in a backslash \)",
        R"(short \u12)",
        R"(early "quote)",
    };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray canonical = R"({"type":"content_block_delta","index":12,"delta":{"type":"text_delta","text":")" + text + R"("}})";
        const QByteArray spaced = "{ " + canonical.mid(1);
        // Whole optional events are compared, so two refusals agree as well. For broken texts this
        // asks only for the same answer both ways, not for a particular one.
        EXPECT_EQ(SseDecoder::decodeEvent(canonical), SseDecoder::decodeEvent(spaced));
    }
    const auto plain = SseDecoder::decodeEvent(
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a\u00e9\n"}})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text(), QStringLiteral("a\u00e9\n"));
}

TEST(SseDecoder, ReadsTheTokenCountsOfTheEventsThatCarryThem)
{
    using U = StreamEvent::Usage;
    struct Case {
        const char *name;
        QByteArray json;
        std::optional<U> usage;
    };
    // A count that is a string or a fraction drops out, and when neither count is left the whole
    // usage is nullopt, not an empty U. The same goes for -9.3e18, just below the 64-bit minimum
    // of about -9.22e18. Where both levels carry a usage, the event's 3 is taken and the message's
    // 9 ignored.
    const Case cases[] = {
        {"message_start counts inside its message",
         R"({"type":"message_start","message":{"id":"m","usage":{"input_tokens":25,"output_tokens":1}}})", U{25, 1}},
        // The closing delta of a real reply: no delta type, and only the output count.
        {"message_delta with only the output count",
         R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":15}})",
         U{std::nullopt, 15}},
        {"an event's own usage wins over its message's",
         R"({"type":"x","usage":{"input_tokens":3},"message":{"usage":{"input_tokens":9}}})", U{3, std::nullopt}},
        {"counts that are not whole numbers are left out",
         R"({"type":"message_delta","usage":{"input_tokens":"7","output_tokens":2.5}})", std::nullopt},
        // Converting a double this large to an integer is undefined; the fuzzer found it.
        {"counts beyond any integer are left out",
         R"({"type":"message_delta","usage":{"input_tokens":8.88889e119,"output_tokens":-9.3e18}})", std::nullopt},
        {"no usage", R"({"type":"ping"})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StreamEvent> event = SseDecoder::decodeEvent(c.json);
        // Missing or unusable counts do not cost the event itself: it must still decode.
        ASSERT_TRUE(event);
        EXPECT_EQ(event->usage, c.usage);
    }
}

TEST(SseDecoder, ALineOrAnEventPastItsCapFailsTheStreamAtOnce)
{
    // Four of these after the six bytes of "data: " already pass the cap, so the fifth goes to a
    // decoder that has failed.
    const QByteArray longLine(SseDecoder::lineCap / 4, 'x');
    // Each line is far below the line cap, so only the size of the event can fail it. Eight
    // payloads make exactly 8 * 1048576 bytes; the ninth goes well past that.
    const QByteArray dataLine = "data: " + QByteArray(1024 * 1024, 'y') + "\n";
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        bool failed;
        QString error;
    };
    // Both messages are spelled out here, so a changed cap or wording in the decoder has to be
    // changed here too.
    const QString lineError = QStringLiteral("a line of the reply's event stream is longer than 4 MB");
    const QString eventError = QStringLiteral("an event of the reply's event stream is larger than 8 MB");
    // In the last row, six bytes of "data: " and lineCap - 7 blanks make a line one byte short of
    // the cap. The blanks are only whitespace before the JSON on the next data line, so the joined
    // payload is still valid.
    const Case cases[] = {
        // A line that never ends, arriving a megabyte at a time.
        {"a line that never ends", {"data: ", longLine, longLine, longLine, longLine, longLine}, true, lineError},
        {"the same line, ended, in one read", {"data: " + longLine + longLine + longLine + longLine + "\n"}, true, lineError},
        // Data lines that are never followed by the blank line that would dispatch them.
        {"data lines without their blank line", QList<QByteArray>(9, dataLine), true, eventError},
        // Just under both caps: an event of many lines is read and decoded as usual.
        {"an event just under the caps",
         {"data: " + QByteArray(SseDecoder::lineCap - 7, ' ') + "\n" + textDeltaLine("ok") + "\n\n" + stop + "\n\n"},
         false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SseDecoder decoder;
        // finish is not called, so a failure can only come from feed, while the bytes are still
        // arriving.
        for (const QByteArray &piece : c.pieces)
            decoder.feed(piece);
        EXPECT_EQ(decoder.state() == SseDecoder::State::Failed, c.failed);
        EXPECT_EQ(decoder.exceededCap(), c.failed);
        if (c.failed) {
            EXPECT_EQ(decoder.errorMessage(), c.error);
            // Whatever follows is not read or held.
            EXPECT_TRUE(decoder.feed(stop + "\n\n").isEmpty());
        }
    }
}
