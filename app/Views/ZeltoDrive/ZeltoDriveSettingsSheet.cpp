/*
 * Builds the settings dialog and keeps it in step with the model. The sheet holds no settings
 * itself: clicks go to the model, and its changed signal comes back through sync(), which rewrites
 * the state-dependent widgets the sheet keeps pointers to. The constructor runs the block builders
 * first, because they create the widgets sync() dereferences, and calls sync() last for the
 * opening state. Save only asks the model to save; the dialog is accepted when the model emits
 * saved, and until then it stays open, with any save error shown in the footer.
 */
#include "ZeltoDriveSettingsSheet.h"

#include "Views/Common/FormScrollArea.h"
#include "Views/Common/StatusColors.h"
#include "ZeltoDriveFields.h"

#include "Services/Icons.h"
#include "ViewModels/ZeltoDrive/ZeltoDriveSettingsModel.h"
#include "Views/Common/Dividers.h"
#include "Views/Common/SegmentedControl.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/ZeltoLogoView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A rounded panel tinted with `rgb` at a tenth of its strength.
QFrame *tintedPanel(const QString &name, const char *rgb, int radius, QWidget *parent)
{
    // The "#name" selector limits the style to this one frame. A bare background rule would also
    // apply to the labels and buttons inside it and tint them a second time.
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    // The first arg() fills %1 and %2 together and the second fills %3. With "78, 205, 196" and 12
    // the zeltoDriveAbout panel gets "#zeltoDriveAbout { background: rgba(78, 205, 196, 0.1);
    // border-radius: 12px; }".
    panel->setStyleSheet(QStringLiteral("#%1 { background: rgba(%2, 0.1); border-radius: %3px; }")
                             .arg(name, QLatin1String(rgb))
                             .arg(radius));
    return panel;
}

QLabel *symbol(const QString &name, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::icon(name, tint).pixmap(16, 16));
    return label;
}

} // namespace

ZeltoDriveSettingsSheet::ZeltoDriveSettingsSheet(ZeltoDriveSettingsModel &model, Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setObjectName(QStringLiteral("zeltoDriveSettingsSheet"));
    setWindowTitle(QStringLiteral("ZeltoDrive Settings"));
    resize(600, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no margins or spacing here the dividers run edge to edge, so header, scrolling content
    // and footer each set their own margins.
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->addWidget(new ZeltoLogoView(30, header));
    auto *title = new QLabel(QStringLiteral("Drive Settings"), header);
    title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 600;"));
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("zeltoDriveClose"));
    close->setAutoRaise(true);
    close->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), palette().color(QPalette::PlaceholderText)));
    close->setToolTip(QStringLiteral("Close without saving"));
    close->setAccessibleName(QStringLiteral("Close Without Saving"));
    // A click closes, as Escape and Cancel do: as a Tab stop the dot was where the sheet opened,
    // and the first Space closed it.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close);
    layout->addWidget(header);
    layout->addWidget(horizontalDivider(this));

    auto *scroll = new QScrollArea(this);
    prepareFormScrollArea(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    // Each builder parents its block to the sheet; adding it to this layout moves it under
    // `content`, so that it scrolls with the rest. The order of the calls is the order on screen.
    column->addWidget(aboutPanel());
    column->addWidget(gitHubBlock());
    column->addWidget(storageBlock());
    column->addWidget(statusPanel());

    // Takes up the spare height, so the blocks stay together at the top when the sheet is taller
    // than they are, for instance while the status panel is hidden.
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // The buttons stay in view below the scrolling blocks, whatever the sheet's height.
    layout->addWidget(horizontalDivider(this));
    auto *footer = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(20, 10, 20, 14);
    // The error sits in the footer and not in the scrolling column, so it is seen beside Save
    // wherever the user has scrolled to.
    m_saveError = new QLabel(footer);
    m_saveError->setTextFormat(Qt::PlainText);
    m_saveError->setObjectName(QStringLiteral("zeltoDriveSaveError"));
    m_saveError->setWordWrap(true);
    m_saveError->setStyleSheet(QStringLiteral("color: #d0312d;"));
    footerLayout->addWidget(m_saveError);
    auto *buttons = new QHBoxLayout;
    m_test = new QPushButton(QStringLiteral("Test Connection"), footer);
    m_test->setObjectName(QStringLiteral("zeltoDriveTest"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_save = new QPushButton(QStringLiteral("Save"), footer);
    m_save->setObjectName(QStringLiteral("zeltoDriveSave"));
    // As the dialog's default button, Save answers Enter pressed in a text field. A push button
    // that has the focus takes Enter for itself, because push buttons in a dialog are
    // auto-default.
    m_save->setDefault(true);
    buttons->addWidget(m_test);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    footerLayout->addLayout(buttons);
    layout->addWidget(footer);
    // Once the result row has been laid out, it is scrolled into view.
    connect(&m_model, &ZeltoDriveSettingsModel::testFinished, this, [this, scroll] {
        // The queued call runs from the event loop, after the slots now running have returned. A
        // direct call could measure a panel that is still hidden or has no size yet. With `scroll`
        // as its context the call is dropped if the scroll area is destroyed first.
        QMetaObject::invokeMethod(scroll, [this, scroll] { scroll->ensureWidgetVisible(m_status); }, Qt::QueuedConnection);
    });

    // QDialog already rejects on plain Escape, so only the Ctrl form needs a shortcut of its own.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this,
            &QDialog::reject);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, &m_model,
            &ZeltoDriveSettingsModel::save);
    connect(m_test, &QPushButton::clicked, &m_model, &ZeltoDriveSettingsModel::test);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Neither this click nor the one on Test changes a button directly: the enabled state and the
    // "Saving..." text are set in sync(), from the model.
    connect(m_save, &QPushButton::clicked, &m_model, &ZeltoDriveSettingsModel::save);
    connect(&m_model, &ZeltoDriveSettingsModel::saved, this, &QDialog::accept);
    connect(&m_model, &ZeltoDriveSettingsModel::changed, this, &ZeltoDriveSettingsSheet::sync);
    sync();
}

