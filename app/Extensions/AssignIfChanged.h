#pragma once

/// Stores `value` in `member` and says whether that changed it, so a setter announces only
/// real changes: `if (assignIfChanged(m_on, on)) Q_EMIT onChanged(on);`.
template <typename T>
bool assignIfChanged(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}
