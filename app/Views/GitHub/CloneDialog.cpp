/*
 * Builds the form for cloning a repository and keeps it in step with a CloneDialogViewModel, which
 * holds the values and does the work. What the user types or ticks goes straight to the model; the
 * model answers with changed(), on which sync() sets what is shown and enabled from the model's
 * state. A finished clone passes its path on and closes the dialog, while a failed one raises an
 * alert and leaves the form open. Folder picking and alerts go through the Prompter given to the
 * constructor.
 */
#include "CloneDialog.h"

#include <Views/FixedRichText.h>

#include "Services/Prompter.h"
#include "ViewModels/GitHub/CloneDialogViewModel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CloneDialog::CloneDialog(CloneDialogViewModel &model, Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setObjectName(QStringLiteral("cloneDialog"));
    setWindowTitle(QStringLiteral("Clone from GitHub"));
    setMinimumWidth(500);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    auto *title = FixedRichText::label(QStringLiteral("<b style='font-size:16pt'>Clone from GitHub</b><br>"
                                            "Clone a repository from GitHub or any Git URL"),
                             this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    layout->addWidget(FixedRichText::label(QStringLiteral("<b>Repository URL</b>"), this));
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("cloneUrl"));
    m_url->setPlaceholderText(QStringLiteral("https://github.com/username/repository.git"));
    m_url->setAccessibleName(QStringLiteral("Repository URL"));
    // The URL is copied from the model only here. sync() never writes this field, so a later
    // change of the model's URL would not show up in it.
    m_url->setText(model.url());
    layout->addWidget(m_url);
    auto *urlHint = new QLabel(QStringLiteral("Enter the Git repository URL (HTTPS or SSH)"), this);
    urlHint->setEnabled(false);
    layout->addWidget(urlHint);

    layout->addWidget(FixedRichText::label(QStringLiteral("<b>Clone to</b>"), this));
    auto *folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("cloneFolder"));
    m_folder->setAccessibleName(QStringLiteral("Clone to"));
    m_folder->setPlaceholderText(QStringLiteral("Select destination folder"));
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);
    layout->addLayout(folderRow);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setObjectName(QStringLiteral("cloneCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setEnabled(false);
    layout->addWidget(m_caption);

    m_private = new QCheckBox(QStringLiteral("Private Repository"), this);
    m_private->setObjectName(QStringLiteral("clonePrivate"));
    m_private->setToolTip(QStringLiteral("Enable this if cloning a private repository that requires authentication"));
    layout->addWidget(m_private);

    m_authSection = new QWidget(this);
    auto *auth = new QVBoxLayout(m_authSection);
    auth->setContentsMargins(16, 0, 0, 0);
    auth->addWidget(FixedRichText::label(QStringLiteral("<b>Authentication</b>"), m_authSection));
    auto *accountRow = new QHBoxLayout;
    m_accountState = new QLabel(m_authSection);
    // Our markup around the account name, which is escaped.
    FixedRichText::mark(m_accountState);
    m_signIn = new QPushButton(QStringLiteral("Sign in with GitHub"), m_authSection);
    m_signOut = new QPushButton(QStringLiteral("Sign Out"), m_authSection);
    m_signOut->setFlat(true);
    accountRow->addWidget(m_accountState, 1);
    accountRow->addWidget(m_signIn);
    accountRow->addWidget(m_signOut);
    auth->addLayout(accountRow);

    // A sign-in started from here (or anywhere else) shows its code while GitHub waits for it.
    m_deviceFlow = new QWidget(m_authSection);
    m_deviceFlow->setObjectName(QStringLiteral("cloneDeviceFlow"));
    auto *flow = new QVBoxLayout(m_deviceFlow);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *waitingRow = new QHBoxLayout;
    auto *spinner = new QProgressBar(m_deviceFlow);
    // A range of 0 to 0 makes Qt draw a moving busy bar, as there is no percentage to show while
    // waiting. The clone's own bar further down works the same way.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    auto *waiting = new QLabel(QStringLiteral("Waiting for authorization..."), m_deviceFlow);
    waitingRow->addWidget(spinner);
    waitingRow->addWidget(waiting, 1);
    flow->addLayout(waitingRow);
    m_codeBox = new QFrame(m_deviceFlow);
    m_codeBox->setObjectName(QStringLiteral("cloneDeviceCodeBox"));
    // The selector names the frame by its object name, so the grey background and rounded corners
    // stay off the labels inside it. Renaming the object without changing this string loses the
    // style.
    m_codeBox->setStyleSheet(QStringLiteral("#cloneDeviceCodeBox { background: rgba(128, 128, 128, 0.15); border-radius: 6px; }"));
    auto *codeLayout = new QVBoxLayout(m_codeBox);
    codeLayout->addWidget(new QLabel(QStringLiteral("Enter this code on GitHub:"), m_codeBox));
    m_code = new QLabel(m_codeBox);
    m_code->setObjectName(QStringLiteral("cloneDeviceCode"));
    m_code->setTextFormat(Qt::PlainText);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The code is set in a bold fixed-width font at 1.6 times the system size, so 10 points become
    // 16.
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setBold(true);
    codeFont.setPointSizeF(codeFont.pointSizeF() * 1.6);
    m_code->setFont(codeFont);
    m_code->setForegroundRole(QPalette::Link);
    codeLayout->addWidget(m_code);
    auto *copied = new QLabel(QStringLiteral("The code has been copied to your clipboard"), m_codeBox);
    copied->setEnabled(false);
    codeLayout->addWidget(copied);
    flow->addWidget(m_codeBox);
    auth->addWidget(m_deviceFlow);

    m_manual = new QCheckBox(QStringLiteral("Use manual authentication instead"), m_authSection);
    auth->addWidget(m_manual);
    m_manualFields = new QWidget(m_authSection);
    auto *manual = new QVBoxLayout(m_manualFields);
    manual->setContentsMargins(0, 0, 0, 0);
    m_username = new QLineEdit(m_manualFields);
    m_username->setPlaceholderText(QStringLiteral("Username"));
    m_username->setAccessibleName(QStringLiteral("Username"));
    m_password = new QLineEdit(m_manualFields);
    m_password->setPlaceholderText(QStringLiteral("Personal Access Token"));
    m_password->setAccessibleName(QStringLiteral("Personal Access Token"));
    m_password->setEchoMode(QLineEdit::Password);
    manual->addWidget(m_username);
    manual->addWidget(m_password);
    auto *manualHint = new QLabel(QStringLiteral("For manual authentication, use a personal access token"), m_manualFields);
    manualHint->setEnabled(false);
    manual->addWidget(manualHint);
    auth->addWidget(m_manualFields);
    layout->addWidget(m_authSection);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 0);
    m_progress = new QLabel(this);
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->setObjectName(QStringLiteral("cloneProgress"));
    m_progress->setTextFormat(Qt::PlainText);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_progress);
    layout->addStretch(1);

    // The box only places the buttons by role. Its accepted and rejected signals are left
    // unconnected, since a click on Clone must start the work with the dialog still open, and
    // Cancel has two meanings.
    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_clone = buttons->addButton(QStringLiteral("Clone"), QDialogButtonBox::AcceptRole);
    m_clone->setObjectName(QStringLiteral("cloneButton"));
    // Return in a text field presses Clone, as long as sync() has left the button enabled.
    m_clone->setDefault(true);
    layout->addWidget(buttons);

    // textEdited fires for the user's own edits and not for setText(), so text that sync() writes
    // into a field is not sent back to the model as if it had been typed.
    connect(m_url, &QLineEdit::textEdited, &m_model, &CloneDialogViewModel::setUrl);
    // A typed folder counts as much as a chosen one: it is where the clone goes.
    connect(m_folder, &QLineEdit::textEdited, &m_model, &CloneDialogViewModel::setDestinationFolder);
    connect(m_browse, &QPushButton::clicked, this, &CloneDialog::chooseFolder);
    connect(m_private, &QCheckBox::toggled, &m_model, &CloneDialogViewModel::setPrivateRepository);
    connect(m_manual, &QCheckBox::toggled, &m_model, &CloneDialogViewModel::setManualAuthentication);
    connect(m_username, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setUsername(text); });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setPassword(text); });
    connect(m_signIn, &QPushButton::clicked, this, &CloneDialog::signInRequested);
    connect(m_clone, &QPushButton::clicked, &m_model, &CloneDialogViewModel::startClone);
    // While git runs, Cancel stops it and the dialog stays; otherwise it closes the dialog.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model.isCloning())
            m_model.cancel();
        else
            reject();
    });
    connect(&m_model, &CloneDialogViewModel::changed, this, &CloneDialog::sync);
    // The path is announced before accept(), so directly connected listeners hear of the new clone
    // while the dialog is still open.
    connect(&m_model, &CloneDialogViewModel::cloned, this, [this](const QString &path) {
        Q_EMIT cloned(path);
        accept();
    });
    // Neither accept() nor reject() is called here: the form keeps its entries, and the user can
    // correct them and try again.
    connect(&m_model, &CloneDialogViewModel::failed, this, [this](const QString &message) {
        m_prompter.alert(QStringLiteral("Clone Failed"), message, {QStringLiteral("OK")}, Prompter::Style::Warning);
    });
    connect(m_signOut, &QPushButton::clicked, &m_model, &CloneDialogViewModel::signOut);
    // No changed() has reached the dialog yet, so this first call is what hides the sections that
    // do not apply and sets the buttons.
    sync();
}

