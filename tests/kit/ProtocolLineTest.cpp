/*
 * Checks that a typed payload survives being written as one line of text and read back. Payloads
 * go through escape() and unescape() alone, then through format() and parse(), which add and strip
 * the ZELTO-CIL prefix and the type words. The rule behind the tables is that a written line holds
 * exactly one line feed, its last character, so a reader can split the stream on line feeds. A
 * line that matches no known form is not an error: it comes back as Plain with the whole line as
 * its payload.
 */
#include <ZeltoKit/ProtocolLine.h>

#include <gtest/gtest.h>

using PT = ProtocolLine::Type;

TEST(ProtocolLine, EscapingRoundTripsAnyPayload)
{
    struct Case {
        const char *name;
        QString text;
        QString escaped;
    };
    // Backslashes are doubled so that two payloads cannot share one escaped form: a real line feed
    // becomes \n, while the two characters \n from source code become \\n. Without the doubling
    // both would unescape to a line feed.
    const Case cases[] = {
        {"plain", QStringLiteral("hello"), QStringLiteral("hello")},
        {"empty", QString(), QString()},
        {"line feed", QStringLiteral("a\nb"), QStringLiteral("a\\nb")},
        {"literal backslash-n from code", QStringLiteral("printf(\"\\n\");"), QStringLiteral("printf(\"\\\\n\");")},
        {"backslash then line feed", QStringLiteral("\\\n"), QStringLiteral("\\\\\\n")},
        {"trailing backslash", QStringLiteral("C:\\"), QStringLiteral("C:\\\\")},
        {"leading line feed", QStringLiteral("\nrest"), QStringLiteral("\\nrest")},
        {"carriage return before a line feed", QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
        {"trailing carriage return", QStringLiteral("done\r"), QStringLiteral("done\\r")},
        {"literal backslash-r", QStringLiteral("\\r"), QStringLiteral("\\\\r")},
        {"non-ASCII", QStringLiteral("caf\u00e9 \U0001F600 \u6f22"), QStringLiteral("caf\u00e9 \U0001F600 \u6f22")},
        {"quotes pass through, tabs and other controls are escaped", QStringLiteral("say \"hi\"\t\x01 to\x1f all"),
         QStringLiteral("say \"hi\"\\t\\x01 to\\x1f all")},
        // A reply that would retitle and clear the terminal or the log that shows the line, and
        // turn the name after it around.
        {"title, clear screen and a right-to-left override",
         QStringLiteral("e\x1b]0;PWNED\x07\x1b[2Jx\u202egnp.exe \u009b1m"),
         QStringLiteral("e\\x1b]0;PWNED\\x07\\x1b[2Jx\\u202egnp.exe \\u009b1m")},
        {"a text that already reads like an escape", QStringLiteral("\\x1b \\u202e"), QStringLiteral("\\\\x1b \\\\u202e")},
        {"emoji and a joined sequence", QStringLiteral("\U0001F468\u200D\U0001F469 \U0001F600"),
         QStringLiteral("\U0001F468\u200D\U0001F469 \U0001F600")},
        {"a lone surrogate, which has no UTF-8 form", QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b"),
         QStringLiteral("a\\ud83db")},
        {"escapes past the first eight bytes", QStringLiteral("0123456789\\abcdefgh\nijklmnopq\r\u00e9"),
         QStringLiteral("0123456789\\\\abcdefgh\\nijklmnopq\\r\u00e9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares with a literal, since a round trip alone would also pass if escape() and
        // unescape() shared the same mistake.
        EXPECT_EQ(ProtocolLine::escape(c.text), c.escaped);
        // Nothing in a written line can drive the terminal or log that shows it.
        for (const QChar ch : ProtocolLine::escape(c.text))
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() != 0x7f && ch != QChar(0x202e)) << int(ch.unicode());
        EXPECT_EQ(ProtocolLine::unescape(c.escaped), c.text);
        // Through a whole written line and back.
        QByteArray line = ProtocolLine::format(PT::AssistantChunk, c.text);
        EXPECT_EQ(line, "ZELTO-CIL:ASSISTANT:CHUNK:" + c.escaped.toUtf8() + '\n');
        ASSERT_TRUE(line.endsWith('\n'));
        // The one line feed counted here is the terminator; a second one would cut the payload in
        // two for the reader.
        ASSERT_EQ(line.count('\n'), 1);
        // parse() is given the line without its line feed, as a reader that splits on line feeds
        // would hand it over.
        line.chop(1);
        EXPECT_EQ(ProtocolLine::parse(QString::fromUtf8(line)), (ProtocolLine{PT::AssistantChunk, c.text}));
    }
}

TEST(ProtocolLine, UnescapeKeepsUnknownSequences)
{
    // Three near misses in one text: \q is no known escape, \x4 lacks its second hex digit, and
    // the last backslash has nothing after it. They stay as typed instead of being dropped.
    EXPECT_EQ(ProtocolLine::unescape(QStringLiteral("a\\qb\\x4\\")), QStringLiteral("a\\qb\\x4\\"));
    // A raw carriage return is never part of a payload: at the end of a line it is the rest
    // of a CRLF line end.
    EXPECT_EQ(ProtocolLine::parse(QStringLiteral("ZELTO-CIL:ASSISTANT:CHUNK:x\\r\r")),
              (ProtocolLine{PT::AssistantChunk, QStringLiteral("x\r")}));
}

TEST(ProtocolLine, WritesAndReadsEveryLineForm)
{
    struct Case {
        PT type;
        QString payload;
        QByteArray line;
    };
    // Types without a payload, such as Prompt, end without a colon. Inside a payload further
    // colons are ordinary text, so a:b after CHUNK: comes back whole. Plain has no prefix at all.
    const Case cases[] = {
        {PT::Ready, QStringLiteral("1.0.0"), "ZELTO-CIL:READY:1.0.0\n"},
        {PT::Prompt, {}, "ZELTO-CIL:PROMPT\n"},
        {PT::User, QStringLiteral("two\nlines"), "ZELTO-CIL:USER:two\\nlines\n"},
        {PT::AssistantStart, {}, "ZELTO-CIL:ASSISTANT:START\n"},
        {PT::AssistantChunk, QStringLiteral("a:b"), "ZELTO-CIL:ASSISTANT:CHUNK:a:b\n"},
        {PT::AssistantEnd, {}, "ZELTO-CIL:ASSISTANT:END\n"},
        {PT::Error, QStringLiteral("Error: HTTP Error 500: boom"), "ZELTO-CIL:ERROR:Error: HTTP Error 500: boom\n"},
        {PT::Warning, QStringLiteral("careful"), "ZELTO-CIL:WARNING:careful\n"},
        {PT::Info, QStringLiteral("\nstarts with a line feed"), "ZELTO-CIL:INFO:\\nstarts with a line feed\n"},
        {PT::Clear, {}, "ZELTO-CIL:CLEAR\n"},
        {PT::Plain, QStringLiteral("Code written to: out.py"), "Code written to: out.py\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(ProtocolLine::format(c.type, c.payload), c.line);
        EXPECT_EQ(ProtocolLine::parse(QString::fromUtf8(c.line.chopped(1))), (ProtocolLine{c.type, c.payload}));
    }
}

TEST(ProtocolLine, ReadsUnknownOrMalformedLinesAsPlain)
{
    // PROMPTX would pass a bare prefix match, so a type word must end where the line or its colon
    // does. The prefix is case-sensitive, and an empty line is Plain with an empty payload.
    const QString lines[] = {
        QStringLiteral("API key saved to keychain"),
        QStringLiteral("ZELTO-CIL:BOGUS:x"),
        QStringLiteral("ZELTO-CIL:PROMPTX"),
        QStringLiteral("ZELTO-CIL:USER"),        // a payload type without its colon
        QStringLiteral("ZELTO-CIL:ASSISTANT:MIDDLE"),
        QStringLiteral("zelto-cil:PROMPT"),
        QString(),
    };
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(ProtocolLine::parse(line), (ProtocolLine{PT::Plain, line}));
    }
    // If the raw carriage return stayed, END\r would match no form and the end of a reply would be
    // read as Plain.
    EXPECT_EQ(ProtocolLine::parse(QStringLiteral("ZELTO-CIL:ASSISTANT:END\r")).type, PT::AssistantEnd);
}
