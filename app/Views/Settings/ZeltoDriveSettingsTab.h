#pragma once

#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"

#include <QWidget>

class Prompter;
class QPushButton;
class QStackedWidget;

/// The settings sheet's ZeltoDrive tab: the same settings as the ZeltoDrive sheet, each
/// stored as it is typed, with buttons that open that sheet for the rest.
class ZeltoDriveSettingsTab : public QWidget {
    Q_OBJECT
public:
    /// The folder chooser and the connection test's outcome go through `prompter` (not owned).
    ZeltoDriveSettingsTab(ZeltoDriveSettingsModel::Dependencies deps, Prompter &prompter, QWidget *parent = nullptr);

    ZeltoDriveSettingsModel &model() const { return *m_model; }

private:
    QWidget *header();
    void sync();
    void showTestResult();

    ZeltoDriveSettingsModel *m_model;
    Prompter &m_prompter;
    QStackedWidget *m_auth = nullptr;
    QPushButton *m_test = nullptr;
};