// Fixed text only: no pointer is kept, and sync() has nothing to update here.
QWidget *ZeltoDriveSettingsSheet::aboutPanel()
{
    // 78, 205, 196 is #4ECDC4 in decimal, the colour of the icon and title below, so the three
    // need to change together.
    QFrame *panel = tintedPanel(QStringLiteral("zeltoDriveAbout"), "78, 205, 196", 12, this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(symbol(QStringLiteral("info.circle.fill"), QColor(0x4E, 0xCD, 0xC4), panel));
    auto *title = new QLabel(QStringLiteral("About ZeltoDrive"), panel);
    title->setStyleSheet(QStringLiteral("font-weight: bold; color: #4ECDC4;"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    layout->addWidget(SheetLabels::secondary(
        QStringLiteral("ZeltoDrive creates a special GitHub repository to store and sync your Zelto projects. Each "
                       "project gets its own folder, making it easy to organize and share your work."),
        panel, 1.0));
    return panel;
}

// Builds the authentication choice and a page for each method. All pages exist from the start and
// sync() picks one by index, so the order of the addWidget() calls on the two stacks is part of
// the contract with sync().
QWidget *ZeltoDriveSettingsSheet::gitHubBlock()
{
    auto *block = new QWidget(this);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(ZeltoDriveFields::headline(QStringLiteral("link.circle.fill"), QStringLiteral("GitHub Configuration"), block));

    auto *methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(QStringLiteral("Authentication Method"), block));
    // Segment 0 is OAuth and segment 1 the token. The click handler below tests for index 0 and
    // sync() checks segment 0 or 1, so swapping the labels alone would reverse the choice.
    m_method = new SegmentedControl(QStringLiteral("Authentication Method"), {QStringLiteral("OAuth (Recommended)"), QStringLiteral("Personal Access Token")}, block);
    m_method->setObjectName(QStringLiteral("zeltoDriveMethod"));
    methodRow->addWidget(m_method);
    methodRow->addStretch(1);
    layout->addLayout(methodRow);
    // The handler only tells the model. The page in m_auth is turned in sync(), from what the
    // model then reports.
    connect(m_method, &SegmentedControl::segmentClicked, &m_model,
            [this](int index) { m_model.setUseOAuth(index == 0); });

    // Page 0 is OAuth and page 1 the token form, matching the segments above.
    m_auth = new QStackedWidget(block);
    // OAuth: the application's GitHub sign-in.
    QFrame *oauth = tintedPanel(QStringLiteral("zeltoDriveOAuth"), "69, 183, 209", 8, m_auth);
    auto *oauthLayout = new QVBoxLayout(oauth);
    oauthLayout->setContentsMargins(12, 12, 12, 12);
    // Three pages in the order sync() expects: 0 signed in, 1 signed out, 2 no GitHub sign-in
    // available.
    m_oauthStates = new QStackedWidget(oauth);
    {
        auto *signedIn = new QWidget(m_oauthStates);
        auto *row = new QHBoxLayout(signedIn);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), StatusColors::kSuccess, signedIn));
        m_signedIn = new QLabel(signedIn);
        // The text comes from the model, so it is shown literally and never read as rich text.
        m_signedIn->setTextFormat(Qt::PlainText);
        m_signedIn->setObjectName(QStringLiteral("zeltoDriveSignedIn"));
        m_signedIn->setStyleSheet(QStringLiteral("color: #2e9d44;"));
        row->addWidget(m_signedIn);
        row->addStretch(1);
        auto *signOut = new QPushButton(QStringLiteral("Sign Out"), signedIn);
        signOut->setFlat(true);
        signOut->setToolTip(QStringLiteral("Signs ZeltoWorks out of GitHub everywhere, clones included"));
        connect(signOut, &QPushButton::clicked, &m_model, &ZeltoDriveSettingsModel::signOut);
        row->addWidget(signOut);
        m_oauthStates->addWidget(signedIn);

        auto *signedOut = new QWidget(m_oauthStates);
        auto *column = new QVBoxLayout(signedOut);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(SheetLabels::secondary(QStringLiteral("Sign in with GitHub to use ZeltoDrive"), signedOut, 1.0));
        auto *signIn = new QPushButton(Icons::icon(QStringLiteral("arrow.up.forward.app")),
                                       QStringLiteral("Sign in with GitHub"), signedOut);
        signIn->setObjectName(QStringLiteral("zeltoDriveSignIn"));
        // The sheet does not sign in itself: it passes the request on as a signal, and the page
        // changes once the model reports a signed-in account and sync() runs.
        connect(signIn, &QPushButton::clicked, this, &ZeltoDriveSettingsSheet::signInRequested);
        auto *signInRow = new QHBoxLayout;
        signInRow->addWidget(signIn);
        signInRow->addStretch(1);
        column->addLayout(signInRow);
        m_oauthStates->addWidget(signedOut);

        auto *unavailable = new QWidget(m_oauthStates);
        auto *note = new QVBoxLayout(unavailable);
        note->setContentsMargins(0, 0, 0, 0);
        note->addWidget(SheetLabels::secondary(QStringLiteral("GitHub sign-in is not available here."), unavailable, 1.0));
        m_oauthStates->addWidget(unavailable);
    }
    oauthLayout->addWidget(m_oauthStates);
    m_auth->addWidget(oauth);

    // Personal access token.
    auto *pat = new QWidget(m_auth);
    auto *patLayout = new QVBoxLayout(pat);
    patLayout->setContentsMargins(0, 0, 0, 0);
    patLayout->setSpacing(8);
    patLayout->addWidget(SheetLabels::secondary(QStringLiteral("GitHub Username"), pat, 0.9));
    patLayout->addWidget(ZeltoDriveFields::username(m_model, pat));
    auto *tokenCaption = new QHBoxLayout;
    tokenCaption->addWidget(SheetLabels::secondary(QStringLiteral("GitHub Personal Access Token"), pat, 0.9, false));
    tokenCaption->addWidget(ZeltoDriveFields::tokenHelpButton(m_model, pat));
    tokenCaption->addStretch(1);
    patLayout->addLayout(tokenCaption);
    auto *tokenRow = new QHBoxLayout;
    // Created before the row is filled because the remove button beside it is also given this
    // field.
    QLineEdit *tokenField = ZeltoDriveFields::token(m_model, pat);
    tokenRow->addWidget(tokenField, 1);
    tokenRow->addWidget(ZeltoDriveFields::removeTokenButton(m_model, m_prompter, tokenField, pat));
    patLayout->addLayout(tokenRow);
    patLayout->addWidget(ZeltoDriveFields::tokenProblem(m_model, pat));
    m_auth->addWidget(pat);
    layout->addWidget(m_auth);
    return block;
}

