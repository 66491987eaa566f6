/*
 * Lays out a settings page for ZeltoDrive and ties its controls to a ZeltoDriveSettingsModel
 * created as the tab's own child. The widgets are built once, in the constructor; after that the
 * model drives the page. Clicks go to the model, its changed signal comes back to sync, which
 * picks the sign-in page and enables or disables the test button, and testFinished leads to
 * showTestResult, which reports through the prompter. The credential and path controls come from
 * ZeltoDriveFields, which receives the same model, so the page keeps no settings of its own.
 */
#include "ZeltoDriveSettingsTab.h"

#include "Views/Common/FocusKeeping.h"
#include "Views/Common/FormScrollArea.h"
#include "Views/Common/StatusColors.h"
#include "Services/Icons.h"
#include "Services/Prompter.h"
#include "Views/Common/SheetLabels.h"
#include "Views/ZeltoDrive/ZeltoDriveFields.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Centres the button by putting equal stretches on both sides. The layout is returned without a
// parent, so the caller must hand it to addLayout, which takes ownership.
QHBoxLayout *buttonRow(QPushButton *button)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    return row;
}

} // namespace

// Builds the groups from top to bottom, then connects the signals and syncs last, since sync needs
// both m_auth and m_test to exist. The model has this tab as its parent and is deleted with it.
ZeltoDriveSettingsTab::ZeltoDriveSettingsTab(ZeltoDriveSettingsModel::Dependencies deps, Prompter &prompter,
                                             QWidget *parent)
    : QWidget(parent),
      m_model(new ZeltoDriveSettingsModel(std::move(deps), ZeltoDriveSettingsModel::Mode::tab, this)),
      m_prompter(prompter)
{
    setObjectName(QStringLiteral("zeltoDriveTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    prepareFormScrollArea(scroll);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(header());

    QGroupBox *gitHub = SheetLabels::section(QStringLiteral("GitHub Configuration"), page);
    // The order in which pages are added below is a contract with sync, which selects by number: 0
    // is signed in, 1 is the credential fields, 2 is sign-in needed. Inserting or moving a page
    // means changing the indexes there too.
    m_auth = new QStackedWidget(gitHub);
    {
        auto *signedIn = new QWidget(m_auth);
        auto *row = new QHBoxLayout(signedIn);
        row->setContentsMargins(0, 8, 0, 8);
        auto *check = new QLabel(signedIn);
        check->setPixmap(Icons::icon(QStringLiteral("checkmark.circle.fill"), StatusColors::kSuccess).pixmap(16, 16));
        row->addWidget(check);
        auto *text = new QLabel(QStringLiteral("Authenticated via OAuth"), signedIn);
        text->setStyleSheet(QStringLiteral("color: #2e9d44;"));
        row->addWidget(text);
        row->addStretch(1);
        auto *change = new QPushButton(QStringLiteral("Change Auth Method"), signedIn);
        change->setFlat(true);
        connect(change, &QPushButton::clicked, m_model, &ZeltoDriveSettingsModel::requestSettingsSheet);
        row->addWidget(change);
        m_auth->addWidget(signedIn);

        auto *credentials = new QWidget(m_auth);
        auto *fields = new QVBoxLayout(credentials);
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(4);
        fields->addWidget(SheetLabels::secondary(QStringLiteral("GitHub Username"), credentials, 0.9));
        fields->addWidget(ZeltoDriveFields::username(*m_model, credentials));
        fields->addSpacing(8);
        auto *tokenCaption = new QHBoxLayout;
        tokenCaption->addWidget(
            SheetLabels::secondary(QStringLiteral("GitHub Personal Access Token"), credentials, 0.9, false));
        tokenCaption->addWidget(ZeltoDriveFields::tokenHelpButton(*m_model, credentials));
        tokenCaption->addStretch(1);
        fields->addLayout(tokenCaption);
        auto *tokenRow = new QHBoxLayout;
        // Kept in a variable because the remove button in the same row is given this field as
        // well.
        QLineEdit *tokenField = ZeltoDriveFields::token(*m_model, credentials);
        tokenRow->addWidget(tokenField, 1);
        tokenRow->addWidget(ZeltoDriveFields::removeTokenButton(*m_model, m_prompter, tokenField, credentials));
        fields->addLayout(tokenRow);
        fields->addWidget(ZeltoDriveFields::tokenProblem(*m_model, credentials));
        m_auth->addWidget(credentials);

        auto *needed = new QWidget(m_auth);
        auto *column = new QVBoxLayout(needed);
        column->setSpacing(12);
        auto *why = SheetLabels::secondary(QStringLiteral("ZeltoDrive requires GitHub authentication"), needed, 1.0);
        why->setAlignment(Qt::AlignCenter);
        column->addWidget(why);
        auto *configure = new QPushButton(QStringLiteral("Configure Authentication"), needed);
        configure->setObjectName(QStringLiteral("zeltoDriveConfigure"));
        connect(configure, &QPushButton::clicked, m_model, &ZeltoDriveSettingsModel::requestSettingsSheet);
        column->addLayout(buttonRow(configure));
        m_auth->addWidget(needed);
    }
    gitHub->layout()->addWidget(m_auth);
    layout->addWidget(gitHub);

    QGroupBox *storage = SheetLabels::section(QStringLiteral("Local Storage"), page);
    storage->layout()->addWidget(SheetLabels::secondary(QStringLiteral("ZeltoDrive Local Path"), storage, 0.9));
    storage->layout()->addWidget(ZeltoDriveFields::pathRow(*m_model, m_prompter, QStringLiteral("Select Zelto Drive location"), storage));
    layout->addWidget(storage);

    QGroupBox *actions = SheetLabels::section(QStringLiteral("Actions"), page);
    auto *actionRow = new QHBoxLayout;
    m_test = new QPushButton(QStringLiteral("Test Connection"), actions);
    m_test->setObjectName(QStringLiteral("zeltoDriveTest"));
    auto *advanced = new QPushButton(QStringLiteral("Advanced Settings..."), actions);
    advanced->setObjectName(QStringLiteral("zeltoDriveAdvanced"));
    actionRow->addWidget(m_test);
    actionRow->addStretch(1);
    actionRow->addWidget(advanced);
    // QLayout has no addLayout, hence the cast. It is unchecked, so it relies on
    // SheetLabels::section giving the group box a QVBoxLayout.
    static_cast<QVBoxLayout *>(actions->layout())->addLayout(actionRow);
    actions->layout()->addWidget(SheetLabels::secondary(
        QStringLiteral("Test your GitHub credentials and manage advanced ZeltoDrive settings"), actions, 0.9));
    layout->addWidget(actions);
    layout->addStretch(1);
    // Set only once the page has its layout, as QScrollArea requires; the scroll area then owns
    // the page.
    scroll->setWidget(page);

    connect(m_test, &QPushButton::clicked, m_model, &ZeltoDriveSettingsModel::test);
    connect(advanced, &QPushButton::clicked, m_model, &ZeltoDriveSettingsModel::requestSettingsSheet);
    connect(m_model, &ZeltoDriveSettingsModel::testFinished, this, &ZeltoDriveSettingsTab::showTestResult);
    connect(m_model, &ZeltoDriveSettingsModel::changed, this, &ZeltoDriveSettingsTab::sync);
    // The signals report later changes only, so the first state is applied by hand. Without this
    // call the stack would show its first page, "Authenticated via OAuth", whatever the model
    // says.
    sync();
}

// Builds the coloured product name with the tagline under it. The widget starts as a child of the
// tab and moves to the page when the constructor adds it to that layout.
QWidget *ZeltoDriveSettingsTab::header()
{
    auto *header = new QWidget(this);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    auto *word = new QHBoxLayout;
    word->setContentsMargins(0, 12, 0, 12);
    // No gap between the labels, so that the separate pieces read as one word.
    word->setSpacing(0);
    // The rounded display face where it is installed, else the desktop's sans in bold.
    QFont font(QStringLiteral("Arial Rounded MT Bold"));
    // Qt quietly substitutes another face for a missing family, so the installed families are
    // checked first.
    if (!QFontDatabase::families().contains(font.family()))
        font = QFont();
    // Size and weight come after the fallback, because assigning a fresh QFont would discard them.
    font.setPointSize(28);
    font.setBold(true);
    // Each piece becomes its own label, as one style sheet colour covers a whole label. "Drive"
    // stays in one piece and shares the colour of "e".
    const std::pair<const char *, const char *> letters[] = {{"Z", "#FF6B6B"}, {"e", "#4ECDC4"}, {"l", "#45B7D1"},
                                                             {"t", "#96CEB4"}, {"o", "#FECA57"}, {"Drive", "#4ECDC4"}};
    for (const auto &[text, colour] : letters) {
        auto *letter = new QLabel(QString::fromLatin1(text), header);
        letter->setFont(font);
        letter->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
        word->addWidget(letter);
    }
    word->addStretch(1);
    column->addLayout(word);
    auto *tagline = SheetLabels::secondary(QStringLiteral("Sync your Zelto projects with GitHub"), header, 0.95);
    tagline->setAlignment(Qt::AlignCenter);
    column->addWidget(tagline);
    return header;
}

// Safe to repeat: it only copies the model's present state to the widgets. A TabAuth value without
// a case would leave the page already showing in place.
void ZeltoDriveSettingsTab::sync()
{
    switch (m_model->tabAuth()) {
    case ZeltoDriveSettingsModel::TabAuth::signedIn: m_auth->setCurrentIndex(0); break;
    case ZeltoDriveSettingsModel::TabAuth::credentials: m_auth->setCurrentIndex(1); break;
    case ZeltoDriveSettingsModel::TabAuth::signInNeeded: m_auth->setCurrentIndex(2); break;
    }
    // Qt moves the keyboard focus away from a focused widget when it is disabled, so the button
    // goes through this helper instead of plain setEnabled.
    setEnabledKeepingFocus(m_test, m_model->canTest());
}

// Takes nothing from the signal and reads the outcome from the model's status, which must
// therefore be set before testFinished is emitted.
void ZeltoDriveSettingsTab::showTestResult()
{
    const ZeltoDriveSettingsModel::Status &status = m_model->status();
    // Only the ready kind counts as success; any other kind is shown as a warning.
    const bool ok = status.kind == ZeltoDriveSettingsModel::Status::Kind::ready;
    // A text "A" with a note "B" gives "A", a blank line, then "B"; an empty note gives "A" alone,
    // with no trailing blank lines.
    const QString message = status.note.isEmpty() ? status.text : status.text + QStringLiteral("\n\n") + status.note;
    m_prompter.alert(QStringLiteral("Test Connection"), message, {QStringLiteral("OK")},
                     ok ? Prompter::Style::Informational : Prompter::Style::Warning);
}

#include "moc_ZeltoDriveSettingsTab.cpp"
