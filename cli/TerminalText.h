#pragma once

#include <QString>

/// Text from outside the tool (the model's reply, a server's error message) shown on a
/// terminal must not drive the terminal: an escape sequence could retitle the window, clear
/// the screen, move the cursor over earlier lines or, on some terminals, answer back.
namespace TerminalText {

/// `text` with every control character except line feed and tab made visible and inert:
/// C0 controls (ESC, BEL, CR, ...) and DEL become their Control Pictures symbols (ESC shows
/// as U+241B), C1 controls (U+0080 to U+009F) and the bidirectional controls (U+061C,
/// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) become U+FFFD. Everything else is unchanged;
/// text without controls is returned as it is, without a copy.
QString neutraliseControls(const QString &text);

} // namespace TerminalText
