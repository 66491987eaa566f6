/*
 * Offers two ways to authenticate, each on its own panel: signing in through the browser with a
 * code, or pasting a personal access token. The view model owns all state; the buttons and fields
 * call its slots directly, and its changed() signal brings control back to sync(), which picks the
 * visible pages and fills in the texts. The pages are chosen by index, so the order in which the
 * constructor adds them is part of the contract with sync(). The model is held by reference and
 * must outlive the sheet.
 */
#include "GitHubSignInSheet.h"

#include <Views/FixedRichText.h>

#include "TokenHelpSheet.h"
#include "ViewModels/GitHub/GitHubSignInViewModel.h"


#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Makes a small explanatory label. It is disabled purely to get the greyed palette, and plain text
// so that a notice filled in later by sync() is not read as markup. Two callers pass an empty
// string for that reason.
QLabel *centredCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    return label;
}

} // namespace

// Builds both panels up front, even though one shows at a time, so sync() can write to the widgets
// of hidden pages without checking for them. The connections and the first sync() come last, once
// the widgets exist.
GitHubSignInSheet::GitHubSignInSheet(GitHubSignInViewModel &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setObjectName(QStringLiteral("gitHubSignInSheet"));
    setWindowTitle(QStringLiteral("GitHub Authentication"));
    setFixedSize(450, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto *title = FixedRichText::label(QStringLiteral("<b style='font-size:16pt'>GitHub Authentication</b>"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(centredCaption(QStringLiteral("Connect to GitHub to access your repositories"), this));

    // Outer stack: index 0 is the OAuth panel, index 1 the token panel. sync() relies on these
    // numbers, so a new panel belongs after them or needs a change there.
    m_panels = new QStackedWidget(this);
    // OAuth panel.
    auto *oauth = new QWidget(m_panels);
    auto *oauthLayout = new QVBoxLayout(oauth);
    oauthLayout->addWidget(FixedRichText::label(QStringLiteral("<b>Recommended: OAuth Authentication</b>"), oauth), 0, Qt::AlignHCenter);
    oauthLayout->addWidget(centredCaption(QStringLiteral("Sign in with your GitHub account for secure access"), oauth));
    // Inner stack, one page for each display state: 0 signed in, 1 waiting for the browser, 2
    // signed out. The addWidget() calls below fix these numbers, and the switch in sync() must
    // match them.
    m_oauthStates = new QStackedWidget(oauth);
    {
        auto *signedIn = new QWidget(m_oauthStates);
        auto *l = new QVBoxLayout(signedIn);
        m_signedIn = new QLabel(signedIn);
        m_signedIn->setTextFormat(Qt::PlainText);
        m_signedIn->setStyleSheet(QStringLiteral("background: rgba(46,157,68,0.12); color: #2e9d44; padding: 8px; "
                                                 "border-radius: 8px;"));
        auto *signOut = new QPushButton(QStringLiteral("Sign Out"), signedIn);
        l->addWidget(m_signedIn, 0, Qt::AlignHCenter);
        l->addWidget(signOut, 0, Qt::AlignHCenter);
        connect(signOut, &QPushButton::clicked, &m_model, &GitHubSignInViewModel::signOut);
        m_oauthStates->addWidget(signedIn);

        auto *waiting = new QWidget(m_oauthStates);
        auto *w = new QVBoxLayout(waiting);
        auto *spinRow = new QHBoxLayout;
        auto *spinner = new QProgressBar(waiting);
        // A range of 0 to 0 makes the progress bar a busy indicator, as there is no measurable
        // progress while the user is in the browser.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(80);
        spinner->setTextVisible(false);
        spinRow->addStretch(1);
        spinRow->addWidget(spinner);
        m_waitingFor = new QLabel(waiting);
        m_waitingFor->setObjectName(QStringLiteral("waitingFor"));
        spinRow->addWidget(m_waitingFor);
        spinRow->addStretch(1);
        w->addLayout(spinRow);
        m_browserOpened = centredCaption(QString(), waiting);
        m_browserOpened->setObjectName(QStringLiteral("browserOpened"));
        w->addWidget(m_browserOpened);
        // The address comes from the server: plain text, selectable so it can be copied.
        m_verificationNotice = new QLabel(waiting);
        m_verificationNotice->setObjectName(QStringLiteral("verificationNotice"));
        m_verificationNotice->setTextFormat(Qt::PlainText);
        m_verificationNotice->setWordWrap(true);
        m_verificationNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        w->addWidget(m_verificationNotice);
        auto *codeBox = new QFrame(waiting);
        codeBox->setObjectName(QStringLiteral("codeBox"));
        // The #codeBox selector confines the tinted background and rounded corners to the frame; a
        // bare rule would also apply to the labels inside it.
        codeBox->setStyleSheet(QStringLiteral("#codeBox { background: rgba(10,132,255,0.10); border-radius: 10px; }"));
        auto *c = new QVBoxLayout(codeBox);
        c->addWidget(centredCaption(QStringLiteral("Enter this code:"), codeBox));
        m_code = new QLabel(codeBox);
        m_code->setTextFormat(Qt::PlainText);
        m_code->setObjectName(QStringLiteral("deviceCode"));
        m_code->setAlignment(Qt::AlignCenter);
        // Selectable, so the code can still be copied by hand whatever the clipboard notice below
        // it says.
        m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_code->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 24pt; font-weight: bold; "
                                             "color: palette(highlight);"));
        c->addWidget(m_code);
        m_clipboardNotice = centredCaption(QString(), codeBox);
        m_clipboardNotice->setObjectName(QStringLiteral("clipboardNotice"));
        c->addWidget(m_clipboardNotice);
        w->addWidget(codeBox);
        auto *again = new QPushButton(QStringLiteral("Open GitHub Again"), waiting);
        w->addWidget(again, 0, Qt::AlignHCenter);
        // Goes to a separate model slot from the sign-in button, so reopening the page is not the
        // same request as starting a sign-in.
        connect(again, &QPushButton::clicked, &m_model, &GitHubSignInViewModel::openVerificationPageAgain);
        m_oauthStates->addWidget(waiting);

        auto *signedOut = new QWidget(m_oauthStates);
        auto *o = new QVBoxLayout(signedOut);
        auto *signIn = new QPushButton(QStringLiteral("Sign in with GitHub"), signedOut);
        signIn->setObjectName(QStringLiteral("signInButton"));
        signIn->setMinimumHeight(36);
        o->addWidget(signIn, 0, Qt::AlignHCenter);
        o->addWidget(centredCaption(QStringLiteral("Opens your browser to authorize access"), signedOut));
        connect(signIn, &QPushButton::clicked, &m_model, &GitHubSignInViewModel::signIn);
        m_oauthStates->addWidget(signedOut);
    }
    oauthLayout->addWidget(m_oauthStates);
    // Sits below the inner stack rather than on one of its pages, so an error remains visible
    // whichever state the sign-in falls back to. It belongs to the OAuth panel and is not seen on
    // the token panel.
    m_error = new QLabel(oauth);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("signInError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #d0312d; font-size: 9pt;"));
    oauthLayout->addWidget(m_error);
    oauthLayout->addStretch(1);
    m_panels->addWidget(oauth);

    // Token panel.
    auto *pat = new QWidget(m_panels);
    auto *patLayout = new QVBoxLayout(pat);
    patLayout->addWidget(FixedRichText::label(QStringLiteral("<b>Alternative: Personal Access Token</b>"), pat), 0, Qt::AlignHCenter);
    auto *hintRow = new QHBoxLayout;
    hintRow->addWidget(centredCaption(QStringLiteral("Enter your GitHub personal access token"), pat), 1);
    auto *help = new QPushButton(QStringLiteral("?"), pat);
    help->setObjectName(QStringLiteral("tokenHelpButton"));
    help->setFixedWidth(28);
    help->setToolTip(QStringLiteral("Learn how to create a personal access token"));
    hintRow->addWidget(help);
    patLayout->addLayout(hintRow);
    m_token = new QLineEdit(pat);
    // Masks the token on screen; text() still returns the real characters, which sync() needs for
    // its comparison.
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(QStringLiteral("ghp_xxxxxxxxxxxx"));
    m_token->setAccessibleName(QStringLiteral("GitHub Personal Access Token"));
    patLayout->addWidget(m_token);
    m_saveToken = new QPushButton(QStringLiteral("Save Token"), pat);
    patLayout->addWidget(m_saveToken, 0, Qt::AlignHCenter);
    m_tokenStatus = new QLabel(pat);
    m_tokenStatus->setTextFormat(Qt::PlainText);
    m_tokenStatus->setWordWrap(true);
    patLayout->addWidget(m_tokenStatus);
    patLayout->addStretch(1);
    m_panels->addWidget(pat);
    layout->addWidget(m_panels, 1);

    m_usePAT = new QCheckBox(QStringLiteral("Use Personal Access Token instead of OAuth"), this);
    // Set before toggled() is connected, so taking over the model's choice does not call the
    // setter again.
    m_usePAT->setChecked(model.usePersonalAccessToken());
    layout->addWidget(m_usePAT);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_continue = new QPushButton(QStringLiteral("Continue"), this);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_continue);
    layout->addLayout(buttons);

    connect(m_usePAT, &QCheckBox::toggled, &m_model, &GitHubSignInViewModel::setUsePersonalAccessToken);
    connect(m_token, &QLineEdit::textEdited, &m_model, &GitHubSignInViewModel::setToken);
    // Return in the field and the button share one slot. Return is not held back by the button's
    // disabled state, so saveToken() can also be called with an empty token.
    connect(m_token, &QLineEdit::returnPressed, &m_model, &GitHubSignInViewModel::saveToken);
    connect(m_saveToken, &QPushButton::clicked, &m_model, &GitHubSignInViewModel::saveToken);
    connect(help, &QPushButton::clicked, this, [this] {
        auto *sheet = new TokenHelpSheet(m_model.webRoot(), this);
        // Each click builds a new help sheet, so it must delete itself on closing; otherwise they
        // would pile up as children of this sheet until it is destroyed. open() does not block, so
        // the sign-in carries on underneath.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_model, &GitHubSignInViewModel::changed, this, &GitHubSignInSheet::sync);
    sync();
}

// The stored token is requested on showing, not on construction, so building the sheet does not
// trigger the load. Show events can come more than once, and each one asks the model again.
void GitHubSignInSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_model.loadStoredToken();
}

