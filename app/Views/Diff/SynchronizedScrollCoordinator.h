#pragma once

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

/// Reports a scroll area's scroll position: to a binding (a setter) and then to an optional
/// callback. It only reports; it never moves the scroll area. It holds the scroll area without
/// owning it, so it outlives it harmlessly.
class SynchronizedScrollCoordinator : public QObject {
    Q_OBJECT
public:
    using Binding = std::function<void(QPointF)>;
    explicit SynchronizedScrollCoordinator(Binding scrollOffset, QObject *parent = nullptr);

    QAbstractScrollArea *scrollView() const { return m_scrollView; }
    /// Reports every scroll of `area` from now on (null: stop).
    void setScrollView(QAbstractScrollArea *area);
    void setOnScroll(std::function<void(QPointF)> onScroll) { m_onScroll = std::move(onScroll); }

public Q_SLOTS:
    /// Without a scroll area (never set, or gone) nothing happens; else the binding gets the
    /// current position, then the callback (when set) gets the same point.
    void scrollViewDidScroll();

private:
    QPointer<QAbstractScrollArea> m_scrollView;
    Binding m_scrollOffset;
    std::function<void(QPointF)> m_onScroll;
    QList<QMetaObject::Connection> m_connections;
};
