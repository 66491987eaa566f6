#include "ElidedLabel.h"

#include <QTextLayout>

#include <algorithm>

namespace {

QString oneLine(const QString &text)
{
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString withoutTrailingSpace(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}

} // namespace

ElidedLabel::ElidedLabel(int maxLines, Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent), m_maxLines(std::max(maxLines, 1)), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setFullText(const QString &text)
{
    // A screen reader reads the whole text, not what fits; a name given on purpose stays.
    if (accessibleName().isEmpty() || accessibleName() == oneLine(m_full))
        setAccessibleName(oneLine(text));
    m_full = text;
    refit();
}

QString ElidedLabel::fitted(const QString &text, const QFont &font, int width, int maxLines, Qt::TextElideMode mode)
{
    const QFontMetrics metrics(font);
    width = std::max(width, 10);
    if (maxLines <= 1)
        return metrics.elidedText(oneLine(text), mode, width);

    // QTextLayout breaks lines only at a line separator, not at '\n'.
    const QString flowing = QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    // A path or a hash longer than the width still has to break somewhere.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QPair<int, int>> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    QStringList shown;
    const qsizetype whole = std::min<qsizetype>(lines.size(), maxLines - (lines.size() > maxLines ? 1 : 0));
    for (qsizetype i = 0; i < whole; ++i)
        shown.append(withoutTrailingSpace(flowing.mid(lines[i].first, lines[i].second)));
    if (lines.size() > maxLines) {
        QString rest = flowing.mid(lines[maxLines - 1].first);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        // Elided as one line, the rest always ends in an ellipsis, even when it would fit.
        QString last = metrics.elidedText(rest, Qt::ElideRight, width);
        if (last == rest)
            last = metrics.elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, width);
        shown.append(last);
    }
    return shown.join(QLatin1Char('\n'));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(40, QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const
{
    return QSize(std::min(fontMetrics().horizontalAdvance(oneLine(m_full)) + 2, maximumWidth()), QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit()
{
    const QString shown = fitted(m_full, font(), width(), m_maxLines, m_mode);
    if (shown != text())
        setText(shown);
}
