#include "MinimalSideBySideView.h"

#include "DiffLinesView.h"
#include "Services/Logger.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>

MinimalSideBySideView::MinimalSideBySideView(const ProcessedDiff &diff, const QString &filePath, Logger *log,
                                             QWidget *parent)
    : QWidget(parent), m_left(new DiffLinesView(false, this)), m_right(new DiffLinesView(false, this)), m_log(log)
{
    // Diagnostics only: they belong in the debug log, never on standard output.
    if (m_log)
        m_log->log(QStringLiteral("MinimalSideBySide rendering for: ") + QFileInfo(filePath).fileName(), LogLevel::debug,
                   LogCategory::ui);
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
    QWidget::showEvent(event);
    if (m_log)
        m_log->log(QStringLiteral("MinimalSideBySide onAppear"), LogLevel::debug, LogCategory::ui);
}

void MinimalSideBySideView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_log)
        m_log->log(QStringLiteral("MinimalSideBySide onDisappear"), LogLevel::debug, LogCategory::ui);
}
