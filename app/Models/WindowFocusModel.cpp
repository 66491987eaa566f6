/*
 * Stores the focused window's id before signalling, skipping unchanged values.
 */
#include "WindowFocusModel.h"

void WindowFocusModel::setFocusedWindowID(std::optional<QUuid> id)
{
    if (id == m_focusedWindowID)
        return;
    m_focusedWindowID = id;
    Q_EMIT focusedWindowIDChanged();
}
