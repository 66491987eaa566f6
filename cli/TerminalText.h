#pragma once

#include <QString>

/// Text from outside the tool (the model's reply, a server's error message) shown on a
/// terminal must not drive the terminal: an escape sequence could retitle the window, clear
/// the screen, move the cursor over earlier lines or, on some terminals, answer back.
namespace TerminalText {

/// `text` with every control character made visible and inert as the kit's one rule writes it
/// (VisibleText::of with its lines kept): line feeds, tabs and CR LF line ends stay; ESC shows as
/// "\x1b", a lone carriage return as "\r", a C1 or bidirectional control as "\u202e". Everything
/// else is unchanged; text without controls is returned as it is, without a copy.
QString neutraliseControls(const QString &text);

} // namespace TerminalText
