#pragma once

#include <QWidget>

class CliProfilesModel;

/// The "CLI Profiles" tab: the terminal panel's colour profile (or custom colours), its font
/// size, and a preview of both.
class CliProfilesTab : public QWidget {
    Q_OBJECT
public:
    CliProfilesTab(CliProfilesModel &model, QWidget *parent = nullptr);
};
