/*
 * Puts two line lists side by side with a thin line between them, fills one with the old lines and
 * the other with the new, and reports its creation, showing and hiding to the log if there is one.
 */
#include "MinimalSideBySideView.h"

#include "DiffLinesView.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>

// The body has to test m_log, not log, because the parameter has been moved from by then.
MinimalSideBySideView::MinimalSideBySideView(const ProcessedDiff &diff, const QString &filePath, ViewDiagnostics log,
                                             QWidget *parent)
    : QWidget(parent), m_left(new DiffLinesView(false, this)), m_right(new DiffLinesView(false, this)), m_log(std::move(log))
{
    // Diagnostics only: they belong in the debug log, never on standard output.
    if (m_log)
        m_log(QStringLiteral("MinimalSideBySide rendering for: ") + QFileInfo(filePath).fileName(),
              std::source_location::current());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    layout->addWidget(m_left, 1);
    layout->addWidget(separator);
    layout->addWidget(m_right, 1);
    m_left->setLines(diff.oldLines);
    m_right->setLines(diff.newLines);
}

void MinimalSideBySideView::showEvent(QShowEvent *event)
{
    // Logged at each show event, so one view may report this several times, as when its page is
    // left and reopened.
    QWidget::showEvent(event);
    if (m_log)
        m_log(QStringLiteral("MinimalSideBySide onAppear"), std::source_location::current());
}

void MinimalSideBySideView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_log)
        m_log(QStringLiteral("MinimalSideBySide onDisappear"), std::source_location::current());
}

#include "moc_MinimalSideBySideView.cpp"
