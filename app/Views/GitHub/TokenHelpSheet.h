#pragma once

#include <QDialog>
#include <QUrl>

/// How to create a personal access token, with a button that opens the token settings page.
class TokenHelpSheet : public QDialog {
    Q_OBJECT
public:
    /// The sign-in sheet's help, or the one ZeltoDrive's token fields show (its own texts).
    enum class Purpose { signIn, zeltoDrive };

    /// `webRoot` is the GitHub server the page lies on (empty: the public one).
    explicit TokenHelpSheet(const QUrl &webRoot, QWidget *parent = nullptr, Purpose purpose = Purpose::signIn);
};
