#pragma once

#include "ViewModels/Settings/ClaudeSettingsModel.h"
#include "ViewModels/Settings/CliToolsModel.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"
#include "Services/Prompter.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class Prompter;
class QListWidget;
class QTabWidget;
class SettingsViewModel;
class ZeltoDriveSettingsTab;

/// The settings sheet of a main window: one tab per area, every control stored the moment it
/// changes, and every control redrawn when its preference changes elsewhere (an import, a
/// reset, another window's sheet).
class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    /// What the tabs that act for one window need: the Claude AI tab the window and the key
    /// store; the GitHub tab is made by the application on the sheet
    /// (MainWindowSlots::createGitHubSettingsTab).
    struct WindowTabs {
        ClaudeSettingsModel::Dependencies claude;
        std::function<QWidget *(QWidget *parent)> gitHubTab;
    };

    /// Shows and edits the settings through `model`; every question the sheet and its tabs ask
    /// goes through `prompter` (neither owned; both must outlive the sheet). The Claude AI and
    /// GitHub tabs show only when `window` is given, the CLI Tools tab only when `cliTools` is,
    /// the ZeltoDrive tab only when `zeltoDrive` is.
    SettingsSheet(SettingsViewModel &model, Prompter &prompter, std::optional<WindowTabs> window = {},
                  std::optional<CliToolsModel::Dependencies> cliTools = {}, QWidget *parent = nullptr,
                  std::optional<ZeltoDriveSettingsModel::Dependencies> zeltoDrive = {});

    /// The pages, one per section; their own tab bar is hidden.
    QTabWidget *tabs() const { return m_tabs; }
    /// The list of sections down the side that chooses the page.
    QListWidget *sections() const { return m_sections; }
    SettingsViewModel &model() const { return *m_model; }

    void exportSettings();
    void importSettings();
    void resetSettings();

    /// Closing (the close button, Escape, the window's own close) keeps what every key and
    /// token field holds, as every other field is kept as it changes: a typed Anthropic key or
    /// GitHub token is saved, and said saved once stored (the sheet closes once the key is
    /// stored, and stays open with the store's reason when it could not be). An entry that is
    /// no key or token (empty, blank, a line break inside), in any of the sheet's fields, is not
    /// stored and removes nothing: one alert says so, naming each such field, and the sheet
    /// closes.
    void done(int result) override;

Q_SIGNALS:
    /// "Open Log Viewer" was clicked; the application opens its one log window.
    void logViewerRequested();

private:
    QWidget *generalTab();
    QWidget *appearanceTab();
    QWidget *optionsTab();
    QWidget *advancedTab();

    SettingsViewModel *m_model;
    QTabWidget *m_tabs;
    Prompter *m_prompter;
    QListWidget *m_sections = nullptr;
    ClaudeSettingsModel *m_claude = nullptr;
    CliToolsModel *m_cliTools = nullptr;
    ZeltoDriveSettingsTab *m_zeltoDrive = nullptr;
    std::optional<int> m_closeAfterSave; ///< the result to close with once the typed key is stored
};
