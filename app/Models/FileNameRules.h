#pragma once

#include <QString>
#include <optional>

/// Why `name` cannot be used as a new file or folder name inside a chosen folder
/// (it would reach outside it or name nothing), or nullopt when it can.
/// The caller trims and handles the empty name first.
std::optional<QString> invalidNameReason(const QString &name);
