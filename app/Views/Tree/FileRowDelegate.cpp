/*
 * Paints sidebar rows and turns clicks on their small controls into callbacks or a signal.
 * Painting and clicking take the same path: lookFor() gathers the row's state into a presenter
 * input, the presenter answers with a Look, and layout() turns that Look into rectangles, so what
 * is drawn and what reacts to the mouse agree as long as both sides go through these two
 * functions. Selection state is not kept here; it is asked for through the std::function members,
 * which may be unset. Group heading rows leave this path early and have their own painter.
 */
#include "FileRowDelegate.h"
#include <Views/Common/SecondaryText.h>

#include "TintedSymbol.h"

#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"
#include "Services/FileIconProvider.h"
#include "Services/Icons.h"
#include "ViewModels/Tree/FileTreeModel.h"
#include "ViewModels/Tree/FileChangeListModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

FileRowDelegate::FileRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// An invalid `iconColor` is allowed: callers pass QColor() for roles that do not use the table,
// and paint() leaves it invalid for folders, where iconTable then falls back to the secondary text
// colour.
QColor FileRowDelegate::color(FileRowPresenter::ColorRole role, const QPalette &palette, const QColor &iconColor)
{
    const bool dark = isDarkAppearance(palette);
    using R = FileRowPresenter::ColorRole;
    switch (role) {
    case R::modifiedFile:
        return adaptiveColor(AdaptiveColor::modifiedFile, dark);
    case R::addedFile:
        return adaptiveColor(AdaptiveColor::addedFile, dark);
    case R::untrackedFile:
        return adaptiveColor(AdaptiveColor::untrackedFile, dark);
    case R::red:
        return namedColorValue(NamedColor::red, dark);
    case R::iconTable:
        return iconColor.isValid() ? iconColor : secondaryTextColor(palette);
    case R::primary:
        return palette.color(QPalette::Text);
    case R::secondary:
        return secondaryTextColor(palette);
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new role is left out.
    return palette.color(QPalette::Text);
}

// For a row at (0, 0) of 200 x 24, the inner rectangle spans x 8..191 and y 2..21, its centre is y
// 11, and the box is 13 x 13 at (8, 5).
QRect FileRowDelegate::commitBoxRect(const QRect &rowRect)
{
    const QRect inner = rowRect.adjusted(8, 2, -8, -2);
    return QRect(inner.left(), inner.center().y() - 6, 13, 13);
}

// Places the leading parts from the left and the trailing parts from the right; the name gets what
// remains. For a 200 x 24 row at the origin with everything shown: box at x 8, icon at 27, name
// from 49 with width 108, quick-add at 164, dot at 186. Parts the look leaves out keep a null
// rectangle and take no space.
FileRowDelegate::Layout FileRowDelegate::layout(const QRect &rect, const FileRowPresenter::Look &look)
{
    Layout l;
    const QRect inner = rect.adjusted(8, 2, -8, -2);
    const int cy = inner.center().y();
    int x = inner.left();
    if (look.showCheckbox) {
        l.checkbox = commitBoxRect(rect);
        x += 13 + 6;
    }
    l.icon = QRect(x, cy - 8, 16, 16);
    x += 16 + 6;
    int right = inner.right();
    if (look.showStatusDot) {
        // QRect::right() is the last pixel inside the rectangle, so a part 6 wide starts at right
        // - 5. The dot is placed before the quick-add button, which therefore moves: it starts at
        // 176 without a dot and at 164 with one in the row above.
        l.dot = QRect(right - 5, cy - 3, 6, 6);
        right -= 6 + 6;
    }
    if (look.showQuickAdd) {
        l.quickAdd = QRect(right - 15, cy - 8, 16, 16);
        right -= 16 + 6;
    }
    // A very narrow row can leave `right` before `x`; the clamp gives the name zero width instead
    // of a negative one.
    l.name = QRect(x, inner.top(), qMax(0, right - x), inner.height());
    return l;
}

// Returns a default Look when the index is not from a FileTreeModel or has no file item. Hover
// comes from `option.state`, so a caller without a real paint option must set State_MouseOver
// itself if it matters.
FileRowPresenter::Look FileRowDelegate::lookFor(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FileTreeModel *>(index.model());
    const FileItem *item = model ? model->itemAt(index) : nullptr;
    if (!item)
        return {};
    FileRowPresenter::RowInput in;
    in.item = *item;
    in.isSelected = selectedPath && item->hasUrl(selectedPath());
    in.isModifiedFilesView = index.data(FileTreeModel::RowModifiedViewRole).toBool();
    in.isHovering = option.state & QStyle::State_MouseOver;
    in.selectedForCommit = isSelectedForCommit && isSelectedForCommit(item->url());
    return FileRowPresenter::look(in);
}

void FileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(FileTreeModel::IsGroupRole).toBool()) {
        paintGroup(painter, option, index);
        return;
    }
    const auto *model = qobject_cast<const FileTreeModel *>(index.model());
    const FileItem *item = model ? model->itemAt(index) : nullptr;
    if (!item)
        return;
    const FileRowPresenter::Look look = lookFor(option, index);
    const Layout l = layout(option.rect, look);
    const QPalette &pal = option.palette;

    // The view uses one painter for many rows, so pen, brush, font and render hints must be put
    // back before returning.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (look.highlighted || (option.state & QStyle::State_MouseOver)) {
        QColor bg = pal.color(QPalette::Highlight);
        // A highlighted row under the pointer takes the stronger tint, 0.2, not the sum of both.
        bg.setAlphaF(look.highlighted ? 0.2 : 0.07);
        painter->setPen(Qt::NoPen);
        painter->setBrush(bg);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 1, -2, -1), 4, 4);
    }
    if (look.showCheckbox) {
        QColor accent = pal.color(QPalette::Highlight);
        if (look.checkboxOn) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawRoundedRect(QRectF(l.checkbox), 3, 3);
            painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick is drawn inside a 3 pixel margin: for a box at (8, 5) it runs from (11,
            // 11.5) to (14, 15) to (18, 8).
            const QRectF r = QRectF(l.checkbox).adjusted(3, 3, -3, -3);
            painter->drawPolyline(QPolygonF{QPointF(r.left(), r.center().y()), QPointF(r.center().x() - 0.5, r.bottom()),
                                            QPointF(r.right(), r.top())});
        } else {
            painter->setPen(QPen(secondaryTextColor(pal), 1.2));
            painter->setBrush(Qt::NoBrush);
            // The half pixel inset centres the thin outline on pixels rather than on the edges
            // between them, where antialiasing would blur it.
            painter->drawRoundedRect(QRectF(l.checkbox).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }
    QString symbol = QStringLiteral("folder");
    QColor tableColor;
    if (!item->isDirectory) {
        const FileIcon fileIcon = m_icons.icon(item->url());
        symbol = fileIcon.systemName;
        tableColor = namedColorValue(fileIcon.color, isDarkAppearance(pal));
    }
    drawTintedSymbol(painter, l.icon, symbol, color(look.iconColor, pal, tableColor));

    painter->setPen(color(look.nameColor, pal, QColor()));
    painter->setFont(option.font);
    // The model's shown name: a control or bidirectional control in a name is drawn as an
    // escape, never obeyed.
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                       l.name.width());
    painter->drawText(l.name, Qt::AlignVCenter | Qt::AlignLeft, name);
    if (index.data(FileTreeModel::RowModifiedViewRole).toBool()) {
        // The changes list is flat: the folder beside each name tells apart the many files of
        // one name (CMakeLists.txt, index.ts) that a project holds.
        const QString folder = FileChangeListModel::folderNameOf(item->url());
        // Measures the elided name, the text really drawn, plus a gap of 8. With 108 pixels for
        // the name and 60 used, the folder gets 40; a name that fills its space leaves none, and
        // the folder is skipped.
        const int used = option.fontMetrics.horizontalAdvance(name) + 8;
        const QRect hint = l.name.adjusted(used, 0, 0, 0);
        if (!folder.isEmpty() && hint.width() > option.fontMetrics.horizontalAdvance(QStringLiteral("…")) * 2) {
            painter->setPen(secondaryTextColor(pal));
            // Elided on the left, so the end of the folder text, nearest the file, stays readable.
            painter->drawText(hint, Qt::AlignVCenter | Qt::AlignLeft,
                              option.fontMetrics.elidedText(folder, Qt::ElideLeft, hint.width()));
        }
    }
    if (look.showQuickAdd)
        drawTintedSymbol(painter, l.quickAdd, QStringLiteral("plus.circle.fill"),
                   color(FileRowPresenter::ColorRole::addedFile, pal, QColor()));
    if (look.showStatusDot) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color(look.dotColor, pal, QColor()));
        painter->drawEllipse(QRectF(l.dot));
    }
    painter->restore();
}

