/*
 * Gives a marked progress bar an accessible interface that adds a busy state and a numeric value
 * to what QAccessibleWidget offers. install() marks the bar and registers the factory, which
 * builds the interface for marked bars only. Nothing is cached: each answer is read from the bar
 * when asked.
 */
#include "ProgressAccessible.h"

#include "AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QProgressBar>

namespace {

constexpr char kProgressMarker[] = "progressAccessible";

class ProgressBarInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarInterface(QProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Equal ends, such as 0 and 0, mean there is no range to measure progress against; 0 to
        // 100 is not busy.
        s.busy = bar()->minimum() == bar()->maximum();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // A busy bar has no meaningful percentage, so its value text stays empty.
        if (t == QAccessible::Value)
            return bar()->minimum() == bar()->maximum() ? QString() : bar()->text();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Clients reach the value methods below only through this cast.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return bar()->value(); }
    // Progress is read-only for assistive technology, so a request to set it is ignored.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    QProgressBar *bar() const { return static_cast<QProgressBar *>(widget()); }
};

QAccessibleInterface *progressFactory(const QString &, QObject *object)
{
    auto *bar = qobject_cast<QProgressBar *>(object);
    return bar && isMarkedForAccessibleFactory(bar, kProgressMarker) ? new ProgressBarInterface(bar) : nullptr;
}

} // namespace

namespace ProgressAccessible {

void install(QProgressBar *bar)
{
    serveWithAccessibleFactory(bar, kProgressMarker, &progressFactory);
}

} // namespace ProgressAccessible
