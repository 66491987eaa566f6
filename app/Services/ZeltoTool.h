#pragma once

#include <QString>

/// Where the command-line tool `zelto` is, for the views that start or name it.
namespace ZeltoTool {

/// The executable "zelto" in `applicationDir` (where the application ships it), else the first
/// executable "zelto" in the folders of `pathVariable` (a PATH value); empty when neither has one.
QString find(const QString &applicationDir, const QString &pathVariable);

} // namespace ZeltoTool
