#pragma once

#include <QString>
#include <functional>
#include <source_location>

/// Where a view's diagnostics go: the composition points it at the debug log, so that a view
/// never holds the logger itself. Empty: they go nowhere.
using ViewDiagnostics = std::function<void(const QString &message, std::source_location where)>;
