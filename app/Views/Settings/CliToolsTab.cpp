/*
 * Builds a scrolling page with one box per command-line tool, plus a box of terminal options. Data
 * takes two paths. API keys and connection tests go through the tools model, whose changed signal
 * runs a list of small sync functions, one for Claude Code and one for each provider. Parameters
 * and check boxes go to the general settings, and those widgets follow the settings on their own,
 * each listening for its key. The constructor collects the sync functions while it builds the
 * boxes, then runs and connects them, and loads the keys last.
 */
#include "CliToolsTab.h"

#include "Views/Common/Announcer.h"
#include "Views/Common/FocusKeeping.h"
#include "Views/Common/FormScrollArea.h"
#include <Extensions/PlainToolTip.h>

#include "Extensions/ColorAdaptive.h"
#include "Services/Icons.h"
#include "Services/Prompter.h"
#include "ViewModels/Settings/CliToolsModel.h"
#include "ViewModels/Settings/SettingsViewModel.h"
#include "Views/Common/SheetLabels.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using Provider = CliToolsModel::Provider;

// Callers cast box->layout() back to QVBoxLayout with static_cast, so the layout made here must
// stay of that type.
QGroupBox *group(QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return box;
}

// The returned row has no parent until the caller adds it to a layout; its labels belong to
// `parent` from the start.
QHBoxLayout *header(const QIcon &icon, const QString &title, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *image = new QLabel(parent);
    image->setPixmap(icon.pixmap(16, 16));
    row->addWidget(image);
    row->addWidget(SheetLabels::headline(title, parent));
    row->addStretch(1);
    return row;
}

// A text field for the parameters of the tool `title`, stored under `key` at every edit and
// redrawn when the key changes elsewhere.
QLineEdit *parametersField(SettingsViewModel &settings, const QString &title, const QString &key, const QString &tooltip,
                           QWidget *parent)
{
    // The settings key also serves as the field's object name.
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    field->setAccessibleName(title + QStringLiteral(" Parameters"));
    field->setPlaceholderText(QStringLiteral("Additional parameters"));
    field->setToolTip(plainToolTip(tooltip));
    // After a keystroke the setting already equals the field, so sync leaves it alone and the
    // cursor stays where the user is typing. Text is replaced only when the setting was changed
    // from elsewhere.
    auto sync = [&settings, field, key] {
        if (field->text() == settings.text(key))
            return;
        const QSignalBlocker block(field);
        field->setText(settings.text(key));
    };
    sync();
    QObject::connect(field, &QLineEdit::textEdited, &settings,
                     [&settings, key](const QString &text) { settings.set(key, text); });
    // With the field as context the connection ends when the field is destroyed. The lambda keeps
    // its own copies of sync and key, as both locals are gone by then.
    QObject::connect(&settings, &SettingsViewModel::changed, field, [sync, key](const QString &changed) {
        if (changed == key)
            sync();
    });
    return field;
}

// Makes a check box bound to the boolean setting `key` in both directions.
QCheckBox *toggle(SettingsViewModel &settings, const QString &label, const QString &key, const QString &tooltip,
                  QWidget *parent)
{
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(key);
    box->setToolTip(plainToolTip(tooltip));
    auto sync = [&settings, box, key] {
        // setChecked emits toggled, which stores the setting; the block keeps a redraw from
        // writing back what it has just read.
        const QSignalBlocker block(box);
        box->setChecked(settings.boolean(key));
    };
    sync();
    QObject::connect(box, &QCheckBox::toggled, &settings, [&settings, key](bool on) { settings.set(key, on); });
    QObject::connect(&settings, &SettingsViewModel::changed, box, [sync, key](const QString &changed) {
        if (changed == key)
            sync();
    });
    return box;
}

// Plain handles to the parts of a test row. The widgets belong to their parent and the row to its
// layout, so the struct can be copied into lambdas freely.
struct TestRow {
    QPushButton *button;
    QProgressBar *busy;
    // Kept so that the caller can put further buttons into the row.
    QHBoxLayout *row;
};

// Lays out the button at index 0, the busy bar at 1 and the stretch at 2; the provider boxes rely
// on this order when they insert their Remove button.
TestRow testRow(const QString &objectName, QVBoxLayout *layout, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    auto *button = new QPushButton(QStringLiteral("Test Connection"), parent);
    button->setObjectName(objectName);
    auto *busy = new QProgressBar(parent);
    // An empty range makes the bar show activity without a percentage.
    busy->setRange(0, 0);
    busy->setFixedWidth(60);
    busy->setTextVisible(false);
    row->addWidget(button);
    row->addWidget(busy);
    row->addStretch(1);
    layout->addLayout(row);
    return {button, busy, row};
}

} // namespace

