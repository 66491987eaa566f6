/*
 * Builds the GitHub page of the settings and binds it to one shared GitHubSettingsModel. The
 * helper functions each make one part of the page; input goes straight to the model, and the
 * model's changed signal runs small sync lambdas that redraw the widgets from it. The widgets thus
 * keep no settings of their own, apart from the token field, whose text lives there until it is
 * handed over. That happens by Save or Return, or by keepTypedToken when the sheet closes, and a
 * mark on the field lets the next idle refresh announce the outcome. The lambdas hold the model by
 * reference, so it must outlive the page.
 */
#include "GitHubSettingsTab.h"

#include "Views/Common/FocusKeeping.h"
#include "Views/Common/FormScrollArea.h"
#include "Views/Common/StatusColors.h"
#include "Services/Icons.h"
#include "Services/Prompter.h"
#include "Views/Common/Announcer.h"
#include "ViewModels/Settings/GitHubSettingsModel.h"
#include "ViewModels/Settings/SettingsViewModel.h"
#include "Views/Common/SheetLabels.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Field = GitHubSettingsModel::IdentityField;


// The cast is unchecked, so the widget must really carry a QVBoxLayout. The concrete type is
// needed because QLayout has addWidget but no addLayout, which the sections use for their button
// rows.
QVBoxLayout *layoutOf(QWidget *widget) { return static_cast<QVBoxLayout *>(widget->layout()); }

// Scales the font the button already has instead of setting a fixed size, so it follows the
// desktop font: 10 pt becomes 8.5 pt. This relies on a font sized in points, not in pixels.
QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    button->setFont(font);
    return button;
}

