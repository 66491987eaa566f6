#pragma once

#include <QDialog>

class CloneDialogViewModel;
class Prompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

/// "Clone from GitHub": a URL, a folder, optional credentials, progress and Cancel. Emits
/// cloned() with the new folder once git has finished, then closes.
class CloneDialog : public QDialog {
    Q_OBJECT
public:
    /// The sign-in controls show only where `model` offers sign-in. The folder chooser and a
    /// failed clone go through `prompter` (not owned).
    CloneDialog(CloneDialogViewModel &model, Prompter &prompter, QWidget *parent = nullptr);

Q_SIGNALS:
    void cloned(const QString &path);
    void signInRequested();

private:
    void sync();
    void chooseFolder();

    CloneDialogViewModel &m_model;
    Prompter &m_prompter;
    QLineEdit *m_url;
    QLineEdit *m_folder;
    QPushButton *m_browse;
    QLabel *m_caption;
    QCheckBox *m_private;
    QWidget *m_authSection;
    QLabel *m_accountState;
    QPushButton *m_signIn;
    QPushButton *m_signOut;
    QWidget *m_deviceFlow;
    QWidget *m_codeBox;
    QLabel *m_code;
    QCheckBox *m_manual;
    QWidget *m_manualFields;
    QLineEdit *m_username;
    QLineEdit *m_password;
    QProgressBar *m_progressBar;
    QLabel *m_progress;
    QPushButton *m_cancel;
    QPushButton *m_clone;
};
