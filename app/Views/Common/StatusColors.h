#pragma once

#include <QColor>

/// The two colours a sheet marks an outcome with (signed in, a check that passed; an error, a
/// destructive button), the same on every sheet.
namespace StatusColors {

inline const QColor kSuccess(0x2e, 0x9d, 0x44);
inline const QColor kFailure(0xd7, 0x26, 0x1e);

} // namespace StatusColors