// The model, the settings and the prompter are captured by reference in the connections, so they
// must outlive the tab.
CliToolsTab::CliToolsTab(CliToolsModel &model, SettingsViewModel &settings, Prompter &prompter, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("cliToolsTab"));
    prepareFormScrollArea(this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(SheetLabels::secondary(QStringLiteral("Configure parameters and API keys for GPT CLI tools"), content));

    // Read once: the icon tints and the red of the problem labels are fixed when the tab is built,
    // and sync does not recompute them.
    const bool dark = isDarkAppearance(palette());
    // One entry per box that shows state of the tools model; the other boxes need none.
    QList<std::function<void()>> syncs;

    // Claude Code: found on the search path, not reached over the network.
    QGroupBox *claude = group(content);
    auto *claudeLayout = static_cast<QVBoxLayout *>(claude->layout());
    QHBoxLayout *claudeHeader =
        header(Icons::icon(QStringLiteral("brain"), namedColorValue(NamedColor::purple, dark)), QStringLiteral("Claude Code"), claude);
    claudeHeader->addWidget(SheetLabels::secondary(QStringLiteral("Terminal-based"), claude, 0.85, false));
    claudeLayout->addLayout(claudeHeader);
    claudeLayout->addWidget(parametersField(settings, QStringLiteral("Claude Code"), QStringLiteral("claudeCodeParameters"),
                                            QStringLiteral("Enter any additional command-line parameters for Claude Code"),
                                            claude));
    claudeLayout->addWidget(SheetLabels::secondary(QStringLiteral("Example: --no-cache --verbose"), claude));
    const TestRow claudeTest = testRow(QStringLiteral("testClaudeCode"), claudeLayout, claude);
    connect(claudeTest.button, &QPushButton::clicked, &model, &CliToolsModel::testClaudeCode);
    // claudeTest is copied into the lambda, which outlives the local; the pointers inside it stay
    // valid as long as the box does.
    syncs << [&model, claudeTest] {
        setEnabledKeepingFocus(claudeTest.button, !model.isTestingClaudeCode());
        claudeTest.busy->setVisible(model.isTestingClaudeCode());
    };
    layout->addWidget(claude);

    for (const CliToolsModel::ProviderInfo &info : CliToolsModel::providers()) {
        // The lambdas below outlive this pass of the loop, so they capture copies such as provider
        // and the name, not `info` itself.
        const Provider provider = info.provider;
        const QString account = info.account();
        QGroupBox *box = group(content);
        auto *boxLayout = static_cast<QVBoxLayout *>(box->layout());
        boxLayout->addLayout(header(Icons::icon(info.symbol, namedColorValue(info.tint, dark)), info.title, box));

        auto *key = new QLineEdit(box);
        // The account name is also the stem of the other object names in the box: an account "abc"
        // gives "abcProblem", "test_abc" and "remove_abc".
        key->setObjectName(account);
        key->setEchoMode(QLineEdit::Password);
        key->setPlaceholderText(QStringLiteral("API Key"));
        key->setAccessibleName(info.title + QStringLiteral(" API Key"));
        key->setToolTip(plainToolTip(info.keyTooltip));
        boxLayout->addWidget(key);
        // Said under the field it concerns: a key that is not stored must not look stored.
        auto *problem = new QLabel(box);
        problem->setTextFormat(Qt::PlainText);
        problem->setObjectName(account + QStringLiteral("Problem"));
        problem->setWordWrap(true);
        QPalette red = problem->palette();
        red.setColor(QPalette::WindowText, namedColorValue(NamedColor::red, dark));
        problem->setPalette(red);
        boxLayout->addWidget(problem);
        boxLayout->addWidget(parametersField(settings, info.title, info.parametersKey,
                                             QStringLiteral("Enter any additional parameters"), box));
        boxLayout->addWidget(SheetLabels::secondary(info.modelCaption, box));
        const TestRow test = testRow(QStringLiteral("test_") + account, boxLayout, box);
        // Removing is its own action, asked first: emptying the field never removes the key.
        auto *remove = new QPushButton(QStringLiteral("Remove Key\u2026"), box);
        remove->setObjectName(QStringLiteral("remove_") + account);
        remove->setAccessibleName(QStringLiteral("Remove ") + info.title + QStringLiteral(" API Key"));
        // Index 1 lies between the test button and the busy bar, giving Test, Remove, busy bar,
        // stretch.
        test.row->insertWidget(1, remove);
        connect(remove, &QPushButton::clicked, this, [&model, &prompter, provider, key, remove, name = info.name] {
            // The answer is a position in the button list, where 1 is Remove Key. Cancel, at 0, or
            // a box closed without a button, at -1, leaves the key stored.
            const int answer = prompter.alert(
                QStringLiteral("Remove the %1 API key of the command-line tools?").arg(name),
                QStringLiteral("The key the command-line tools use for %1 is deleted from the keyring. The "
                               "application's own Anthropic key, in the Claude AI section, stays.")
                    .arg(name),
                {QStringLiteral("Cancel"), QStringLiteral("Remove Key")}, Prompter::Style::Warning);
            // Back where the keyboard was; after a yes the button goes out of use, and the
            // keyboard goes to the field where a new key is typed.
            if (answer != 1) {
                remove->setFocus(Qt::OtherFocusReason);
                return;
            }
            // Focus moves while the button is still enabled; removeKey may disable it through
            // sync.
            key->setFocus(Qt::OtherFocusReason);
            model.removeKey(provider);
        });
        // textEdited leaves out text set by code, so the setText in sync is not sent back to the
        // model as a new key.
        connect(key, &QLineEdit::textEdited, &model, [&model, provider](const QString &text) { model.setKey(provider, text); });
        connect(test.button, &QPushButton::clicked, &model, [&model, provider] { model.test(provider); });
        syncs << [&model, provider, key, problem, test, remove] {
            // Rewriting an equal text would throw the cursor to the end at each keystroke that
            // comes back through changed.
            if (key->text() != model.key(provider)) {
                const QSignalBlocker block(key);
                key->setText(model.key(provider));
            }
            const QString refusal = model.keyRefusal(provider);
            // The field's accessible description remembers the last refusal, so it is announced
            // once and not at every redraw. The label cannot serve for this, because its text may
            // also contain the key problem.
            if (key->accessibleDescription() != refusal) {
                key->setAccessibleDescription(refusal);
                Announcer::announce(problem, refusal);
            }
            // Empty messages are dropped before joining, so a lone message has no stray line
            // break: {"", "x"} gives "x", and {"", ""} gives an empty list, which hides the label.
            QStringList said{refusal, model.keyProblem(provider)};
            said.removeAll(QString());
            problem->setText(said.join(QLatin1Char('\n')));
            problem->setVisible(!said.isEmpty());
            setEnabledKeepingFocus(remove, model.canRemove(provider));
            setEnabledKeepingFocus(test.button, model.canTest(provider));
            // Title and tooltip come from the model at each sync, since they can change with its
            // state; the "Test Connection" set by testRow is only the starting text.
            test.button->setText(model.testTitle(provider));
            test.button->setToolTip(plainToolTip(model.testTooltip(provider)));
            test.busy->setVisible(model.isTesting(provider));
        };
        layout->addWidget(box);
    }

    QGroupBox *zelto = group(content);
    auto *zeltoLayout = static_cast<QVBoxLayout *>(zelto->layout());
    zeltoLayout->addLayout(header(QApplication::windowIcon(), QStringLiteral("Zelto CLI (Local)"), zelto));
    // This box has no key and no test, so it adds nothing to syncs; the field follows the settings
    // by itself.
    zeltoLayout->addWidget(parametersField(settings, QStringLiteral("Zelto CLI"), QStringLiteral("zeltoCLIParameters"),
                                           QStringLiteral("Enter any additional command-line parameters for Zelto CLI"),
                                           zelto));
    zeltoLayout->addWidget(SheetLabels::secondary(QStringLiteral("Example: --auto-commit --verbose"), zelto));
    layout->addWidget(zelto);

    QGroupBox *terminal = group(content);
    // addWidget exists on QLayout, so no cast to QVBoxLayout is needed here.
    terminal->layout()->addWidget(SheetLabels::headline(QStringLiteral("Terminal Options"), terminal));
    terminal->layout()->addWidget(toggle(settings, QStringLiteral("Open CLI in a new terminal window"),
                                         QStringLiteral("openCLIInNewTerminal"),
                                         QStringLiteral("When enabled, CLI commands will open in a new terminal window"),
                                         terminal));
    terminal->layout()->addWidget(toggle(settings, QStringLiteral("Enable VurorOdodo context optimization by default"),
                                         QStringLiteral("useVurorOdodo"),
                                         QStringLiteral("Automatically optimize context for all API calls"), terminal));
    layout->addWidget(terminal);
    layout->addStretch(1);
    // QScrollArea wants the content's layout in place before setWidget, or the content may not
    // show. The call also hands ownership of the content to the scroll area.
    setWidget(content);

    // Captures the list by value, as the local one ends with the constructor. It must come after
    // the last box has added its entry, because entries added later would be missing from this
    // copy.
    auto sync = [syncs] {
        for (const auto &one : syncs)
            one();
    };
    sync();
    // Any change in the model redraws all the boxes, which is why the entries compare before they
    // touch text or announce.
    connect(&model, &CliToolsModel::changed, this, sync);

    connect(&model, &CliToolsModel::testFinished, this, [&prompter](const QString &message) {
        prompter.alert(QStringLiteral("Connection Test"), message);
    });
    // Last, so that the signals sent while the keys load find sync connected.
    model.loadKeys();
}

#include "moc_CliToolsTab.cpp"
