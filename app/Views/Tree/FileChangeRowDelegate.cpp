#include "FileChangeRowDelegate.h"
#include <Views/Common/SecondaryText.h>

#include "TintedSymbol.h"
#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"
#include "ViewModels/Tree/FileChangeListModel.h"

#include <QPainter>

namespace {

QFont scaled(const QFont &base, qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}
QFont smallCaptionFont(const QFont &base) { return scaled(base, 0.8); }
QFont headingFont(const QFont &base) { return scaled(base, 0.85, QFont::DemiBold); }

QRect rowRectOf(const QRect &itemRect)
{
    // Two points off each end of the item: the 4 points between rows.
    return itemRect.adjusted(FileChangeRowDelegate::kSideMargin, 2, -FileChangeRowDelegate::kSideMargin, -2);
}

} // namespace

FileChangeRowDelegate::FileChangeRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect FileChangeRowDelegate::addButtonRect(const QRect &rowRect)
{
    const QRect inner = rowRectOf(rowRect).adjusted(8, 0, -8, 0);
    return QRect(inner.right() - 13, inner.center().y() - 7, 14, 14);
}

QSize FileChangeRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // One height for headings and files: the text or the 14-point add button, 2 points of row
    // padding above and below, and the 4 points between rows.
    const int text = QFontMetrics(captionFont(option.font)).height();
    return QSize(200, std::max(text, 14) + 2 * 2 + 4);
}

void FileChangeRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(FileChangeListModel::IsHeadingRole).toBool()) {
        paintHeading(painter, option, index);
        return;
    }
    const QPalette &pal = option.palette;
    const QRect row = rowRectOf(option.rect);
    const bool untracked = index.data(FileChangeListModel::OffersUntrackedActionsRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(FileChangeListModel::IsHighlightedRole).toBool()) {
        QColor bg = pal.color(QPalette::Highlight);
        bg.setAlphaF(0.2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(bg);
        painter->drawRoundedRect(QRectF(row), 4, 4);
    }
    QRect text = row.adjusted(8, 2, -8, -2);
    if (untracked) {
        const QRect add = addButtonRect(option.rect);
        drawTintedSymbol(painter, add, QStringLiteral("plus.circle.fill"),
                         namedColorValue(NamedColor::green, isDarkAppearance(pal)));
        text.setRight(add.left() - 6);
    }

    // Name and folder each take their natural width while both fit; when they do not, the
    // folder gives way first (down to half the room), and each is cut where it is least missed:
    // the name in its middle, the folder at its start.
    const QFont nameFont = captionFont(option.font);
    const QFont folderFont = smallCaptionFont(option.font);
    const QFontMetrics nameMetrics(nameFont), folderMetrics(folderFont);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString folder = index.data(FileChangeListModel::FolderRole).toString();
    const int gap = 8;
    const int room = std::max(0, text.width());
    // A little over the advance: eliding to exactly the advance can cut the last glyph's overhang.
    const int nameWanted = nameMetrics.horizontalAdvance(name) + 2;
    const int folderWanted = folderMetrics.horizontalAdvance(folder) + 2;
    int folderWidth = folderWanted;
    if (nameWanted + gap + folderWanted > room)
        folderWidth = std::min(folderWanted, std::max(room - gap - nameWanted, room / 2 - gap));
    const int nameWidth = std::max(0, room - gap - folderWidth);

    painter->setFont(nameFont);
    painter->setPen(pal.color(QPalette::Text));
    painter->drawText(QRect(text.left(), text.top(), nameWidth, text.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      nameMetrics.elidedText(name, Qt::ElideMiddle, nameWidth));
    painter->setFont(folderFont);
    painter->setPen(secondaryTextColor(pal));
    painter->drawText(QRect(text.right() - folderWidth + 1, text.top(), folderWidth, text.height()),
                      Qt::AlignVCenter | Qt::AlignRight, folderMetrics.elidedText(folder, Qt::ElideLeft, folderWidth));
    painter->restore();
}

void FileChangeRowDelegate::paintHeading(QPainter *painter, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    // Headings are not clickable, so the view hands them the disabled colours; they are text to
    // read all the same.
    QPalette pal = option.palette;
    pal.setCurrentColorGroup(QPalette::Active);
    const QColor tint = namedColorValue(NamedColor(index.data(FileChangeListModel::ColorRole).toInt()),
                                        isDarkAppearance(pal));
    const QFont font = headingFont(option.font);
    const QFontMetrics metrics(font);
    // Set on the bottom of the row, so the rows' spacing falls above the heading and keeps a
    // section apart from the one before it.
    const QRect line(option.rect.left() + kSideMargin, option.rect.bottom() - 2 - metrics.height(),
                     option.rect.width() - 2 * kSideMargin, metrics.height());
    painter->save();
    drawTintedSymbol(painter, QRect(line.left(), line.center().y() - 6, 12, 12),
                     index.data(FileChangeListModel::SymbolRole).toString(), tint);
    painter->setFont(font);
    painter->setPen(secondaryTextColor(pal));
    const QRect title = line.adjusted(12 + 6, 0, 0, 0);
    painter->drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
    painter->restore();
}

#include "moc_FileChangeRowDelegate.cpp"
