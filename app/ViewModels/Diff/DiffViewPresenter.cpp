#include "DiffViewPresenter.h"

DiffViewPresenter::DiffViewPresenter(Input input) : m_input(std::move(input))
{
    if (!m_input.load.processedDiff)
        return;
    for (const DiffLine &line : m_input.load.processedDiff->unifiedLines) {
        if (line.changeType == DiffLine::ChangeType::added)
            ++m_added;
        else if (line.changeType == DiffLine::ChangeType::removed)
            ++m_removed;
    }
}

DiffViewPresenter::Body DiffViewPresenter::body() const
{
    if (m_input.load.errorMessage)
        return Body::error;
    if (m_input.load.gitDiffContent.isEmpty())
        return Body::noChanges;
    if (!m_input.load.processedDiff)
        return Body::loading;
    return Body::diff;
}

DiffViewPresenter::Display DiffViewPresenter::display() const
{
    if (!m_input.showSideBySide)
        return Display::unified;
    return m_input.useEnhancedSideBySide ? Display::enhancedSideBySide : Display::minimalSideBySide;
}

QString DiffViewPresenter::errorText() const
{
    if (!m_input.load.errorMessage)
        return QString();
    return QStringLiteral("Could not show the diff:\n") + *m_input.load.errorMessage;
}