// The line edit is not touched here. A chosen folder appears in it when the model reports
// changed() and sync() runs.
void CloneDialog::chooseFolder()
{
    m_model.chooseDestinationFolder(m_prompter);
}

// Safe to call repeatedly, since it derives everything from the model's current state. The URL,
// user name, token and tick marks flow only from the widgets to the model and are not written back
// here.
void CloneDialog::sync()
{
    const bool cloning = m_model.isCloning();
    // setText() moves the cursor to the end even when the text is the same. Without this
    // comparison, a changed() arriving during typing in the middle of the path would make the
    // cursor jump.
    if (m_folder->text() != m_model.destinationFolder())
        m_folder->setText(m_model.destinationFolder());
    m_caption->setText(m_model.destinationFolder().isEmpty() ? QString() : m_model.destinationCaption());
    // The inputs are locked while git runs, so the form goes on showing what the clone was started
    // with. Cancel stays usable, as it is the way to stop it.
    m_url->setEnabled(!cloning);
    m_folder->setEnabled(!cloning);
    m_browse->setEnabled(!cloning);
    m_private->setEnabled(!cloning);
    m_manual->setEnabled(!cloning);
    m_manualFields->setEnabled(!cloning);
    // The manual fields are children of this section, so for a public repository they stay hidden
    // even if manual authentication is ticked.
    m_authSection->setVisible(m_model.privateRepository());
    m_manualFields->setVisible(m_model.manualAuthentication());

    const bool signedIn = m_model.isSignedIn();
    if (signedIn) {
        const QString user = m_model.signedInUser();
        // This label renders markup, so the name is escaped: "a<b" shows as typed instead of
        // opening a tag. With no name known, the brackets are left out too.
        m_accountState->setText(QStringLiteral("<span style='color:#2e9d44'>✔ Authenticated with GitHub</span>")
                                + (user.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(user.toHtmlEscaped())));
    } else {
        m_accountState->setText(QStringLiteral("Sign in to clone private repositories"));
    }
    // When nobody is signed in and the model offers no sign-in, both buttons are hidden.
    m_signIn->setVisible(m_model.offersSignIn() && !signedIn);
    m_signOut->setVisible(signedIn);
    // Being signed in wins over a flow still reported as running. A running flow without a code
    // yet shows only the busy bar; the code box, nested in the same widget, joins it once the code
    // is there.
    const bool flowRunning = !signedIn && m_model.isDeviceFlowRunning();
    const QString code = flowRunning ? m_model.deviceFlowCode() : QString();
    m_deviceFlow->setVisible(flowRunning);
    m_codeBox->setVisible(!code.isEmpty());
    m_code->setText(code);

    m_progressBar->setVisible(cloning);
    m_progress->setVisible(cloning);
    m_progress->setText(m_model.progress());
    // The model alone decides whether a clone may start, so a new condition belongs in canClone()
    // and must be followed by changed() to reach the button.
    m_clone->setEnabled(m_model.canClone());
}

#include "moc_CloneDialog.cpp"
