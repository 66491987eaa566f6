#pragma once

#include "ViewModels/Console/ConsoleModel.h"

#include <QString>
#include <optional>

struct AppServices;
class QWidget;

/// The "ZeltoWorks CLI Console" window, wired to the running application.
namespace ConsoleWindow {

/// The hooks of the running application: the `zelto` beside it or on PATH, the provider keys of
/// `services`, the system clipboard.
ConsoleModel::Hooks applicationHooks(const AppServices &services);
/// A new console window of 800 x 600, centred and in front.
QWidget *open(const AppServices &services, const std::optional<QString> &workingDirectory);

} // namespace ConsoleWindow
