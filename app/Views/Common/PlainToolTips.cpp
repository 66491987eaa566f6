/*
 * Answers tool tip events for the whole application in an event filter. tipAt() finds the text and
 * area for the widget under the pointer, then eventFilter() passes the text through plainToolTip()
 * and shows it, so the widget itself does not handle the event. Widgets marked with
 * FixedRichText::property are left to Qt.
 */
#include "PlainToolTips.h"

#include <Extensions/PlainToolTip.h>
#include <Views/FixedRichText.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QTabBar>
#include <QToolTip>

namespace {

// The tool tip Qt would show for `widget` at `pos`, and the area it belongs to (empty: the
// whole widget).
struct Tip {
    QString text;
    QRect area;
};

Tip tipAt(QWidget *widget, const QPoint &pos)
{
    // Headers and item views get these events on their viewport, hence the look at the parent. The
    // header test must come first, because a QHeaderView is also a QAbstractItemView and would
    // match the next one.
    if (auto *header = qobject_cast<QHeaderView *>(widget->parentWidget()); header && header->viewport() == widget) {
        const int section = header->logicalIndexAt(pos);
        if (section < 0 || !header->model())
            return {};
        return {header->model()->headerData(section, header->orientation(), Qt::ToolTipRole).toString(), {}};
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(widget->parentWidget()); view && view->viewport() == widget) {
        const QModelIndex index = view->indexAt(pos);
        if (!index.isValid())
            return {};
        return {index.data(Qt::ToolTipRole).toString(), view->visualRect(index)};
    }
    if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        const int tab = tabs->tabAt(pos);
        return tab < 0 ? Tip{} : Tip{tabs->tabToolTip(tab), tabs->tabRect(tab)};
    }
    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        QAction *action = menu->actionAt(pos);
        if (!action || !menu->toolTipsVisible())
            return {};
        return {action->toolTip(), menu->actionGeometry(action)};
    }
    return {widget->toolTip(), {}};
}

} // namespace

void PlainToolTips::install(QApplication &app)
{
    // The application is the filter's parent and deletes it.
    app.installEventFilter(new PlainToolTips(&app));
}

bool PlainToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->property(FixedRichText::property).toBool())
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    const Tip tip = tipAt(widget, help->pos());
    if (tip.text.isEmpty()) {
        QToolTip::hideText();
        // Left unaccepted, the event is offered by QApplication to the parent widget next, whose
        // own tip may then show.
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), plainToolTip(tip.text), widget, tip.area, widget->toolTipDuration());
    return true;
}
