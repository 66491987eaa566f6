#pragma once

#include <QDialog>
#include <QUrl>

/// How to create a personal access token, with a button that opens the token settings page.
class TokenHelpSheet : public QDialog {
    Q_OBJECT
public:
    /// `webRoot` is the GitHub server the page lies on (empty: the public one).
    explicit TokenHelpSheet(const QUrl &webRoot, QWidget *parent = nullptr);
};
