#include "TerminalText.h"

#include <gtest/gtest.h>

TEST(TerminalText, ControlsFromOutsideCannotDriveTheTerminal)
{
    struct Case {
        const char *name;
        QString text;
        QString shown;
    };
    const Case cases[] = {
        {"window title (OSC ... BEL)", QStringLiteral("\x1b]0;pwned\x07rest"), QStringLiteral("\\x1b]0;pwned\\x07rest")},
        {"clear screen and home", QStringLiteral("\x1b[2J\x1b[H"), QStringLiteral("\\x1b[2J\\x1b[H")},
        {"carriage return that would overwrite the line", QStringLiteral("safe\rrm -rf"), QStringLiteral("safe\\rrm -rf")},
        {"backspace, NUL and DEL", QStringLiteral("a\bb") + QChar(u'\0') + QStringLiteral("c\x7f"),
         QStringLiteral("a\\x08b\\x00c\\x7f")},
        {"C1 controls (CSI as one character)", QStringLiteral("x\u009b2Jy\u0085"), QStringLiteral("x\\u009b2Jy\\u0085")},
        {"right-to-left override that turns a name around", QStringLiteral("invoice\u202Etxt.exe"),
         QStringLiteral("invoice\\u202etxt.exe")},
        {"every other bidirectional control",
         QStringLiteral("\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069"), QStringLiteral("\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069")},
        {"letters of right-to-left scripts stay", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645"),
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0633\u0644\u0627\u0645")},
        {"line feeds, tabs and CR LF line ends stay", QStringLiteral("a\n\tb\r\n"), QStringLiteral("a\n\tb\r\n")},
        {"other text stays", QStringLiteral("caf\u00e9 \U0001F600 \u6f22 \u00a0"), QStringLiteral("caf\u00e9 \U0001F600 \u6f22 \u00a0")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerminalText::neutraliseControls(c.text), c.shown);
    }
}
