/*
 * Builds the Claude settings page and keeps it in step with two sources: the Claude model, which
 * holds the key draft, the chosen model and the usage, and the general settings, which hold the AI
 * switch and the cache duration. User input goes straight to one of the two; their changed signals
 * run one sync function that redraws the whole page. Because sync writes into the same widgets
 * that report input, it blocks their signals while doing so. The constructor fills the page,
 * connects it and asks for the stored key last.
 */
#include "ClaudeSettingsTab.h"

#include "Services/Prompter.h"
#include "Views/Common/Announcer.h"
#include "Views/Common/FocusKeeping.h"
#include "Views/Common/StatusColors.h"

#include "ViewModels/Settings/ClaudeSettingsModel.h"
#include "ViewModels/Settings/SettingsViewModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The model, the settings and the prompter are kept by reference in the connections made here, so
// they must outlive the tab.
ClaudeSettingsTab::ClaudeSettingsTab(ClaudeSettingsModel &model, SettingsViewModel &settings, Prompter &prompter,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("claudeTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);

    auto *keyRow = new QHBoxLayout;
    auto *key = new QLineEdit(this);
    key->setObjectName(QStringLiteral("anthropicKey"));
    key->setEchoMode(QLineEdit::Password);
    key->setPlaceholderText(QStringLiteral("Anthropic API Key"));
    key->setAccessibleName(QStringLiteral("Anthropic API Key"));
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("saveKey"));
    auto *test = new QPushButton(QStringLiteral("Test Connection"), this);
    test->setObjectName(QStringLiteral("testConnection"));
    // Removing is its own action, asked first: an empty or blank field never removes the key.
    auto *remove = new QPushButton(QStringLiteral("Remove Key\u2026"), this);
    remove->setObjectName(QStringLiteral("removeKey"));
    remove->setAccessibleName(QStringLiteral("Remove Anthropic API Key"));
    auto *busy = new QProgressBar(this);
    // Equal minimum and maximum make QProgressBar show a moving busy indicator instead of a
    // percentage.
    busy->setRange(0, 0);
    busy->setFixedWidth(60);
    busy->setTextVisible(false);
    keyRow->addWidget(key, 1);
    keyRow->addWidget(save);
    keyRow->addWidget(test);
    keyRow->addWidget(remove);
    keyRow->addWidget(busy);
    layout->addLayout(keyRow);
    // Said under the field: an entry that was not saved must not look saved.
    auto *refusal = new QLabel(this);
    refusal->setObjectName(QStringLiteral("keyRefusal"));
    refusal->setTextFormat(Qt::PlainText);
    refusal->setWordWrap(true);
    // The palette is copied, changed and set again, because a widget's own palette cannot be
    // edited in place.
    QPalette red = refusal->palette();
    red.setColor(QPalette::WindowText, StatusColors::kFailure);
    refusal->setPalette(red);
    refusal->hide();
    layout->addWidget(refusal);
    auto *note = new QLabel(
        QStringLiteral("Your API key is kept in the desktop's secret store (keyring), never in the settings file. "
                       "Testing a key does not save it."),
        this);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
    auto *problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("keyProblem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    layout->addWidget(problem);

    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto *picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("claudeModel"));
    // The label is what the user sees; the identifier travels as item data, and both sync and the
    // activated handler work with that.
    for (const ClaudeSettingsModel::ModelChoice &choice : ClaudeSettingsModel::modelChoices())
        picker->addItem(choice.label, choice.identifier);
    form->addRow(QStringLiteral("Model"), picker);

    auto *features = new QCheckBox(QStringLiteral("Enable AI features"), this);
    features->setObjectName(QStringLiteral("enableAIFeatures"));
    layout->addWidget(features);

    auto *usageRow = new QHBoxLayout;
    usageRow->addWidget(new QLabel(QStringLiteral("Token usage this month:"), this));
    auto *usage = new QLabel(this);
    usage->setObjectName(QStringLiteral("usage"));
    QFont medium = usage->font();
    medium.setWeight(QFont::Medium);
    usage->setFont(medium);
    usageRow->addWidget(usage);
    usageRow->addStretch(1);
    auto *cost = new QLabel(this);
    cost->setObjectName(QStringLiteral("cost"));
    cost->setAlignment(Qt::AlignRight);
    cost->setForegroundRole(QPalette::PlaceholderText);
    usageRow->addWidget(cost);
    layout->addLayout(usageRow);

    auto *cache = new QSpinBox(this);
    cache->setObjectName(QStringLiteral("cacheDuration"));
    cache->setAccessibleName(QStringLiteral("Cache duration"));
    cache->setRange(ClaudeSettingsModel::kMinCacheHours, ClaudeSettingsModel::kMaxCacheHours);
    cache->setPrefix(QStringLiteral("Cache duration: "));
    cache->setSuffix(QStringLiteral(" hours"));
    auto *cacheRow = new QHBoxLayout;
    cacheRow->addWidget(cache);
    cacheRow->addStretch(1);
    layout->addLayout(cacheRow);
    layout->addStretch(1);

    // The widget pointers are captured by value because the function lives on in the connections
    // after the constructor's locals are gone.
    auto sync = [&model, &settings, key, problem, refusal, save, test, remove, busy, picker, features, usage, cost,
                 cache] {
        // Typing goes to the draft and can come back here through changed. Writing only on a
        // difference matters, as setText would move the cursor to the end in the middle of a word.
        if (key->text() != model.draftKey()) {
            const QSignalBlocker block(key);
            key->setText(model.draftKey());
        }
        // The label doubles as the memory of the last refusal, so the many redraws that leave it
        // unchanged do not announce it again.
        if (refusal->text() != model.refusal()) {
            refusal->setText(model.refusal());
            refusal->setVisible(!model.refusal().isEmpty());
            key->setAccessibleDescription(model.refusal());
            Announcer::announce(refusal, model.refusal());
        }
        setEnabledKeepingFocus(remove, model.canRemove());
        problem->setText(model.keyProblem());
        problem->setVisible(!model.keyProblem().isEmpty());
        setEnabledKeepingFocus(save, model.canSave());
        save->setText(model.isSaving() ? QStringLiteral("Saving\u2026") : QStringLiteral("Save"));
        setEnabledKeepingFocus(test, model.canTest());
        // One indicator serves both operations: it shows while a test or a save is running.
        busy->setVisible(model.isTesting() || model.isSaving());
        {
            const QSignalBlocker block(picker);
            // findData gives -1 for an identifier that is not among the choices, which leaves the
            // picker blank rather than showing a wrong model.
            picker->setCurrentIndex(picker->findData(model.model()));
        }
        {
            // setChecked emits toggled, which is connected to settings.set; unblocked, a redraw
            // would write the setting again.
            const QSignalBlocker block(features);
            features->setChecked(settings.boolean(QStringLiteral("enableAIFeatures")));
        }
        {
            // The spin box clamps to its range, so a stored value above kMaxCacheHours is shown as
            // kMaxCacheHours. The block keeps that clamped number from being written back over the
            // stored one merely by opening the tab.
            const QSignalBlocker block(cache);
            cache->setValue(settings.integer(QStringLiteral("cacheDuration")));
        }
        usage->setText(model.usageText());
        cost->setText(model.costText() + QStringLiteral("\n(Billing in v1.2)"));
    };
    sync();
    connect(&model, &ClaudeSettingsModel::changed, this, sync);
    // This signal names the setting that changed; sync takes no argument, so a change to any
    // setting redraws the page.
    connect(&settings, &SettingsViewModel::changed, this, sync);
    // textEdited fires for the user's edits but not for setText, so a redraw of the field is not
    // taken for a new draft.
    connect(key, &QLineEdit::textEdited, &model, &ClaudeSettingsModel::setDraftKey);
    connect(key, &QLineEdit::returnPressed, &model, &ClaudeSettingsModel::save);
    connect(save, &QPushButton::clicked, &model, &ClaudeSettingsModel::save);
    connect(test, &QPushButton::clicked, &model, &ClaudeSettingsModel::test);
    connect(remove, &QPushButton::clicked, this, [&model, &prompter, key, remove] {
        // The answer is the index into the button list: 0 is Cancel, 1 is Remove Key. Only 1
        // removes the key; -1, for no button, keeps it like Cancel. Reordering the list means
        // changing the test below.
        const int answer = prompter.alert(
            QStringLiteral("Remove the Anthropic API key?"),
            QStringLiteral("The key is deleted from the keyring. The AI features stop working until a key is saved "
                           "again."),
            {QStringLiteral("Cancel"), QStringLiteral("Remove Key")}, Prompter::Style::Warning);
        // The question over, the keyboard is back where it was; after a yes the button goes
        // out of use, and the keyboard goes to the field where a new key is typed.
        if (answer != 1) {
            remove->setFocus(Qt::OtherFocusReason);
            return;
        }
        key->setFocus(Qt::OtherFocusReason);
        model.removeKey();
    });
    // Said once the store took it, also when the sheet closed on it meanwhile.
    connect(&model, &ClaudeSettingsModel::stored, this, [this](const QString &said) { Announcer::announce(this, said); });
    // activated reports a choice made by the user, not the setCurrentIndex in sync, so redrawing
    // does not set the model again.
    connect(picker, &QComboBox::activated, &model,
            [&model, picker](int index) { model.setModel(picker->itemData(index).toString()); });
    connect(features, &QCheckBox::toggled, &settings,
            [&settings](bool on) { settings.set(QStringLiteral("enableAIFeatures"), on); });
    connect(cache, &QSpinBox::valueChanged, &settings,
            [&settings](int hours) { settings.set(QStringLiteral("cacheDuration"), hours); });
    // The title alone picks the style, by exact comparison: if the wording changes in the model
    // but not here, the warning turns into an ordinary information box.
    connect(&model, &ClaudeSettingsModel::alert, this, [&prompter](const QString &title, const QString &message) {
        prompter.alert(title, message, {QStringLiteral("OK")},
                       title == QLatin1String("API Key Not Saved")
                               || title == QLatin1String("API Key Save Not Confirmed")
                           ? Prompter::Style::Warning
                           : Prompter::Style::Informational);
    });
    // Comes after the connections, so that whatever the model signals while loading reaches sync
    // and the alert handler.
    model.loadKey();
}

#include "moc_ClaudeSettingsTab.cpp"
