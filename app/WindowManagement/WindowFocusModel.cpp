/*
 * Stores the identifier of the focused window and signals real changes only; nullopt stands for no
 * focused window.
 */
#include "WindowFocusModel.h"

#include "Extensions/AssignIfChanged.h"

void WindowFocusModel::setFocusedWindowID(const std::optional<QUuid> &id)
{
    if (assignIfChanged(m_focusedWindowID, id))
        Q_EMIT focusedWindowIDChanged(id);
}

#include "moc_WindowFocusModel.cpp"
