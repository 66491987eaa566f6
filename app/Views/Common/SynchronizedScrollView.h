#pragma once

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>
#include <functional>

/// Reports a scroll area's scroll position (its horizontal and vertical scroll bars' values):
/// first to a binding, then to an optional callback. It only reports: it subscribes to nothing by
/// itself, never picks its scroll area and never moves it; whoever owns it does those.
/// Main thread only.
class SynchronizedScrollCoordinator : public QObject {
    Q_OBJECT
public:
    /// Where each position is written (the owner's copy of it).
    using Binding = std::function<void(QPointF)>;
    using OnScroll = std::function<void(QPointF)>;

    /// Writes to `scrollOffset`; no scroll area and no callback yet.
    explicit SynchronizedScrollCoordinator(Binding scrollOffset, QObject *parent = nullptr);

    /// Held without ownership: once the scroll area is destroyed this answers null and
    /// scrollViewDidScroll() does nothing.
    QAbstractScrollArea *scrollView() const { return m_scrollView; }
    void setScrollView(QAbstractScrollArea *scrollView) { m_scrollView = scrollView; }
    void setOnScroll(OnScroll onScroll) { m_onScroll = std::move(onScroll); }

public Q_SLOTS:
    /// Without a scroll area nothing happens; else the binding gets the current position, then
    /// the callback (when set) gets the same point.
    void scrollViewDidScroll();

private:
    QPointer<QAbstractScrollArea> m_scrollView;
    Binding m_scrollOffset;
    OnScroll m_onScroll;
};

/// A scroll area around `content` that reports where it is scrolled to, through a binding and a
/// callback (its coordinator). Only the directions in `axis` show a scroll bar; the content is
/// resized with the area as far as its own size limits allow. A value written to the binding's
/// side is not applied back: the view reports, it is not steered.
class SynchronizedScrollView : public QScrollArea {
    Q_OBJECT
public:
    using Coordinator = SynchronizedScrollCoordinator;

    /// Takes ownership of `content`.
    SynchronizedScrollView(QWidget *content, Qt::Orientations axis, Coordinator::Binding scrollOffset,
                           Coordinator::OnScroll onScroll = {}, QWidget *parent = nullptr);

    Qt::Orientations axis() const { return m_axis; }
    Coordinator &coordinator() { return *m_coordinator; }

private:
    Qt::Orientations m_axis;
    Coordinator *m_coordinator;
};