void FileRowDelegate::paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &pal = option.palette;
    const QColor tint = color(FileRowPresenter::ColorRole::untrackedFile, pal, QColor());
    const QRect inner = option.rect.adjusted(8, 2, -8, -2);
    const int cy = inner.center().y();
    painter->save();
    drawTintedSymbol(painter, QRect(inner.left(), cy - 6, 12, 12), QStringLiteral("exclamationmark.triangle.fill"), tint);
    QFont titleFont = option.font;
    // Sizes follow the view's font instead of being fixed: at 13 points the title is 11 and the
    // count 10.4.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 11.0 / 13.0);
    titleFont.setWeight(QFont::Medium);
    painter->setFont(titleFont);
    painter->setPen(tint);
    // The left inset clears the 12 pixel symbol and a gap of 6; the right one keeps 30 pixels for
    // the count.
    painter->drawText(inner.adjusted(18, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft, FileTreeModel::groupTitle());
    QFont countFont = option.font;
    countFont.setPointSizeF(countFont.pointSizeF() * 0.8);
    painter->setFont(countFont);
    painter->setPen(secondaryTextColor(pal));
    painter->drawText(inner, Qt::AlignVCenter | Qt::AlignRight,
                      QString::number(index.data(FileTreeModel::GroupCountRole).toInt()));
    painter->restore();
}

