#include "ProgressAccessible.h"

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
        s.busy = bar()->minimum() == bar()->maximum();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return bar()->minimum() == bar()->maximum() ? QString() : bar()->text();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return bar()->value(); }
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
    if (bar && bar->property(kProgressMarker).toBool())
        return new ProgressBarInterface(bar);
    return nullptr;
}

} // namespace

namespace ProgressAccessible {

void install(QProgressBar *bar)
{
    static const bool installed = [] {
        QAccessible::installFactory(&progressFactory);
        return true;
    }();
    Q_UNUSED(installed)
    bar->setProperty(kProgressMarker, true);
}

} // namespace ProgressAccessible
