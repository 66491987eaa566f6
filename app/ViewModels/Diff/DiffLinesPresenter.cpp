/*
 * Builds the drawn text of a diff once, in the constructor, and notes in m_cuts which rows were
 * shortened and where. The later queries map drawn rows and columns back to the uncut lines
 * through that list, so copying gives real content, not the marker.
 */
#include "DiffLinesPresenter.h"

#include <QLocale>
#include <algorithm>
#include <limits>

// The limit is at least 1, since the surrogate check reads the character at limit - 1.
DiffLinesPresenter::DiffLinesPresenter(QList<DiffLine> lines, EmptyLine emptyLine, qsizetype limit)
    : m_lines(std::move(lines)), m_limit(std::max<qsizetype>(1, limit))
{
    qsizetype size = 0;
    // Only an estimate for the reservation: 64 leaves room for the marker, 1 for the line break.
    for (const DiffLine &line : std::as_const(m_lines))
        size += std::min(line.content.size(), m_limit + 64) + 1;
    m_text.reserve(size);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (i)
            m_text += QLatin1Char('\n');
        const QString &content = m_lines[i].content;
        if (content.size() <= m_limit) {
            m_text += content.isEmpty() && emptyLine == EmptyLine::asSpace ? QStringLiteral(" ") : content;
            continue;
        }
        // Never split a surrogate pair: half a character would draw as a replacement box.
        qsizetype shown = m_limit;
        if (content.at(shown - 1).isHighSurrogate())
            --shown;
        m_text += QStringView(content).first(shown);
        m_text += marker(content.size() - shown);
        // Appended in row order, which the binary search in markerStart() relies on.
        m_cuts.append(Cut{int(i), shown});
    }
}

std::optional<qsizetype> DiffLinesPresenter::markerStart(int row) const
{
    const auto it = std::lower_bound(m_cuts.cbegin(), m_cuts.cend(), row,
                                     [](const Cut &cut, int r) { return cut.row < r; });
    if (it == m_cuts.cend() || it->row != row)
        return std::nullopt;
    return it->shown;
}

QList<int> DiffLinesPresenter::cutRows() const
{
    QList<int> rows;
    rows.reserve(m_cuts.size());
    for (const Cut &cut : m_cuts)
        rows.append(cut.row);
    return rows;
}

QString DiffLinesPresenter::fullLine(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines[row].content : QString();
}

QString DiffLinesPresenter::copyText(int startRow, qsizetype startColumn, int endRow, qsizetype endColumn) const
{
    startRow = std::max(0, startRow);
    // An end below the last row means the end of the last line. With no lines endRow becomes -1
    // and the loop never runs.
    if (endRow >= m_lines.size()) {
        endRow = int(m_lines.size()) - 1;
        endColumn = std::numeric_limits<qsizetype>::max();
    }
    QString text;
    for (int row = startRow; row <= endRow; ++row) {
        const QString &content = m_lines[row].content;
        const std::optional<qsizetype> shown = markerStart(row);
        const qsizetype drawnEnd = shown.value_or(content.size());
        // A start inside the marker falls back to the first hidden character, and column 1 of an
        // empty line drawn as a space falls back to 0.
        qsizetype from = row == startRow ? std::clamp<qsizetype>(startColumn, 0, drawnEnd) : 0;
        qsizetype to = content.size();
        // With a line of 5000 characters cut at 2000, an end column of 2000 copies up to there,
        // while 2001 touches the marker and copies through 5000.
        if (row == endRow && !(shown && endColumn > *shown))
            to = std::clamp<qsizetype>(endColumn, 0, drawnEnd);
        if (row > startRow)
            text += QLatin1Char('\n');
        if (to > from)
            text += QStringView(content).sliced(from, to - from);
    }
    return text;
}

QString DiffLinesPresenter::marker(qsizetype hidden)
{
    return QStringLiteral(" … [%1 more characters; Copy Line copies all]")
        .arg(QLocale(QLocale::English).toString(qlonglong(hidden)));
}
