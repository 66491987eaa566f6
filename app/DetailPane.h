#pragma once

struct AppServices;
class DetailView;
class DetailViewModel;
class EditorDocument;
class QWidget;

/// The window's detail pane, put together from the application's services: the pane itself
/// only lays out the widgets its view model asks for, and what it builds (the editors, the
/// terminal, the execution sheet, the empty state) is made here.
namespace DetailPane {

/// A pane showing `model`, whose editors edit `document` (neither owned; both, and `services`,
/// must outlive the pane). The menu's "saveFile" saves its editor while its window is active.
DetailView *create(DetailViewModel &model, EditorDocument &document, const AppServices &services,
                   QWidget *parent = nullptr);

} // namespace DetailPane
