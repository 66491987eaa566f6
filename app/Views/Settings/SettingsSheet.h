#pragma once

#include "ViewModels/Settings/ClaudeSettingsModel.h"
#include "ViewModels/Settings/CliToolsModel.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"

#include <QDialog>
#include <optional>

class Logger;
class Preferences;
class QTabWidget;
class SettingsViewModel;

/// The settings sheet of a main window: one tab per area, every control stored the moment it
/// changes, and every control redrawn when its preference changes elsewhere (an import, a
/// reset, another window's sheet).
class SettingsSheet : public QDialog {
    Q_OBJECT
public:
    /// The Claude AI tab shows only when `claude` is given (it needs the window and the key store),
    /// the CLI Tools tab only when `cliTools` is, the ZeltoDrive tab only when `zeltoDrive` is.
    SettingsSheet(Preferences &prefs, Logger &logger, std::optional<ClaudeSettingsModel::Dependencies> claude = {},
                  std::optional<CliToolsModel::Dependencies> cliTools = {}, QWidget *parent = nullptr,
                  std::optional<ZeltoDriveSettingsModel::Dependencies> zeltoDrive = {});

    QTabWidget *tabs() const { return m_tabs; }
    SettingsViewModel &model() const { return *m_model; }

    void exportSettings();
    void importSettings();
    void resetSettings();

private:
    QWidget *generalTab();
    QWidget *appearanceTab();
    QWidget *optionsTab();
    QWidget *advancedTab();

    SettingsViewModel *m_model;
    QTabWidget *m_tabs;
};
