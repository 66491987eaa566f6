#pragma once

#include <QWidget>

class GitHubSettingsModel;

/// The "GitHub" tab of the settings sheet: the window's Git identity with "Get from Git" and
/// "Apply to Global Git Config", the repository settings, the GitHub account (sign-in or a
/// personal access token), the merge tool, and backup, restore and reset of the Git settings.
/// Binds to its model; the token field is write-only and never filled from the key store. A
/// window's sheet gets it from MainWindowSlots::createGitHubSettingsTab.
class GitHubSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit GitHubSettingsTab(GitHubSettingsModel &model, QWidget *parent = nullptr);

    GitHubSettingsModel &model() const { return m_model; }

    /// Keeps what the token field holds as the sheet closes, as Save Token does: a token is
    /// saved, and said saved once the store took it. Returns what closing must say of an entry
    /// that is no token, naming the field; empty when there is none.
    QString keepTypedToken();

Q_SIGNALS:
    /// "Sign in with GitHub" was clicked.
    void signInRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    GitHubSettingsModel &m_model;
    bool m_tokenStateRead = false;
};
