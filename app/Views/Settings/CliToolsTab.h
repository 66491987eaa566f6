#pragma once

#include <QScrollArea>

class CliToolsModel;
class Prompter;
class SettingsViewModel;

/// The "CLI Tools" tab: extra parameters for each command-line tool, the keys the tools use
/// for the three API providers with a check of each, whether Claude Code can be found, and
/// the terminal options. Test outcomes come up in the "Connection Test" alert; a key that
/// could not be read or stored says so under its field.
class CliToolsTab : public QScrollArea {
    Q_OBJECT
public:
    /// Test outcomes are shown through `prompter` (not owned).
    CliToolsTab(CliToolsModel &model, SettingsViewModel &settings, Prompter &prompter, QWidget *parent = nullptr);
};