// As on the token page, the path row works with the model and the prompter directly, so sync() has
// nothing to do for this block.
QWidget *ZeltoDriveSettingsSheet::storageBlock()
{
    auto *block = new QWidget(this);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(ZeltoDriveFields::headline(QStringLiteral("folder.fill"), QStringLiteral("Local Storage"), block));
    auto *field = new QVBoxLayout;
    field->setSpacing(6);
    field->addWidget(SheetLabels::secondary(QStringLiteral("ZeltoDrive Local Path"), block, 0.9));
    field->addWidget(ZeltoDriveFields::pathRow(m_model, m_prompter, QStringLiteral("Select ZeltoDrive location"), block));
    layout->addLayout(field);
    return block;
}

// One panel serves a running test and both of its outcomes. All its widgets are created here
// without content; sync() decides which of them show, and whether the panel shows at all.
QWidget *ZeltoDriveSettingsSheet::statusPanel()
{
    m_status = new QFrame(this);
    m_status->setObjectName(QStringLiteral("zeltoDriveStatus"));
    m_status->setStyleSheet(QStringLiteral("#zeltoDriveStatus { background: rgba(128, 128, 128, 0.1); border-radius: 8px; }"));
    auto *layout = new QVBoxLayout(m_status);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *row = new QHBoxLayout;
    auto *spinner = new QProgressBar(m_status);
    // An empty range, minimum equal to maximum at 0, makes QProgressBar show a busy animation
    // instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(60);
    m_spinner = spinner;
    m_statusIcon = new QLabel(m_status);
    m_statusText = new QLabel(m_status);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setObjectName(QStringLiteral("zeltoDriveStatusText"));
    m_statusText->setWordWrap(true);
    // Lets the user select and copy the result, such as an error message.
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_spinner);
    // Keeps the icon beside the first line when the text wraps over several.
    row->addWidget(m_statusIcon, 0, Qt::AlignTop);
    row->addWidget(m_statusText, 1);
    layout->addLayout(row);
    m_statusNote = SheetLabels::secondary(QString(), m_status, 0.9);
    m_statusNote->setObjectName(QStringLiteral("zeltoDriveStatusNote"));
    layout->addWidget(m_statusNote);
    return m_status;
}

