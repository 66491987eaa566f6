/*
 * Builds a console window from the application's services: the hooks give the model its outside
 * access, and the model is made first, then the view on it, then the window that shows the view.
 */
#include "ConsoleWindow.h"

#include "Services/AppServices.h"
#include "Services/ToolInstaller.h"
#include "Views/Common/ToolWindow.h"
#include "Views/Console/ConsoleView.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ConsoleWindow {

ConsoleModel::Hooks applicationHooks(const AppServices &services)
{
    ConsoleModel::Hooks hooks;
    hooks.toolPath = [] {
        // An empty path becomes nullopt, so callers test for a missing tool in one way.
        const QString tool = ToolInstaller::defaultLocations().toolPath;
        return tool.isEmpty() ? std::nullopt : std::optional<QString>(tool);
    };
    hooks.keyState = &services.keyState;
    hooks.searchPath = [] { return qEnvironmentVariable("PATH"); };
    hooks.copyToClipboard = [](const QString &line) {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(line);
    };
    return hooks;
}

QWidget *open(const AppServices &services, const std::optional<QString> &workingDirectory)
{
    auto *model = new ConsoleModel(services.preferences, workingDirectory, applicationHooks(services));
    auto *view = new ConsoleView(*model);
    // The view works on this model, so it owns it and both are freed together.
    model->setParent(view);
    return showInToolWindow(view, QStringLiteral("ZeltoWorks CLI Console"), {800, 600});
}

} // namespace ConsoleWindow
