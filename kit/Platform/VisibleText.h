#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

/// Text from outside (file names, git's output, a model's reply) in the form it may be shown,
/// logged or handed to a terminal: nothing in it can drive a terminal, reorder what follows it or
/// stand for a byte it is not.
///
/// Written as an escape, as git quotes a path:
/// - C0 controls and DEL: "\n", "\t", "\r", else "\x1b" (two hex digits, below 0x80);
/// - C1 controls (U+0080 to U+009F), the bidirectional controls (U+061C, U+200E, U+200F, U+202A
///   to U+202E, U+2066 to U+2069), the line and paragraph separators (U+2028, U+2029) and every
///   other invisible format character (Unicode's Cf: U+200B, U+2060, U+FEFF, U+00AD, the tags
///   U+E0000 block, ...; and the Hangul fillers) : "\u200b", a character past U+FFFF as its two
///   halves ("\udb40\udc41"). A zero-width joiner or non-joiner between two drawn characters
///   outside ASCII (an emoji sequence, a Persian word) stays, since there it only joins them;
/// - a byte that is not UTF-8, as FileName::decode keeps it (U+DC80 to U+DCFF alone): "\xff"
///   (two hex digits, from 0x80), never the replacement character; any other lone surrogate: "\udc00".
/// Everything else (letters of every script, emoji, a real U+FFFD, a backslash) stays as it is,
/// so the form of a text that is already visible is that text, and text without any of these
/// comes back without a copy.
namespace VisibleText {

/// Whether a text keeps its line structure where it is shown.
enum class Lines {
    escaped, ///< one line (a name, a log line, a status): line feeds and tabs are escaped too
    kept,    ///< a multi-line view (a reply, git's message): line feeds, tabs, CR LF and U+2028/9 stay
};

/// `text` in its visible form.
QString of(const QString &text, Lines lines = Lines::escaped);

/// Bytes that may not be UTF-8 (a name, a child's output) in their visible form: decoded as
/// FileName::decode does, so each byte that is not UTF-8 shows as "\xff".
QString ofBytes(const QByteArray &bytes, Lines lines = Lines::escaped);

/// A name (a branch, a remote, a tag, a stash, an author) as one line of a button, a menu or a
/// list shows it, and the whole of it for the tool tip and for what a screen reader says: both
/// in the visible form, so what is heard is what is seen.
struct Name {
    QString shown; ///< of(text), cut in the middle to the limit with "…" where it was cut
    QString whole; ///< of(text) whole
    bool isCut() const { return shown.size() != whole.size(); }
};

/// How many characters of a name are shown before it is cut.
inline constexpr qsizetype kNameLimit = 60;

/// `text` as a shown name: its visible form, past `limit` characters its start and end around
/// "…" (never splitting a character in two).
Name name(const QString &text, qsizetype limit = kNameLimit);

/// Whether of(text, lines) differs from `text`.
bool hasHidden(QStringView text, Lines lines = Lines::escaped);

/// The index of the first UTF-16 unit at or after `from` that of(text) writes as an escape (a
/// line feed and a tab included), or text.size(): for carriers with escapes of their own, such
/// as JSON.
qsizetype nextHidden(QStringView text, qsizetype from = 0);

/// `text` for a one-line carrier: its visible form with line ends escaped and each backslash
/// doubled, so unescape() gives back `text` exactly, whatever it holds.
QString escape(const QString &text);

/// The inverse of escape(): "\\", "\n", "\r", "\t", "\xNN" and "\uNNNN" are read back (a
/// "\xNN" from 0x80 as the byte FileName::decode keeps); any other backslash stays as it stands.
QString unescape(QStringView text);

} // namespace VisibleText