// Copies state one way, from the model to the widgets, and rewrites all of it each time instead of
// tracking what changed. A new state-dependent widget needs its line here, or it keeps its first
// look.
void ZeltoDriveSettingsSheet::sync()
{
    const bool oauth = m_model.useOAuth();
    m_method->setCheckedIndex(oauth ? 0 : 1);
    m_auth->setCurrentIndex(oauth ? 0 : 1);
    // A missing GitHub service outranks the sign-in state: without one page 2 shows whatever
    // isSignedIn() says. With one, signed in gives page 0 and signed out page 1.
    m_oauthStates->setCurrentIndex(!m_model.hasGitHub() ? 2 : m_model.isSignedIn() ? 0 : 1);
    m_signedIn->setText(m_model.signedInText());

    using Kind = ZeltoDriveSettingsModel::Status::Kind;
    const ZeltoDriveSettingsModel::Status &status = m_model.status();
    // Kind::none hides the whole panel, children included. While testing, the spinner shows
    // without an icon; ready and failed show an icon without the spinner.
    m_status->setVisible(status.kind != Kind::none);
    m_spinner->setVisible(status.kind == Kind::testing);
    m_statusIcon->setVisible(status.kind == Kind::ready || status.kind == Kind::failed);
    // In the other states the label keeps its last pixmap, which does not matter because the line
    // above has hidden it.
    if (status.kind == Kind::ready || status.kind == Kind::failed) {
        const bool ok = status.kind == Kind::ready;
        const QString name = ok ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
        m_statusIcon->setPixmap(
            Icons::icon(name, ok ? StatusColors::kSuccess : StatusColors::kFailure).pixmap(16, 16));
    }
    m_statusText->setText(status.text);
    // The empty style in the last case removes the colour of an earlier result: after a failed
    // test, a new run starts in the normal text colour and not in red.
    m_statusText->setStyleSheet(status.kind == Kind::ready    ? QStringLiteral("color: #2e9d44;")
                                : status.kind == Kind::failed ? QStringLiteral("color: #d0312d;")
                                                              : QString());
    m_statusNote->setText(status.note);
    m_statusNote->setVisible(!status.note.isEmpty());

    m_saveError->setText(m_model.saveError());
    // A hidden label takes no room in the layout, so the footer has no gap while there is no
    // error.
    m_saveError->setVisible(!m_model.saveError().isEmpty());
    m_test->setEnabled(m_model.canTest());
    m_save->setEnabled(m_model.canSave());
    // isSaving() changes only the caption; whether the button can be pressed depends on canSave()
    // alone.
    m_save->setText(m_model.isSaving() ? QStringLiteral("Saving...") : QStringLiteral("Save"));
}

#include "moc_ZeltoDriveSettingsSheet.cpp"
