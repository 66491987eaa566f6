#pragma once

#include "ViewModels/Settings/ClaudeSettingsModel.h"

#include <QWidget>

#include <functional>

class GitHubService;
class GitHubSettingsModel;
class Prompter;

/// The "GitHub" tab of the settings sheet: the window's Git identity with "Get from Git" and
/// "Apply to Global Git Config", the repository settings, the GitHub account (sign-in or a
/// personal access token), the merge tool, and backup, restore and reset of the Git settings.
/// Binds to its model; the token field is write-only and never filled from the key store.
class GitHubSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit GitHubSettingsTab(GitHubSettingsModel &model, QWidget *parent = nullptr);

    /// The tab of a window's settings sheet, built when first shown: its model on the window's
    /// services, the application's prompter and GitHub account service (`gitHub` may give none),
    /// and "Sign in with GitHub" opening the application's sign-in sheet.
    static QWidget *create(const ClaudeSettingsModel::Dependencies &window, Prompter &prompter,
                           std::function<GitHubService *()> gitHub, QWidget *parent);

    GitHubSettingsModel &model() const { return m_model; }

Q_SIGNALS:
    /// "Sign in with GitHub" was clicked.
    void signInRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    GitHubSettingsModel &m_model;
    bool m_tokenStateRead = false;
};