QSize FileRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width falls back to 200 when the option carries no rectangle yet.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 200, kRowHeight);
}

// The keyboard's way to the box, used by the tree for Space. A false result lets the tree go on
// handling the key. No repaint is requested here; the tree's callback does that.
bool FileRowDelegate::toggleCommitBox(const QModelIndex &index)
{
    const auto *model = qobject_cast<const FileTreeModel *>(index.model());
    const FileItem *item = model ? model->itemAt(index) : nullptr;
    if (!item || !setSelectedForCommit)
        return false;
    // A default option carries no hover state, so the look is that of a row without the pointer on
    // it.
    const FileRowPresenter::Look look = lookFor(QStyleOptionViewItem(), index);
    if (!look.showCheckbox)
        return false;
    setSelectedForCommit(item->url(), !look.checkboxOn);
    return true;
}

bool FileRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    // The row's box is drawn and handled here; the base class would tick a checkable row a
    // second time, where the style would have drawn its own box.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress
        && event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto *treeModel = qobject_cast<const FileTreeModel *>(model);
    const FileItem *item = treeModel ? treeModel->itemAt(index) : nullptr;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!item || mouse->button() != Qt::LeftButton)
        return false;
    QStyleOptionViewItem hovering = option;
    hovering.state |= QStyle::State_MouseOver; // the pointer is on the row while it clicks
    // The look must be computed with hover set before the layout, since the layout places only the
    // controls this look shows.
    const FileRowPresenter::Look look = lookFor(hovering, index);
    const Layout l = layout(option.rect, look);
    const QPoint pos = mouse->position().toPoint();
    // Three extra pixels on each side make the targets easier to hit: the 13 pixel box reacts over
    // 19 x 19.
    const bool onCheckbox = look.showCheckbox && l.checkbox.adjusted(-3, -3, 3, 3).contains(pos);
    const bool onQuickAdd = look.showQuickAdd && l.quickAdd.adjusted(-3, -3, 3, 3).contains(pos);
    if (!onCheckbox && !onQuickAdd)
        return false;
    // The control consumes the whole click, so the row is not selected by it.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (onCheckbox && setSelectedForCommit)
            setSelectedForCommit(item->url(), !look.checkboxOn);
        if (onQuickAdd)
            Q_EMIT quickAddClicked(item->url());
    }
    // Press and double click are consumed as well, though only the release acts, so one click
    // toggles once.
    return true;
}

#include "moc_FileRowDelegate.cpp"
