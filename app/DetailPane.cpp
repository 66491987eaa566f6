/*
 * Fills a table of factory functions from the application's services and hands it to a new
 * DetailView. Of the pane's parts only the diff options are built up front; the others are made
 * when their factory is called. A helper such as the editor settings is created first, passed to
 * its widget by reference and then made that widget's child, so that it lives as long as its user.
 */
#include "DetailPane.h"

#include "Services/AnthropicClient.h"
#include "Services/AnthropicExecutionService.h"
#include "Services/AppServices.h"
#include "Services/DefaultMarkdownEditor.h"
#include "Services/DesktopNotifier.h"
#include "Services/Logger.h"
#include "Services/NotificationCenter.h"
#include "Services/ToolInstaller.h"
#include "ViewModels/Diff/DiffDisplayOptions.h"
#include "ViewModels/Editor/EditorSettings.h"
#include "ViewModels/Editor/MarkdownEditorModel.h"
#include "ViewModels/Execution/ExecutionSheetModel.h"
#include "ViewModels/MainWindow/ModeChoice.h"
#include "ViewModels/Terminal/TerminalDisplay.h"
#include "Views/Detail/DetailView.h"
#include "Views/Editor/CodeEditorView.h"
#include "Views/Editor/MarkdownEditorView.h"
#include "Views/Execution/ExecutionSheet.h"
#include "Views/Terminal/TerminalPanel.h"
#include "Views/Tree/EmptyStateView.h"
#include "WindowManagement/NotificationNames.h"

#include <QCoreApplication>

namespace DetailPane {

DetailView *create(DetailViewModel &model, EditorDocument &document, const AppServices &services, QWidget *parent)
{
    // The services are the application's and outlive every window; a copy of the handle is kept.
    const auto app = std::make_shared<const AppServices>(services);
    DetailView::Parts parts;
    // The caller's source location is passed on, so the log entry names the place that wrote it
    // and not this lambda.
    parts.log = [app](const QString &message, std::source_location where) {
        app->logger.log(message, LogLevel::debug, LogCategory::ui, where);
    };
    parts.emptyState = [app] { return new EmptyStateView(ModeQuestion(app->preferences)); };
    parts.codeEditor = [app, &document](QWidget *parent) {
        auto *settings = new EditorSettings(app->preferences);
        auto *editor = new CodeEditorView(document, app->prompter, *settings, parent);
        // The settings must exist before the editor that takes them, so they are adopted
        // afterwards. As a child they are deleted only after the editor's own destructor has run.
        settings->setParent(editor);
        return editor;
    };
    parts.markdownEditor = [app, &document](MarkdownEditorView::Actions actions, QWidget *parent, QObject *owner) {
        // Unlike the settings, this model is parented to `owner` and not to the editor, so
        // deleting the editor alone does not delete it.
        auto *markdown = new MarkdownEditorModel(
            document, app->preferences, app->tokenUsage,
            [] {
                // Looked up each time the function is called, with an empty path turned into
                // nullopt.
                const QString tool = ToolInstaller::defaultLocations().toolPath;
                return tool.isEmpty() ? std::nullopt : std::optional<QString>(tool);
            },
            owner);
        // Replaces any notify action that came in with `actions`; the rest are passed on to the
        // editor as they are.
        actions.notify = [&notifier = app->desktopNotifier](const QString &title, const QString &body) {
            notifier.notify(title, body);
        };
        auto *settings = new EditorSettings(app->preferences);
        auto *editor = new MarkdownEditorView(document, *markdown, app->prompter, *settings, std::move(actions), parent);
        settings->setParent(editor);
        return editor;
    };
    parts.markdownShown = [app](QWidget *pane) {
        DefaultMarkdownEditor::askOnce({.preferences = app->preferences,
                                        .prompter = app->prompter,
                                        .clock = app->clock,
                                        .dataDirs = DefaultMarkdownEditor::dataDirsFromEnvironment()},
                                       pane);
    };
    parts.terminal = [app](const QString &folder, QWidget *parent) {
        TerminalSession::Options options;
        options.workingDirectory = folder;
        options.applicationDir = QCoreApplication::applicationDirPath();
        options.keychain = &app->keychain;
        options.keyState = &app->keyState;
        auto *display = new TerminalDisplay(app->preferences);
        auto *panel = new TerminalPanel(*display, app->prompter, options, parent);
        display->setParent(panel);
        return panel;
    };
    parts.executionSheet = [app](const QString &specPath, const std::optional<QString> &root,
                                 std::function<void()> changed, QWidget *parent) -> QDialog * {
        // One engine per sheet: a new sheet starts with an empty log and zero counters. The sheet
        // owns it, and refuses to close while a run or a revert is under way.
        auto *service = new AnthropicExecutionService(app->anthropic(), app->preferences, app->clock);
        auto *sheetModel = new ExecutionSheetModel(service->engine(), &service->anthropicClient(), app->preferences,
                                                   app->prompter, specPath, root, std::move(changed));
        auto *sheet = new ExecutionSheet(*sheetModel, parent);
        // Both objects were needed to construct the sheet, so they are handed over last; deleting
        // the sheet then frees them too.
        service->setParent(sheet);
        sheetModel->setParent(sheet);
        return sheet;
    };
    // The accessor is passed on uncalled, unlike in the execution sheet above, which needs the
    // client at once.
    auto *options = new DiffDisplayOptions(app->preferences, app->anthropic);
    parts.diffOptions = options;
    // `parts` is moved from here and must not be used again; `options` is a separate pointer, so
    // it can still be adopted below.
    auto *view = new DetailView(model, std::move(parts), parent);
    options->setParent(view);
    // The menu owns the save shortcut and posts "saveFile"; only the window it was meant for saves.
    app->notifications.subscribe(NotificationNames::saveFile, view, [view](const Notification &) {
        if (view->window()->isActiveWindow())
            view->saveCurrentFile();
    });
    return view;
}

} // namespace DetailPane
