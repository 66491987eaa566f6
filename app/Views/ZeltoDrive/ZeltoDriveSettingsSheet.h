#pragma once

#include <QDialog>

class Prompter;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;
class SegmentedControl;
class ZeltoDriveSettingsModel;

/// The ZeltoDrive settings sheet: how ZeltoDrive signs in to GitHub, its local folder, a test
/// of what can be tested, and Save. Closing it any other way stores nothing but the
/// authentication choice, which is stored as it changes.
class ZeltoDriveSettingsSheet : public QDialog {
    Q_OBJECT
public:
    /// `model` is in sheet mode and outlives the sheet; the folder chooser goes through
    /// `prompter` (not owned).
    ZeltoDriveSettingsSheet(ZeltoDriveSettingsModel &model, Prompter &prompter, QWidget *parent = nullptr);

    ZeltoDriveSettingsModel &model() const { return m_model; }

Q_SIGNALS:
    /// "Sign in with GitHub": whoever made the sheet shows the GitHub sign-in.
    void signInRequested();

private:
    QWidget *aboutPanel();
    QWidget *gitHubBlock();
    QWidget *storageBlock();
    QWidget *statusPanel();
    void sync();

    ZeltoDriveSettingsModel &m_model;
    Prompter &m_prompter;
    SegmentedControl *m_method = nullptr;
    QStackedWidget *m_auth = nullptr;
    QStackedWidget *m_oauthStates = nullptr;
    QLabel *m_signedIn = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_statusNote = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_saveError = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_save = nullptr;
};