// Copies the model's whole state into the widgets on each changed() signal. It covers the hidden
// pages too, so a page is already up to date when the stack switches to it.
void GitHubSignInSheet::sync()
{
    m_panels->setCurrentIndex(m_model.usePersonalAccessToken() ? 1 : 0);
    // The numbers follow the order in which the pages were added to the inner stack. There is no
    // default branch, so a display value without a case would leave the previous page showing.
    switch (m_model.display()) {
    case GitHubSignInViewModel::Display::signedIn: m_oauthStates->setCurrentIndex(0); break;
    case GitHubSignInViewModel::Display::waiting: m_oauthStates->setCurrentIndex(1); break;
    case GitHubSignInViewModel::Display::signedOut: m_oauthStates->setCurrentIndex(2); break;
    }
    m_signedIn->setText(QStringLiteral("✔ ") + m_model.signedInText());
    m_code->setText(m_model.userCode());
    // The label's parent is the code box frame, so this hides the caption, the code and the
    // clipboard notice together while there is no code. Moving m_code into another container would
    // change what gets hidden.
    m_code->parentWidget()->setVisible(!m_model.userCode().isEmpty());
    m_clipboardNotice->setText(m_model.clipboardNotice());
    m_verificationNotice->setText(m_model.verificationNotice());
    m_verificationNotice->setVisible(!m_model.verificationNotice().isEmpty());
    m_waitingFor->setText(m_model.waitingText());
    m_browserOpened->setText(m_model.browserNotice());
    m_browserOpened->setVisible(!m_model.browserNotice().isEmpty());
    m_error->setText(m_model.error());
    m_error->setVisible(!m_model.error().isEmpty());
    // Writes only on a real difference. While the user types, the model normally holds the same
    // text already, and an unconditional setText() would throw the cursor to the end after each
    // key. setText() does not emit textEdited, so this cannot loop back into setToken().
    if (m_token->text() != m_model.token())
        m_token->setText(m_model.token());
    m_saveToken->setEnabled(!m_model.token().isEmpty());
    m_tokenStatus->setText(m_model.tokenStatus());
    // The model alone decides when Continue is available, for both panels; accepting then just
    // closes the sheet with the accepted result.
    m_continue->setEnabled(m_model.canContinue());
}

#include "moc_GitHubSignInSheet.cpp"
