#pragma once

#include <QDialog>

class Prompter;

/// The about window, 400 x 500: the application's icon, name, version and build number and
/// its tagline, with "Credits" (a window-modal alert naming the team, the components the
/// program is built on and whom it thanks; closing it returns here) and "OK", the default
/// button, which closes the window.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    /// `version` and `buildNumber` as the program knows them; empty ones read 1.1.0 and 1.
    /// The credits are shown through `prompter` (not owned).
    AboutWindow(const QString &version, const QString &buildNumber, Prompter &prompter, QWidget *parent = nullptr);

    /// Shows the credits alert, as the button does; returns when it is closed.
    void showCredits();

private:
    Prompter &m_prompter;
};