// Changes one colour role in a copy of the widget's palette and sets the copy back, so the other
// roles stay as they were. The colour goes to the active, inactive and disabled groups alike, so a
// tinted button does not grey its text when disabled.
void tint(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// A field named `caption` for a screen reader (the caption shown above it) that shows `read`
// and hands each edit to `write`; it is refreshed from the model without losing the cursor
// while the user types.
QLineEdit *boundField(GitHubSettingsModel &model, const char *name, const QString &caption, const QString &placeholder,
                      std::function<QString()> read, std::function<void(const QString &)> write, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(caption);
    field->setPlaceholderText(placeholder);
    // Compares before writing because setText moves the cursor to the end. An edit goes to the
    // model, comes back as changed and finds the same text here, so the cursor stays where the
    // user is typing.
    auto sync = [field, read] {
        if (field->text() != read())
            field->setText(read());
    };
    sync();
    // Listens to textEdited, not textChanged: setText does not emit it, so a refresh from the
    // model is not written back as if the user had typed it.
    QObject::connect(field, &QLineEdit::textEdited, &model, [write](const QString &text) { write(text); });
    // The field is the context object, so this connection ends with the field. The lambda calls a
    // copy of read, which still reaches into the model by reference.
    QObject::connect(&model, &GitHubSettingsModel::changed, field, sync);
    return field;
}

// "Git User Name" over its field and "Get from Git".
QWidget *identityRow(GitHubSettingsModel &model, Field which, QWidget *parent)
{
    // One function serves both identity fields; this flag picks the caption, the object names and
    // the getter and setter pair, while the enum value itself goes on to the model's read calls.
    const bool name = which == Field::userName;
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString caption = name ? QStringLiteral("Git User Name") : QStringLiteral("Git User Email");
    column->addWidget(SheetLabels::secondary(caption, row, 0.9));
    auto *line = new QHBoxLayout;
    QLineEdit *field =
        name ? boundField(model, "gitUserName", caption, QStringLiteral("Your Name"), [&model] { return model.userName(); },
                          [&model](const QString &text) { model.setUserName(text); }, row)
             : boundField(model, "gitUserEmail", caption, QStringLiteral("your.email@example.com"),
                          [&model] { return model.userEmail(); },
                          [&model](const QString &text) { model.setUserEmail(text); }, row);
    QPushButton *get = smallButton(QStringLiteral("Get from Git"), row);
    get->setObjectName(name ? QStringLiteral("getUserName") : QStringLiteral("getUserEmail"));
    QObject::connect(get, &QPushButton::clicked, &model, [&model, which] { model.readFromGit(which); });
    // Each row asks about its own field, so reading the name from Git leaves the email button
    // usable. The button is out of use while its read runs, which keeps a second click from
    // starting the same read again.
    auto sync = [&model, get, which] { setEnabledKeepingFocus(get, !model.isReading(which)); };
    // Run once by hand, since changed reports later changes and not the state the model is in when
    // the row is made.
    sync();
    QObject::connect(&model, &GitHubSettingsModel::changed, get, sync);
    line->addWidget(field, 1);
    line->addWidget(get);
    column->addLayout(line);
    return row;
}

// Both identity rows edit the model at once, but Git's global configuration is touched through the
// Apply button, which calls applyIdentity. The status line under the rows shows what the model
// reports about it.
QWidget *userSection(GitHubSettingsModel &model, QWidget *parent)
{
    QGroupBox *box = SheetLabels::section(QStringLiteral("User Configuration"), parent, 12);
    layoutOf(box)->addWidget(identityRow(model, Field::userName, box));
    layoutOf(box)->addWidget(identityRow(model, Field::userEmail, box));
    QLabel *status = SheetLabels::secondary(QString(), box, 0.9);
    status->setObjectName(QStringLiteral("identityStatus"));
    layoutOf(box)->addWidget(status);
    auto *apply = new QPushButton(QStringLiteral("Apply to Global Git Config"), box);
    apply->setObjectName(QStringLiteral("applyGitConfig"));
    QObject::connect(apply, &QPushButton::clicked, &model, &GitHubSettingsModel::applyIdentity);
    auto *row = new QHBoxLayout;
    row->addWidget(apply);
    row->addStretch(1);
    layoutOf(box)->addLayout(row);
    // The model decides whether there is something to apply. The button goes through
    // setEnabledKeepingFocus because Qt takes the focus away from a widget that is disabled while
    // it has the keyboard.
    auto sync = [&model, apply, status] {
        setEnabledKeepingFocus(apply, model.canApplyIdentity());
        status->setText(model.identityStatus());
        // An empty status hides the label, so that the layout leaves no blank line between the
        // email row and the button.
        status->setVisible(!model.identityStatus().isEmpty());
    };
    sync();
    QObject::connect(&model, &GitHubSettingsModel::changed, box, sync);
    return box;
}

// Groups the remote address, the branch name and the whitespace option. Each text field sits in a
// small widget of its own with its caption, so the 4 pixel spacing holds the pair together while
// the box keeps 12 pixels between settings.
QWidget *repositorySection(GitHubSettingsModel &model, QWidget *parent)
{
    QGroupBox *box = SheetLabels::section(QStringLiteral("Repository Settings"), parent, 12);
    auto *remote = new QWidget(box);
    auto *column = new QVBoxLayout(remote);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString remoteCaption = QStringLiteral("Default Remote Repository URL");
    column->addWidget(SheetLabels::secondary(remoteCaption, remote, 0.9));
    column->addWidget(boundField(model, "gitDefaultRemoteURL", remoteCaption, QStringLiteral("https://github.com/username/repo.git"),
                                 [&model] { return model.remoteURL(); },
                                 [&model](const QString &text) { model.setRemoteURL(text); }, remote));
    layoutOf(box)->addWidget(remote);
    // A caption too: the placeholder alone is gone as soon as the field holds "main".
    auto *branch = new QWidget(box);
    auto *branchColumn = new QVBoxLayout(branch);
    branchColumn->setContentsMargins(0, 0, 0, 0);
    branchColumn->setSpacing(4);
    const QString branchCaption = QStringLiteral("Default Branch Name");
    branchColumn->addWidget(SheetLabels::secondary(branchCaption, branch, 0.9));
    branchColumn->addWidget(boundField(model, "defaultBranch", branchCaption, QStringLiteral("Default branch name"),
                                       [&model] { return model.defaultBranch(); },
                                       [&model](const QString &text) { model.setDefaultBranch(text); }, branch));
    layoutOf(box)->addWidget(branch);
    auto *whitespace = new QCheckBox(QStringLiteral("Ignore whitespace in diffs"), box);
    whitespace->setObjectName(QStringLiteral("ignoreWhitespace"));
    auto sync = [&model, whitespace] {
        // setChecked emits toggled when the state changes, and toggled calls the model's setter.
        // The blocker stops a refresh from being stored as a choice of the user, and ends the loop
        // of setter, changed and setter again.
        const QSignalBlocker block(whitespace);
        whitespace->setChecked(model.ignoreWhitespace());
    };
    sync();
    QObject::connect(whitespace, &QCheckBox::toggled, &model, &GitHubSettingsModel::setIgnoreWhitespace);
    QObject::connect(&model, &GitHubSettingsModel::changed, whitespace, sync);
    layoutOf(box)->addWidget(whitespace);
    return box;
}

// Builds both faces of the account area, a signed-in frame and a signed-out row, and lets sync
// show one of them. Signing out is a call to the model, whereas signing in leaves through the
// tab's signInRequested signal, which is why the tab is passed in beside the parent.
QWidget *oauthBlock(GitHubSettingsModel &model, GitHubSettingsTab *tab, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("oauthBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(SheetLabels::headline(QStringLiteral("GitHub OAuth (Recommended)"), block));

    auto *signedIn = new QFrame(block);
    signedIn->setObjectName(QStringLiteral("signedInRow"));
    // The selector names this frame by its object name, so the background and the rounded corners
    // stay off the label and button inside it. Renaming the object without the selector would lose
    // the style.
    signedIn->setStyleSheet(QStringLiteral("#signedInRow { background: rgba(46,157,68,0.10); border-radius: 8px; }"));
    auto *signedInRow = new QHBoxLayout(signedIn);
    signedInRow->setContentsMargins(12, 12, 12, 12);
    auto *check = new QLabel(signedIn);
    check->setPixmap(Icons::icon(QStringLiteral("checkmark.circle.fill"), StatusColors::kSuccess, 16).pixmap(16, 16));
    auto *account = new QLabel(signedIn);
    // The account text is filled in at run time, so it is shown literally: with Qt's automatic
    // format, text that looks like markup would be rendered as rich text. The error label below is
    // set the same way.
    account->setTextFormat(Qt::PlainText);
    account->setObjectName(QStringLiteral("accountText"));
    auto *signOut = new QPushButton(QStringLiteral("Sign Out"), signedIn);
    signOut->setObjectName(QStringLiteral("signOut"));
    signedInRow->addWidget(check);
    signedInRow->addWidget(account);
    signedInRow->addStretch(1);
    signedInRow->addWidget(signOut);
    column->addWidget(signedIn);

    auto *signedOut = new QWidget(block);
    auto *signedOutRow = new QHBoxLayout(signedOut);
    signedOutRow->setContentsMargins(0, 0, 0, 0);
    QLabel *invite = SheetLabels::secondary(QString(), signedOut, 0.9);
    invite->setObjectName(QStringLiteral("signInText"));
    auto *signIn = new QPushButton(QStringLiteral("Sign in with GitHub"), signedOut);
    signIn->setObjectName(QStringLiteral("signIn"));
    signIn->setDefault(true);
    signedOutRow->addWidget(invite, 1);
    signedOutRow->addWidget(signIn);
    column->addWidget(signedOut);

    auto *error = new QLabel(block);
    error->setTextFormat(Qt::PlainText);
    error->setObjectName(QStringLiteral("authError"));
    error->setWordWrap(true);
    tint(error, QPalette::WindowText, StatusColors::kFailure);
    column->addWidget(error);

    QObject::connect(signOut, &QPushButton::clicked, &model, &GitHubSettingsModel::signOut);
    QObject::connect(signIn, &QPushButton::clicked, tab, &GitHubSettingsTab::signInRequested);
    // Maps the account state to what is visible. With signedIn the frame shows and the row is
    // hidden; with signedOut the row shows with its button; in any other state the row shows its
    // text alone, so no sign-in can be started from it.
    auto sync = [&model, signedIn, signedOut, account, invite, signIn, error] {
        const GitHubSettingsModel::Account state = model.account();
        signedIn->setVisible(state == GitHubSettingsModel::Account::signedIn);
        signedOut->setVisible(state != GitHubSettingsModel::Account::signedIn);
        signIn->setVisible(state == GitHubSettingsModel::Account::signedOut);
        // Both labels get the same text, since just one of their containers is visible at a time
        // and the model words the text for the current state.
        account->setText(model.accountText());
        invite->setText(model.accountText());
        error->setText(model.authError());
        error->setVisible(!model.authError().isEmpty());
    };
    sync();
    QObject::connect(&model, &GitHubSettingsModel::changed, block, sync);
    return block;
}

// Set on the token field while a save it handed over runs.
constexpr char kAwaitingSave[] = "awaitingTokenSave";

// A token goes from the field to the model in store, and the outcome comes back in sync. saveToken
// is expected to leave the model busy when it takes the entry, because store reads a model that is
// not busy right after the call as a refusal.
QWidget *tokenBlock(GitHubSettingsModel &model, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("tokenBlock"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(SheetLabels::headline(QStringLiteral("GitHub Personal Access Token"), block));
    auto *row = new QHBoxLayout;
    // Write-only: a new token is typed here and stored on Save; the stored one never comes back.
    auto *field = new QLineEdit(block);
    field->setObjectName(QStringLiteral("gitHubToken"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QStringLiteral("ghp_xxxxxxxxxxxx"));
    field->setAccessibleName(QStringLiteral("GitHub Personal Access Token"));
    auto *save = new QPushButton(QStringLiteral("Save Token"), block);
    save->setObjectName(QStringLiteral("saveToken"));
    auto *remove = new QPushButton(QStringLiteral("Remove Token\u2026"), block);
    remove->setObjectName(QStringLiteral("removeToken"));
    row->addWidget(field, 1);
    row->addWidget(save);
    row->addWidget(remove);
    column->addLayout(row);
    QLabel *status = SheetLabels::secondary(QString(), block, 0.9);
    status->setObjectName(QStringLiteral("tokenStatus"));
    column->addWidget(status);
    QPushButton *create = smallButton(QStringLiteral("Create Personal Access Token"), block);
    auto *createRow = new QHBoxLayout;
    createRow->addWidget(create);
    createRow->addStretch(1);
    column->addLayout(createRow);

    auto store = [&model, field, status] {
        // Return in the field gets here without passing the Save button, whose disabled state
        // guards the empty case for clicks alone, so the check is needed here too.
        if (field->text().isEmpty())
            return;
        model.saveToken(field->text());
        // A refused entry stays in the field, and the refusal is said, not only drawn.
        if (!model.isTokenBusy()) {
            // The refusal also becomes the description of the field, so a screen reader that comes
            // back to the entry says why it was not taken.
            field->setAccessibleDescription(model.tokenStatus());
            Announcer::announce(status, model.tokenStatus());
            return;
        }
        // Drops the description left by an earlier refusal, which would otherwise be read out for
        // an entry that was accepted.
        field->setAccessibleDescription(QString());
        field->clear();
        // Set after the model has become busy. sync announces when it finds the mark on an idle
        // model, so a mark set earlier could be answered by a refresh that has nothing to do with
        // this save.
        field->setProperty(kAwaitingSave, true);
    };
    QObject::connect(save, &QPushButton::clicked, block, store);
    QObject::connect(field, &QLineEdit::returnPressed, block, store);
    QObject::connect(remove, &QPushButton::clicked, &model, [&model, field, remove] {
        model.askToRemoveToken();
        // Back where the keyboard was; after a yes the button goes out of use, and the keyboard
        // goes to the field where a new token is typed.
        (model.isTokenBusy() ? static_cast<QWidget *>(field) : remove)->setFocus(Qt::OtherFocusReason);
    });
    QObject::connect(create, &QPushButton::clicked, block, [&model] { QDesktopServices::openUrl(model.newTokenPage()); });
    // Runs on two signals, the model's changed and the field's textChanged, because the Save
    // button depends on both the busy state and the typed text. It must therefore be cheap and
    // harmless to repeat, and the announcement is held back by the mark.
    auto sync = [&model, field, save, remove, status] {
        const bool busy = model.isTokenBusy();
        // How a save ended is said once, when the store answers: not the reads of what is stored.
        if (!busy && field->property(kAwaitingSave).toBool()) {
            // The mark is taken off before announcing, so a further refresh finds it false and
            // does not say the same outcome twice.
            field->setProperty(kAwaitingSave, false);
            Announcer::announce(status, model.tokenStatus());
        }
        setEnabledKeepingFocus(save, !busy && !field->text().isEmpty());
        // Removal is offered just for a state known to be stored. Until the state has been read,
        // or while the store is at work, the button stays disabled.
        setEnabledKeepingFocus(remove, !busy && model.tokenState() == GitHubSettingsModel::TokenState::stored);
        status->setText(model.tokenStatus());
    };
    sync();
    QObject::connect(&model, &GitHubSettingsModel::changed, block, sync);
    // Uses textChanged rather than textEdited, as clear() in store has to disable Save as well and
    // does not count as an edit by the user.
    QObject::connect(field, &QLineEdit::textChanged, block, sync);
    return block;
}

// Makes both ways of signing in and switches between them by visibility, so text typed in the
// token field survives a switch to OAuth and back. It is also still found by keepTypedToken while
// hidden.
QWidget *authenticationSection(GitHubSettingsModel &model, GitHubSettingsTab *tab, QWidget *parent)
{
    QGroupBox *box = SheetLabels::section(QStringLiteral("Authentication"), parent, 16);
    auto *usePAT = new QCheckBox(QStringLiteral("Use Personal Access Token instead of OAuth"), box);
    usePAT->setObjectName(QStringLiteral("usePersonalAccessToken"));
    layoutOf(box)->addWidget(usePAT);
    QWidget *oauth = oauthBlock(model, tab, box);
    QWidget *token = tokenBlock(model, box);
    layoutOf(box)->addWidget(oauth);
    layoutOf(box)->addWidget(token);
    auto *note = new QHBoxLayout;
    auto *lock = new QLabel(box);
    lock->setPixmap(Icons::icon(QStringLiteral("lock.shield.fill"), StatusColors::kSuccess, 14).pixmap(14, 14));
    note->addWidget(lock);
    note->addWidget(SheetLabels::secondary(
                        QStringLiteral("Credentials are stored securely in your desktop keyring (Secret Service)"), box, 0.9),
                    1);
    layoutOf(box)->addLayout(note);
    auto sync = [&model, usePAT, oauth, token] {
        // Without the blocker a refresh that changes the box would emit toggled and call the
        // setter from inside the model's own change signal.
        const QSignalBlocker block(usePAT);
        usePAT->setChecked(model.usePersonalAccessToken());
        // The two blocks follow the same value with opposite signs, so exactly one of them is
        // shown after each refresh.
        oauth->setVisible(!model.usePersonalAccessToken());
        token->setVisible(model.usePersonalAccessToken());
    };
    sync();
    QObject::connect(usePAT, &QCheckBox::toggled, &model, &GitHubSettingsModel::setUsePersonalAccessToken);
    QObject::connect(&model, &GitHubSettingsModel::changed, box, sync);
    return box;
}

// The merge tool path can be typed or chosen. Browse calls the model and not the field, so a
// chosen path appears in the field when the model emits changed. There is no caption above this
// field, so the text passed as caption serves as its accessible name alone.
QWidget *toolsSection(GitHubSettingsModel &model, QWidget *parent)
{
    // A group box title treats a single ampersand as the mark of a shortcut letter; doubled, it is
    // drawn as one ampersand.
    QGroupBox *box = SheetLabels::section(QStringLiteral("Tools && Integration"), parent, 12);
    auto *row = new QHBoxLayout;
    row->addWidget(boundField(model, "externalMergeTool", QStringLiteral("External merge tool path"),
                              QStringLiteral("External merge tool path"),
                              [&model] { return model.externalMergeTool(); },
                              [&model](const QString &text) { model.setExternalMergeTool(text); }, box),
                   1);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), box);
    browse->setObjectName(QStringLiteral("browseMergeTool"));
    QObject::connect(browse, &QPushButton::clicked, &model, &GitHubSettingsModel::chooseMergeTool);
    row->addWidget(browse);
    layoutOf(box)->addLayout(row);
    return box;
}

// The three buttons call the model directly and keep no state here, so asking the user and
// reporting the result are not done in this function. Reset stands apart on the left in the
// failure colour, with a stretch between it and the two others.
QWidget *actionsSection(GitHubSettingsModel &model, QWidget *parent)
{
    QGroupBox *box = SheetLabels::section(QStringLiteral("Configuration Actions"), parent, 12);
    auto *row = new QHBoxLayout;
    auto *reset = new QPushButton(QStringLiteral("Reset Git Configuration"), box);
    reset->setObjectName(QStringLiteral("resetGitConfig"));
    tint(reset, QPalette::ButtonText, StatusColors::kFailure);
    auto *backup = new QPushButton(QStringLiteral("Backup Git Config"), box);
    backup->setObjectName(QStringLiteral("backupGitConfig"));
    auto *restore = new QPushButton(QStringLiteral("Restore Git Config"), box);
    restore->setObjectName(QStringLiteral("restoreGitConfig"));
    QObject::connect(reset, &QPushButton::clicked, &model, &GitHubSettingsModel::reset);
    QObject::connect(backup, &QPushButton::clicked, &model, &GitHubSettingsModel::backup);
    QObject::connect(restore, &QPushButton::clicked, &model, &GitHubSettingsModel::restore);
    row->addWidget(reset);
    row->addStretch(1);
    row->addWidget(backup);
    row->addWidget(restore);
    layoutOf(box)->addLayout(row);
    return box;
}

} // namespace

// Stacks the sections in one scrolling column. The model is kept by reference and not owned.
// Nothing here asks for the token state: that waits for showEvent, so building the page stays free
// of the key store.
GitHubSettingsTab::GitHubSettingsTab(GitHubSettingsModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("gitHubTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(this);
    prepareFormScrollArea(area);
    auto *content = new QWidget(area);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(userSection(model, content));
    layout->addWidget(repositorySection(model, content));
    // The tab itself goes along as well as the parent, because the sign-in button inside has to
    // emit the tab's signal.
    layout->addWidget(authenticationSection(model, this, content));
    layout->addWidget(toolsSection(model, content));
    layout->addWidget(actionsSection(model, content));
    layout->addStretch(1);
    // Called once the content has its layout, as QScrollArea requires. The area takes ownership of
    // the content.
    area->setWidget(content);
    outer->addWidget(area);
}

// Follows the same steps as the Save button's store lambda, but returns a refusal to the caller
// instead of announcing it. On acceptance the save is still running when this returns, so an empty
// result means there is nothing to report, not that the token is already stored.
QString GitHubSettingsTab::keepTypedToken()
{
    // Finds the field by the object name given in tokenBlock, so the two strings must stay the
    // same. Were they to differ, this would return early and a typed token would be dropped
    // without a word.
    auto *field = findChild<QLineEdit *>(QStringLiteral("gitHubToken"));
    if (!field || field->text().isEmpty())
        return {};
    const QString typed = field->text();
    // Read before saveToken, since the call may change the state and the message has to tell
    // whether a token was stored beforehand.
    const bool stored = m_model.tokenState() == GitHubSettingsModel::TokenState::stored;
    m_model.saveToken(typed);
    if (!m_model.isTokenBusy())
        return SettingsViewModel::unsavedFieldText(field->accessibleName(), typed, stored, QStringLiteral("token"));
    // The same end as in store: the field is emptied once the model has the token, and the mark
    // makes the block's sync announce the outcome if the page is still there when the save ends.
    field->clear();
    field->setProperty(kAwaitingSave, true);
    return {};
}

void GitHubSettingsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The key store may have to be unlocked, so it is asked only once the tab is looked at.
    if (!m_tokenStateRead) {
        // Switching to another tab and back shows the page again, so the flag limits the question
        // to the first time. It is set before the call, so a show event that arrives during it
        // does not ask twice.
        m_tokenStateRead = true;
        m_model.refreshTokenState();
    }
}

#include "moc_GitHubSettingsTab.cpp"
