#pragma once

#include <QWidget>

class ClaudeSettingsModel;
class Prompter;
class SettingsViewModel;

/// The "Claude AI" tab: the application's key with Save and Test Connection, the window's
/// model, the AI features switch, the month's usage and the cache duration.
class ClaudeSettingsTab : public QWidget {
    Q_OBJECT
public:
    /// The connection test's outcome is shown through `prompter` (not owned).
    ClaudeSettingsTab(ClaudeSettingsModel &model, SettingsViewModel &settings, Prompter &prompter,
                      QWidget *parent = nullptr);
};
