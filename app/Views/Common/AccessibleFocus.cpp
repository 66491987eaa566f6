#include "AccessibleFocus.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QApplication>
#include <QDialogButtonBox>
#include <QWidget>

namespace {

/// Qt's interface for these widgets in every part but one: focused only while the widget
/// itself, not the control it hands the keyboard to, has it.
class OwnFocusInterface final : public QAccessibleWidget {
public:
    OwnFocusInterface(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = QApplication::focusWidget() == widget();
        return s;
    }
};

QAccessibleInterface *ownFocusFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Only where Qt serves its plain interface (a viewport, a panel), never a window, whose
    // interface is Qt's own.
    if (className == QLatin1String("QWidget") && !widget->isWindow())
        return new OwnFocusInterface(widget, QAccessible::Client);
    if (className == QLatin1String("QDialogButtonBox"))
        return new OwnFocusInterface(widget, QAccessible::Grouping);
    return nullptr;
}

class CurrentWhileFocused final : public QObject {
public:
    explicit CurrentWhileFocused(QAbstractItemView *view) : QObject(view), m_view(view) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_view || !m_view->selectionModel())
            return false;
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            m_kept = m_view->currentIndex();
            m_view->selectionModel()->clearCurrentIndex();
        } else if (event->type() == QEvent::FocusIn && m_kept.isValid()) {
            // Before the view's own handler, which would start again at the first cell.
            m_view->selectionModel()->setCurrentIndex(m_kept, QItemSelectionModel::NoUpdate);
        }
        return false;
    }

private:
    QAbstractItemView *m_view;
    QPersistentModelIndex m_kept;
};

} // namespace

void currentCellOnlyWithTheKeyboard(QAbstractItemView *view)
{
    view->installEventFilter(new CurrentWhileFocused(view));
    if (!view->hasFocus() && view->selectionModel())
        view->selectionModel()->clearCurrentIndex();
}

void reportOneFocusedObject()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&ownFocusFactory);
}
