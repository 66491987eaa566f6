#pragma once

#include <QDialog>

class CreateRepositoryViewModel;
class Prompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// "Create New Repository": name, description, visibility and where the local copy goes.
class CreateRepositoryDialog : public QDialog {
    Q_OBJECT
public:
    /// The folder chooser and a failure go through `prompter` (not owned).
    CreateRepositoryDialog(CreateRepositoryViewModel &model, Prompter &prompter, QWidget *parent = nullptr);

    /// Closing the dialog, however (Cancel, Escape, the window's close), stops what it started.
    void reject() override;

private:
    void sync();

    CreateRepositoryViewModel &m_model;
    Prompter &m_prompter;
    QLineEdit *m_name;
    QLineEdit *m_description;
    QCheckBox *m_private;
    QCheckBox *m_localCopy;
    QWidget *m_localSection;
    QLineEdit *m_localPath;
    QCheckBox *m_openAfter;
    QLabel *m_error;
    QLabel *m_progress;
    QLabel *m_signInHint;
    QPushButton *m_create;
    QPushButton *m_cancel;
};
