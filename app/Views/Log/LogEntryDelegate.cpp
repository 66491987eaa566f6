/*
 * Measures and paints log rows by hand. sizeHint() and paint() share the spacing constants and the
 * helpers for fonts, line height and message position, so a change to the layout of one has to be
 * made in the other too. Expanded rows are remembered in m_expanded by entry id rather than row
 * number, so an entry stays open when its row moves. A click on the chevron arrives in
 * editorEvent(), which flips the id in that set and announces a new size, and the view then
 * measures and paints the row again.
 */
#include "LogEntryDelegate.h"

#include "ViewModels/Log/LogViewerModel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPadX = 4;
constexpr int kPadY = 2;
constexpr int kSpacing = 6;
constexpr int kChevron = 16;
// Extra indent of the detail line, added to the row's left padding.
constexpr int kDetailIndent = 20;

struct RowFonts {
    QFont body;    // message: body size, monospaced
    QFont caption; // time, category, detail: caption size, monospaced
    QFont emoji;   // level emoji: caption size
};

// Body and caption use the system's fixed-width family, while the emoji keeps the family of the
// base font. Only the base's point size counts for the others: 10 pt gives a 10 pt body and 8.5 pt
// caption and emoji. A base sized in pixels reports -1 and falls back to 10.
RowFonts rowFonts(const QFont &base)
{
    RowFonts f;
    f.body = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.body.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() : 10);
    f.caption = f.body;
    f.caption.setPointSizeF(f.body.pointSizeF() * 0.85);
    f.emoji = base;
    f.emoji.setPointSizeF(f.caption.pointSizeF());
    return f;
}

// The alphas are low, 13 of 255 being about 5% and 26 about 10%, so text stays readable on the
// tint. Other levels get a transparent colour, which paints nothing.
QColor background(LogLevel level)
{
    switch (level) {
    case LogLevel::verbose: return QColor(128, 128, 128, 13);
    case LogLevel::warning: return QColor(255, 165, 0, 26);
    case LogLevel::error: return QColor(255, 0, 0, 26);
    default: return Qt::transparent;
    }
}

// Both the measuring in messageSpan() and the drawing in paint() take the text from here, so the
// widths agree.
QString timeText(const LogEntry &entry)
{
    return QLocale().toString(entry.timestamp.toLocalTime().time(), QLocale::ShortFormat);
}

int lineHeight(const RowFonts &f)
{
    return qMax(QFontMetrics(f.body).height(), QFontMetrics(f.caption).height());
}

// The x where the message starts and the width it may take on the main line.
std::pair<int, int> messageSpan(const RowFonts &f, const QRect &rect, const LogEntry &entry, bool expandable)
{
    // Adds up the same three parts, in the same order and fonts, as paint() draws them; a part
    // added there must be added here, or the message overlaps it.
    int x = rect.left() + kPadX;
    x += QFontMetrics(f.caption).horizontalAdvance(timeText(entry)) + kSpacing;
    x += QFontMetrics(f.emoji).horizontalAdvance(logLevelEmoji(entry.level)) + kSpacing;
    x += QFontMetrics(f.caption).horizontalAdvance(QLatin1Char('[') + logCategoryName(entry.category)
                                                   + QLatin1Char(']'))
        + kSpacing;
    // In a row 800 wide starting at 0, right() is 799, so the message may reach 795, or 773 when
    // 22 pixels are kept for the chevron and its gap.
    const int right = rect.right() - kPadX - (expandable ? kChevron + kSpacing : 0);
    // The floor of 40 keeps the width positive when a narrow row leaves no room after the prefix.
    return {x, qMax(40, right - x)};
}

} // namespace

// Rows are looked up in this model by number, so the view must show it directly, without a proxy
// that reorders rows, and the model must outlive the delegate's use.
LogEntryDelegate::LogEntryDelegate(const LogViewerModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

bool LogEntryDelegate::isExpanded(const QModelIndex &index) const
{
    return index.isValid() && m_expanded.contains(m_model.entryAt(index.row()).id);
}

QRect LogEntryDelegate::chevronRect(const QRect &rowRect, const QModelIndex &index) const
{
    // An empty rectangle contains no point, so clicks on such a row pass through editorEvent() to
    // the base class.
    if (!index.isValid() || !LogViewerModel::isExpandable(m_model.entryAt(index.row())))
        return {};
    const int h = lineHeight(rowFonts(QApplication::font()));
    return QRect(rowRect.right() - kPadX - kChevron, rowRect.top() + kPadY + (h - kChevron) / 2, kChevron, kChevron);
}

QSize LogEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const RowFonts f = rowFonts(option.font);
    const int line = lineHeight(f);
    if (!isExpanded(index))
        return QSize(option.rect.width(), line + 2 * kPadY);
    const LogEntry &entry = m_model.entryAt(index.row());
    // The chevron's room is always subtracted here, because only a row that has one can be
    // expanded. Without a valid rectangle the wrapping is measured for a row 760 wide.
    const auto [x, width] = messageSpan(f, option.rect.isValid() ? option.rect : QRect(0, 0, 760, line), entry, true);
    // The height of 100000 is only a generous limit, so the width alone decides how many lines the
    // message takes.
    const QRect text = QFontMetrics(f.body).boundingRect(QRect(0, 0, width, 100000), Qt::TextWrapAnywhere,
                                                         entry.message);
    const int detail = QFontMetrics(f.caption).height();
    // A line height of 18, a message wrapped to 54 and a detail line of 15 give 54 + 4 + 15 + 4 =
    // 77. The gap of 4 is the one paint() leaves above the detail line.
    return QSize(option.rect.width(), qMax(line, text.height()) + 4 + detail + 2 * kPadY);
}

void LogEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const LogEntry &entry = m_model.entryAt(index.row());
    const RowFonts f = rowFonts(option.font);
    const bool expandable = LogViewerModel::isExpandable(entry);
    const bool expanded = isExpanded(index);
    const QRect rect = option.rect;
    const int line = lineHeight(f);
    const QPalette &pal = option.palette;
    const QColor secondary = pal.color(QPalette::PlaceholderText);

    // The view uses one painter for its rows; restore() at the end keeps fonts, pens and
    // antialiasing from leaking into the next row.
    painter->save();
    painter->fillRect(rect, background(entry.level));
    if (option.state & QStyle::State_Selected)
        painter->fillRect(rect, pal.color(QPalette::Highlight).lighter(170));

    int x = rect.left() + kPadX;
    const QRect lineRect(x, rect.top() + kPadY, rect.width() - 2 * kPadX, line);
    // Captures x by reference and moves it past the drawn text, so the order of the calls is the
    // order on screen.
    auto drawPart = [&](const QString &text, const QFont &font, const QColor &color) {
        painter->setFont(font);
        painter->setPen(color);
        const int w = QFontMetrics(font).horizontalAdvance(text);
        painter->drawText(QRect(x, lineRect.top(), w, line), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += w + kSpacing;
    };
    drawPart(timeText(entry), f.caption, secondary);
    drawPart(logLevelEmoji(entry.level), f.emoji, pal.color(QPalette::Text));
    drawPart(QLatin1Char('[') + logCategoryName(entry.category) + QLatin1Char(']'), f.caption, QColor(0, 122, 255));

    const auto [msgX, msgWidth] = messageSpan(f, rect, entry, expandable);
    painter->setFont(f.body);
    painter->setPen(pal.color(QPalette::Text));
    // Lowest pixel used by the message so far; the detail line is placed below it.
    int bottom = lineRect.bottom();
    if (expanded) {
        const QRect area(msgX, lineRect.top(), msgWidth, rect.height());
        const QRect used = painter->boundingRect(area, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop,
                                                 entry.message);
        painter->drawText(area, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, entry.message);
        bottom = qMax(bottom, used.bottom());
        painter->setFont(f.caption);
        painter->setPen(secondary);
        painter->drawText(QRect(rect.left() + kPadX + kDetailIndent, bottom + 4, rect.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter, LogViewerModel::detailLine(entry));
    } else {
        // One line only: a line break in the message must not open a second one.
        QString oneLine = entry.message;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString elided = QFontMetrics(f.body).elidedText(oneLine, Qt::ElideRight, msgWidth);
        painter->drawText(QRect(msgX, lineRect.top(), msgWidth, line), Qt::AlignVCenter | Qt::AlignLeft, elided);
    }

    if (expandable) {
        const QIcon icon = QIcon::fromTheme(expanded ? QStringLiteral("go-up") : QStringLiteral("go-down"));
        const QRect chevron = chevronRect(rect, index);
        if (!icon.isNull()) {
            icon.paint(painter, chevron);
        } else {
            painter->setPen(QPen(secondary, 1.5));
            painter->setRenderHint(QPainter::Antialiasing);
            const QPointF c = QRectF(chevron).center();
            // Screen y grows downwards: with 3 the middle point lies 1.5 below the centre and the
            // ends 1.5 above, pointing down; -3 swaps them and points up.
            const double d = expanded ? -3 : 3;
            painter->drawPolyline(QPolygonF{{c.x() - 4, c.y() - d / 2}, {c.x(), c.y() + d / 2}, {c.x() + 4, c.y() - d / 2}});
        }
    }
    painter->restore();
}

bool LogEntryDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (chevronRect(option.rect, index).contains(mouse->position().toPoint())) {
            const QUuid id = m_model.entryAt(index.row()).id;
            // remove() returns false when the id was not in the set, so this one test flips the
            // state both ways.
            if (!m_expanded.remove(id))
                m_expanded.insert(id);
            // Without this signal the view would keep the row's old height.
            Q_EMIT sizeHintChanged(index);
            // Reports the click as handled, so the base class does not act on it too.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

#include "moc_LogEntryDelegate.cpp"
