#pragma once

#include "SyntaxLanguage.h"

#include <QColor>
#include <QList>
#include <QString>

/// What a stretch of code is, for its colour.
enum class SyntaxRole : quint8 { base, keyword, typeName, comment, string, number };

/// One coloured stretch, in UTF-16 code units of the whole text (QString / QTextDocument
/// positions, with "\n" between blocks).
struct SyntaxSpan {
    int start = 0;
    int length = 0;
    SyntaxRole role = SyntaxRole::base;
    bool operator==(const SyntaxSpan &other) const = default;
};

/// The colouring of a whole text: spans that cover it without gaps or overlaps, in order,
/// adjacent spans of the same role merged. Keywords and type names are painted first; then one
/// left-to-right scan finds comments, strings, character literals and numbers, the earliest
/// starting one winning and hiding what it holds (a quote in a comment opens nothing). Block
/// comments, triple-quoted and template strings may span lines; quoted strings end at theirs.
///
/// Pure and thread-safe (each thread compiles the expressions once), so a widget can
/// recompute off the keystroke path and apply the result per block with spansIn().
class SyntaxHighlighting {
public:
    /// Colours `text` for `language`. Keywords and type names are whole words, case-sensitive;
    /// Swift, JavaScript/TypeScript and Python have keywords, every other language only
    /// comments, strings and numbers.
    static QList<SyntaxSpan> computeSpans(const QString &text, SyntaxLanguage language);

    /// The parts of `spans` (from computeSpans) that fall in [from, from + length), clipped to
    /// it and made relative to `from`: what one text block of that position and length shows.
    static QList<SyntaxSpan> spansIn(const QList<SyntaxSpan> &spans, int from, int length);

    /// The colour of `role` for the light or dark appearance; invalid for base text, which
    /// keeps the view's own text colour.
    static QColor color(SyntaxRole role, bool darkAppearance);
};
