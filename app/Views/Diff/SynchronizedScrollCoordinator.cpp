/*
 * Turns the value changes of a scroll area's two bars into one combined point, handed to the
 * binding first and then to the callback. Both bars lead to the same slot, which reads both values
 * afresh.
 */
#include "SynchronizedScrollCoordinator.h"

#include <QScrollBar>

SynchronizedScrollCoordinator::SynchronizedScrollCoordinator(Binding scrollOffset, QObject *parent)
    : QObject(parent), m_scrollOffset(std::move(scrollOffset))
{
}

void SynchronizedScrollCoordinator::setScrollView(QAbstractScrollArea *area)
{
    // Cutting the stored connections first keeps an area that is set twice from reporting each
    // scroll twice.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_scrollView = area;
    if (!area)
        return;
    m_connections << connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                             &SynchronizedScrollCoordinator::scrollViewDidScroll);
    m_connections << connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                             &SynchronizedScrollCoordinator::scrollViewDidScroll);
}

void SynchronizedScrollCoordinator::scrollViewDidScroll()
{
    if (!m_scrollView)
        return;
    const QPointF offset(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value());
    if (m_scrollOffset)
        m_scrollOffset(offset);
    if (m_onScroll)
        m_onScroll(offset);
}
