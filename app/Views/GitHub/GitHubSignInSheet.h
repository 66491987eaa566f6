/*
 * Declares a modal-style sheet whose widgets are views onto a sign-in model that it references but
 * does not own. User input goes to the model, and sync() brings the result back.
 */
#pragma once

#include <QDialog>

class GitHubSignInViewModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

/// "GitHub Authentication": device-flow sign-in, or a personal access token.
class GitHubSignInSheet : public QDialog {
    Q_OBJECT
public:
    explicit GitHubSignInSheet(GitHubSignInViewModel &model, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    GitHubSignInViewModel &m_model;
    // Page 0 is OAuth, page 1 the token form.
    QStackedWidget *m_panels;
    QStackedWidget *m_oauthStates;
    QLabel *m_signedIn;
    QLabel *m_code;
    QLabel *m_clipboardNotice;
    QLabel *m_waitingFor = nullptr;
    QLabel *m_browserOpened;
    QLabel *m_verificationNotice;
    QLabel *m_error;
    QLineEdit *m_token;
    QPushButton *m_saveToken;
    QLabel *m_tokenStatus;
    QCheckBox *m_usePAT;
    QPushButton *m_continue;
};
