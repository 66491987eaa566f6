#pragma once

#include "Models/DiffLine.h"

#include <QList>
#include <QString>
#include <optional>

/// What a list of diff lines draws as text, decided without widgets: one row per line, with
/// every line longer than the limit cut to its first `limit` characters followed by a marker
/// that says how much is hidden. Text layout of a single line costs time that grows faster
/// than its length (a 1 MB line held the window for minutes), so no drawn row is ever longer
/// than the limit plus the marker. The full lines stay here for copying.
///
/// Rows and columns below are those of displayText(): row i is line i, columns count UTF-16
/// code units from the start of the drawn row.
class DiffLinesPresenter {
public:
    /// Characters of a line drawn before it is cut: a screenful of wrapped text in a narrow
    /// column, laid out in a few milliseconds. Files of many long lines (minified code, data)
    /// are the ones cut most, and their drawn text stays a fraction of their size.
    static constexpr qsizetype defaultLineLimit = 2000;

    /// How an empty line is drawn: as nothing, or as one space (the enhanced and unified views
    /// keep the row's height for their marker column that way).
    enum class EmptyLine { asIs, asSpace };

    DiffLinesPresenter() = default;
    DiffLinesPresenter(QList<DiffLine> lines, EmptyLine emptyLine, qsizetype limit = defaultLineLimit);

    /// The lines as given, uncut.
    const QList<DiffLine> &lines() const { return m_lines; }
    /// Every drawn row joined by "\n".
    const QString &displayText() const { return m_text; }
    qsizetype limit() const { return m_limit; }

    /// The column where the marker of a cut row starts (its drawn part of the line ends there);
    /// empty when the row is drawn whole.
    std::optional<qsizetype> markerStart(int row) const;
    bool isCut(int row) const { return markerStart(row).has_value(); }
    /// The rows drawn cut, ascending.
    QList<int> cutRows() const;

    /// The whole content of line `row` (empty out of range).
    QString fullLine(int row) const;

    /// What copying the drawn selection from (startRow, startColumn) to (endRow, endColumn)
    /// gives: the selected parts of the full lines joined by "\n". The marker stands for the
    /// hidden rest of its line, so a selection that reaches into it (or past the row's end)
    /// takes the whole rest of the line, and one starting inside it starts at the hidden part.
    /// Empty lines drawn as a space copy as empty.
    QString copyText(int startRow, qsizetype startColumn, int endRow, qsizetype endColumn) const;

    /// The marker drawn after a cut row, for `hidden` characters not drawn.
    static QString marker(qsizetype hidden);

private:
    struct Cut {
        int row;
        qsizetype shown; ///< characters of the line drawn before the marker
    };

    QList<DiffLine> m_lines;
    QString m_text;
    QList<Cut> m_cuts; ///< ascending by row
    qsizetype m_limit = defaultLineLimit;
};
