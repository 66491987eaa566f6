/*
 * Turns the movement of either scroll bar into one report of both positions. The view owns its
 * coordinator and connects both bars to it; the coordinator reads the bars afresh, then calls the
 * binding and after it the callback. Nothing is reported until a bar's value changes.
 */
#include "SynchronizedScrollView.h"

#include <QScrollBar>

SynchronizedScrollCoordinator::SynchronizedScrollCoordinator(Binding scrollOffset, QObject *parent)
    : QObject(parent), m_scrollOffset(std::move(scrollOffset))
{
}

void SynchronizedScrollCoordinator::scrollViewDidScroll()
{
    if (!m_scrollView)
        return;
    const QPointF offset(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value());
    // An empty binding is skipped, as calling it would throw.
    if (m_scrollOffset)
        m_scrollOffset(offset);
    if (m_onScroll)
        m_onScroll(offset);
}

SynchronizedScrollView::SynchronizedScrollView(QWidget *content, Qt::Orientations axis,
                                               Coordinator::Binding scrollOffset, Coordinator::OnScroll onScroll,
                                               QWidget *parent)
    : QScrollArea(parent), m_axis(axis), m_coordinator(new Coordinator(std::move(scrollOffset), this))
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(axis.testFlag(Qt::Horizontal) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(axis.testFlag(Qt::Vertical) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setWidget(content);
    m_coordinator->setScrollView(this);
    m_coordinator->setOnScroll(std::move(onScroll));
    // Connected last, when the scroll area and the callback are set, so the first report finds
    // both.
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, m_coordinator, &Coordinator::scrollViewDidScroll);
}

#include "moc_SynchronizedScrollView.cpp"
