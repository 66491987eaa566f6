/*
 * Shows numbered instructions for making a personal access token, with a button that opens the
 * matching settings page in the browser. Everything is built in the constructor: the purpose
 * selects the texts, and the server address selects the page. The sheet neither receives a token
 * nor reports one back; both Done and the shortcut simply accept it.
 */
#include "TokenHelpSheet.h"

#include <Views/FixedRichText.h>

#include "ViewModels/GitHub/GitHubSignInViewModel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// The purpose is only read during construction and not stored, so one sheet cannot switch between
// the two sets of texts later.
TokenHelpSheet::TokenHelpSheet(const QUrl &webRoot, QWidget *parent, Purpose purpose) : QDialog(parent)
{
    setObjectName(QStringLiteral("tokenHelpSheet"));
    setWindowTitle(QStringLiteral("Creating a GitHub Personal Access Token"));
    setFixedSize(500, 400);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    const bool forDrive = purpose == Purpose::zeltoDrive;
    layout->addWidget(FixedRichText::label(QStringLiteral("<b style='font-size:14pt'>Creating a GitHub Personal Access Token</b>"), this));
    if (forDrive) {
        auto *subtitle = new QLabel(QStringLiteral("Required for ZeltoDrive integration"), this);
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(subtitle);
    }
    layout->addWidget(FixedRichText::label(forDrive ? QStringLiteral("<b>Steps to create a token:</b>")
                                          : QStringLiteral("Follow these steps to create a personal access token:"),
                                 this));
    // Both branches name QStringList because a bare braced list cannot be an operand of the
    // conditional operator. The rows below are built from whichever list is chosen, so steps can
    // be added or removed here alone.
    const QStringList steps = forDrive ? QStringList{
        QStringLiteral("1. Go to GitHub Settings > Developer settings"),
        QStringLiteral("2. Click \"Personal access tokens\" > \"Tokens (classic)\""),
        QStringLiteral("3. Click \"Generate new token\" > \"Generate new token (classic)\""),
        QStringLiteral("4. Give it a name like \"ZeltoDrive\""),
        QStringLiteral("5. Select scopes: repo (full control)"),
        QStringLiteral("6. Click \"Generate token\" and copy it"),
    } : QStringList{
        QStringLiteral("Go to GitHub Settings → Developer settings → Personal access tokens"),
        QStringLiteral("Click 'Generate new token (classic)'"),
        QStringLiteral("Give your token a descriptive name"),
        QStringLiteral("Select scopes: 'repo' for full repository access"),
        QStringLiteral("Click 'Generate token' and copy the token immediately"),
    };
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("helpSteps"));
    // Has the style sheet's background painted on this plain container widget.
    box->setAttribute(Qt::WA_StyledBackground);
    // Limited by object name, so the step labels inside do not each get the same background and
    // corners.
    box->setStyleSheet(QStringLiteral("#helpSteps { background: palette(base); border-radius: 8px; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setSpacing(12);
    for (int i = 0; i < steps.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *number = new QLabel(QString::number(i + 1), box);
        // A fixed 20 by 20 square with the 10 pixel corner radius set below becomes a circle,
        // since the radius is half the side. Change the two together.
        number->setFixedSize(20, 20);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("background: palette(highlight); color: white; border-radius: 10px; "
                                             "font-weight: 600; font-size: 9pt;"));
        auto *text = new QLabel(steps.at(i), box);
        text->setWordWrap(true);
        // Aligned to the top so that the badge stays beside the first line when a long step wraps.
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        boxLayout->addLayout(row);
    }
    layout->addWidget(box);
    if (!forDrive) {
        auto *warning = new QLabel(QStringLiteral("Important: Store your token securely. GitHub will not show it again!"), this);
        warning->setStyleSheet(QStringLiteral("color: #e67e22; font-size: 9pt;"));
        layout->addWidget(warning);
    }
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("Open GitHub Settings"), this);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    buttons->addWidget(open);
    buttons->addStretch(1);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    // Worked out now and captured by value. webRoot is a reference that may be gone by the time
    // the button is clicked, whereas the copied address lives as long as the connection.
    const QUrl page = GitHubSignInViewModel::tokenSettingsPage(webRoot);
    connect(open, &QPushButton::clicked, this, [page] { QDesktopServices::openUrl(page); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // Escape closes it as every dialog; Ctrl+Escape too, the key the sheet's own texts promise.
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QDialog::accept);
}

#include "moc_TokenHelpSheet.cpp"
