/*
 * Assembles the settings dialog: a section list at the side drives a tab widget whose own bar is
 * hidden, and both must keep the same order of pages. The small factory functions bind a control
 * to one key of the shared SettingsViewModel, storing each change at once and redrawing when
 * changed names that key. Some pages are added only when the caller supplies their dependencies.
 * Keys and tokens are the exception to storing at once, so done() hands over or reports what is
 * still typed and may put off closing until the Claude key has been stored.
 */
#include "SettingsSheet.h"

#include "Views/Common/AccessibleFactory.h"
#include "Views/Common/FormScrollArea.h"
#include "Views/Common/ListRowsAccessible.h"
#include <Extensions/PlainToolTip.h>
#include "Views/Common/StatusColors.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/SymbolIcon.h"


#include "ViewModels/Settings/SettingsViewModel.h"
#include "Views/Settings/ClaudeSettingsTab.h"
#include "ViewModels/Settings/CliProfilesModel.h"
#include "Views/Settings/CliProfilesTab.h"
#include "Views/Settings/CliToolsTab.h"
#include "Views/Settings/GitHubSettingsTab.h"
#include "Views/Settings/ZeltoDriveSettingsTab.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <utility>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each control is bound to one key: it shows the stored value (or the default), stores every
// change at once, and redraws when the key changes elsewhere.
QCheckBox *toggle(SettingsViewModel &model, const QString &label, const QString &key, QWidget *parent)
{
    auto *box = new QCheckBox(label, parent);
    // The key doubles as the object name, by which a control can be found later; generalTab looks
    // up one of its update boxes this way.
    box->setObjectName(key);
    auto sync = [&model, box, key] {
        // setChecked would emit toggled and store the value just read. That would also turn a
        // default that is merely shown into a stored choice.
        const QSignalBlocker block(box);
        box->setChecked(model.boolean(key));
    };
    sync();
    QObject::connect(box, &QCheckBox::toggled, &model, [&model, key](bool on) { model.set(key, on); });
    // The signal carries the key that changed, so a control ignores changes of the others. The box
    // is the context object, which ends the connection when the sheet is destroyed.
    QObject::connect(&model, &SettingsViewModel::changed, box, [sync, key](const QString &changed) {
        if (changed == key)
            sync();
    });
    return box;
}

// The combo is filled in the order of choices, so an index into that list is also an index into
// the combo: the third choice is index 2 in both. The integer flag tells in which type the stored
// value is read, so that it can be compared with the values of the choices.
QComboBox *picker(SettingsViewModel &model, const QList<SettingsViewModel::Choice> &choices, const QString &key,
                  bool integer, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(key);
    for (const SettingsViewModel::Choice &choice : choices)
        combo->addItem(choice.label, choice.value);
    auto sync = [&model, combo, choices, key, integer] {
        const QSignalBlocker block(combo);
        const QVariant value = integer ? QVariant(model.integer(key)) : QVariant(model.text(key));
        combo->setCurrentIndex(SettingsViewModel::indexOf(choices, value));
    };
    sync();
    // activated is emitted when the user picks an item, not when the index is set by code. The
    // value stored is the item's data, not its label, so labels can be reworded without touching
    // stored settings.
    QObject::connect(combo, &QComboBox::activated, &model,
                     [&model, combo, key](int index) { model.set(key, combo->itemData(index)); });
    QObject::connect(&model, &SettingsViewModel::changed, combo, [sync, key](const QString &changed) {
        if (changed == key)
            sync();
    });
    return combo;
}

// Stores with each keystroke, so whoever reads the key meanwhile can see a half-typed value. The
// write comes back as a change of the same key, which sync must let pass without disturbing the
// field.
QLineEdit *textField(SettingsViewModel &model, const QString &key, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    auto sync = [&model, field, key] {
        // setText puts the cursor at the end, so equal text is left alone. This is the usual case
        // while the user types in this very field.
        if (field->text() == model.text(key))
            return;
        const QSignalBlocker block(field);
        field->setText(model.text(key));
    };
    sync();
    QObject::connect(field, &QLineEdit::textEdited, &model, [&model, key](const QString &text) { model.set(key, text); });
    QObject::connect(&model, &SettingsViewModel::changed, field, [sync, key](const QString &changed) {
        if (changed == key)
            sync();
    });
    return field;
}

// Used both when the tab bar is registered in the constructor and when the factory checks an
// object, so just that one bar gets the interface below and other tab bars keep Qt's own.
constexpr char kHiddenBarMarker[] = "hiddenSectionTabs";

// The hidden tab bar: nothing of it for a reader to meet.
class HiddenBarInterface final : public QAccessibleWidget {
public:
    explicit HiddenBarInterface(QWidget *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    // These three overrides must agree: no children, none to fetch and no index for any. The base
    // class would otherwise list the child widgets of the bar.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

// Qt may ask this about any object, not just the hidden bar. A null result means the object is not
// handled here, and Qt goes on to other factories and its own interfaces.
QAccessibleInterface *hiddenBarFactory(const QString &, QObject *object)
{
    auto *bar = qobject_cast<QTabBar *>(object);
    return bar && isMarkedForAccessibleFactory(bar, kHiddenBarMarker) ? new HiddenBarInterface(bar) : nullptr;
}

// The layout is always a QVBoxLayout; scrolled() and the page builders cast to that type without
// checking, so another layout here would break them.
QWidget *page(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(20, 20, 20, 20);
    return widget;
}

// Must be called after the page is filled, because the stretch has to come last to push the
// controls to the top. The area is made without a parent: setWidget moves the content into it, and
// addTab then gives the area to the tab widget.
QWidget *scrolled(QWidget *content)
{
    auto *area = new QScrollArea;
    prepareFormScrollArea(area);
    static_cast<QVBoxLayout *>(content->layout())->addStretch(1);
    area->setWidget(content);
    return area;
}

} // namespace

// Five pages are always made. A window adds Claude AI and GitHub, and the CLI tools and ZeltoDrive
// one each, which gives nine at most. The models made here are children of the sheet, while the
// settings model and the prompter belong to the caller and must outlive it. The page models that
// were not made leave their pointers null, which done() checks.
SettingsSheet::SettingsSheet(SettingsViewModel &model, Prompter &prompter, std::optional<WindowTabs> window,
                             std::optional<CliToolsModel::Dependencies> cliTools, QWidget *parent,
                             std::optional<ZeltoDriveSettingsModel::Dependencies> zeltoDrive)
    : QDialog(parent), m_model(&model), m_tabs(new QTabWidget(this)),
      m_prompter(&prompter)
{
    setWindowTitle(QStringLiteral("Settings"));
    setObjectName(QStringLiteral("settingsSheet"));
    resize(800, 700);
    m_tabs->setMinimumSize(560, 450);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeSettings"));
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close"), style()->standardIcon(QStyle::SP_DialogCloseButton)));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close Settings"));
    close->setAccessibleName(QStringLiteral("Close Settings"));
    // Everything else is stored as it changes; a typed key is stored at the latest on closing.
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    top->addWidget(close);
    layout->addLayout(top);
    // Nine tabs do not fit one row of the sheet: the sections are listed down the side instead,
    // where every one stays in sight. The tab widget keeps the pages and the current index.
    m_tabs->tabBar()->hide();
    // The hidden bar is the tab widget's focus proxy: Tab would hand the focus to it, which a
    // hidden bar cannot take, and stop at the last control of every page.
    m_tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Nor is it a list of tabs for a reader, whose current tab would say it is focused beside
    // the control that has the keyboard: the section list is where the sections are.
    serveWithAccessibleFactory(m_tabs->tabBar(), kHiddenBarMarker, &hiddenBarFactory);
    m_tabs->setDocumentMode(true);
    // The list stays empty until all pages exist, because its rows are copied from the tab widget
    // further down.
    m_sections = new QListWidget(this);
    // Its current section is focused only while the list has the keyboard. (Before its name is
    // set: naming it makes Qt's interface.)
    ListRowsAccessible::install(m_sections);
    m_sections->setObjectName(QStringLiteral("settingsSections"));
    m_sections->setAccessibleName(QStringLiteral("Settings sections"));
    m_sections->setIconSize(QSize(18, 18));
    m_sections->setSpacing(1);
    m_sections->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QHBoxLayout;
    body->addWidget(m_sections);
    body->addWidget(m_tabs, 1);
    layout->addLayout(body, 1);

    // The names are looked up in the desktop's icon theme. A theme that lacks one gives an empty
    // icon, and the section then shows its text alone.
    auto icon = [](const char *name) { return QIcon::fromTheme(QString::fromLatin1(name)); };
    m_tabs->addTab(scrolled(generalTab()), icon("preferences-system"), QStringLiteral("General"));
    m_tabs->addTab(scrolled(appearanceTab()), icon("preferences-desktop-theme"), QStringLiteral("Appearance"));
    if (window) {
        // Made before the tab that refers to it and owned by the sheet, because done() has to ask
        // it about typed keys and running saves.
        m_claude = new ClaudeSettingsModel(window->claude, this);
        // The second half of a close that done() put off. The signal also comes for changes
        // unrelated to closing, so it acts only when a result is waiting and the save has ended.
        connect(m_claude, &ClaudeSettingsModel::changed, this, [this] {
            if (!m_closeAfterSave || m_claude->isSaving())
                return;
            // Takes the waiting result and empties it in one step. If the store failed and the
            // sheet stays open, a later change then cannot close it by surprise.
            const int result = *std::exchange(m_closeAfterSave, std::nullopt);
            // A failed store keeps the sheet, and the key, open: the tab says why.
            if (!m_claude->hasUnsavedKey())
                QDialog::done(result);
        });
        m_tabs->addTab(new ClaudeSettingsTab(*m_claude, *m_model, prompter, this),
                       icon("applications-science"), QStringLiteral("Claude AI"));
        // The page comes from a callback of the window, with this sheet as the parent. done()
        // looks for it with findChild instead of keeping a pointer.
        m_tabs->addTab(window->gitHubTab(this),
                       symbolIcon(QStringLiteral("arrow.triangle.branch")), QStringLiteral("GitHub"));
    }
    if (cliTools) {
        m_cliTools = new CliToolsModel(*cliTools, this);
        m_tabs->addTab(new CliToolsTab(*m_cliTools, *m_model, prompter, this), icon("utilities-terminal"),
                       QStringLiteral("CLI Tools"));
    }
    // The profiles page needs no dependencies from the caller: its model works on the preferences
    // of the settings model and is owned by the sheet, not by the tab that gets it by reference.
    m_tabs->addTab(new CliProfilesTab(*new CliProfilesModel(m_model->preferences(), this), this), icon("preferences-desktop-color"), QStringLiteral("CLI Profiles"));
    if (zeltoDrive) {
        // Here the tab makes or holds its model itself, so the sheet keeps the tab and reaches the
        // token through model().
        m_zeltoDrive = new ZeltoDriveSettingsTab(*zeltoDrive, prompter, this);
        m_tabs->addTab(m_zeltoDrive, icon("folder-remote"), QStringLiteral("ZeltoDrive"));
    }
    m_tabs->addTab(scrolled(optionsTab()), icon("preferences-other"), QStringLiteral("Options"));
    m_tabs->addTab(scrolled(advancedTab()), icon("applications-engineering"), QStringLiteral("Advanced"));

    // Copies icon and title of each page into the list, so row i stands for page i. A page added
    // after this loop would have no row, and one inserted earlier would shift the pages against
    // the rows.
    int widest = 0;
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto *item = new QListWidgetItem(m_tabs->tabIcon(i), m_tabs->tabText(i), m_sections);
        // Sets just the row height to 30; the width of 0 does no harm, since the list has a fixed
        // width and no horizontal scroll bar.
        item->setSizeHint(QSize(0, 30));
        widest = qMax(widest, m_sections->fontMetrics().horizontalAdvance(m_tabs->tabText(i)));
    }
    // The longest title, the icon and 48 pixels for margins and spacing. A widest title of 100
    // pixels with the 18 pixel icon gives 166, so no title is cut off.
    m_sections->setFixedWidth(widest + m_sections->iconSize().width() + 48);
    m_sections->setCurrentRow(m_tabs->currentIndex());
    // The list and the tab widget follow each other. This does not run in circles, because both
    // emit their signal only when the index really changes, so the answer to a change finds the
    // same index and stops.
    connect(m_sections, &QListWidget::currentRowChanged, m_tabs, &QTabWidget::setCurrentIndex);
    connect(m_tabs, &QTabWidget::currentChanged, m_sections, [this](int index) { m_sections->setCurrentRow(index); });
    // The sheet opens on its section list, which shows where the keyboard is (its current row),
    // not on the borderless close button, the first widget made, which shows nothing.
    m_sections->setFocus(Qt::OtherFocusReason);
    // The section keys work from every control of the sheet, wrapping at either end: left to
    // the controls, a slider takes Ctrl+PageDown as a page step and an editor Ctrl+Tab, and the
    // tab widget would hear of the keys only from the controls that pass them on.
    const auto step = [this](int by) {
        const int count = m_tabs->count();
        // Adding count before the remainder keeps the value from going negative, as C++ would give
        // -1 for -1 % 9. With nine sections, a step back from row 0 gives (0 - 1 + 9) % 9 = 8, and
        // a step on from row 8 gives 18 % 9 = 0. The list is moved and the page follows through
        // its signal.
        m_sections->setCurrentRow((m_sections->currentRow() + by + count) % count);
    };
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(1); });
    // Shift with Tab usually reaches Qt as Backtab, so both spellings are registered for the way
    // back.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(-1); });
}

// QDialog's accept and reject both end here, so the close button and Escape get the same
// treatment. The steps are: wait for a running save, hand over typed keys, gather refusals, show
// them in one alert, and then close now or when the Claude key is stored. An entry that was
// refused is reported but does not keep the sheet open.
void SettingsSheet::done(int result)
{
    if (m_claude && m_claude->isSaving()) {
        // A save is already running, perhaps from an earlier attempt to close. The result is noted
        // for the handler in the constructor, and a second attempt just replaces it, so nothing is
        // saved or reported twice.
        m_closeAfterSave = result;
        return;
    }
    // Every field is kept as it changes; the key and token fields keep what they hold at the
    // latest now. What holds no key is not stored and removes nothing, and is said, by field.
    QStringList unsaved;
    bool saving = false;
    if (m_claude && m_claude->hasUnsavedKey()) {
        // An empty answer means the draft can be stored as a key; otherwise it is the text for the
        // alert. Passing canRemove lets that text take account of a key that is already stored.
        const QString refused = SettingsViewModel::unsavedFieldText(
            QStringLiteral("Anthropic API Key"), m_claude->draftKey(), m_claude->canRemove(), QStringLiteral("key"));
        if (refused.isEmpty()) {
            m_claude->save();
            // Asked right after save() because storing may go on after the call returns. If
            // nothing is running by then, there is nothing to wait for and the sheet can close
            // below.
            saving = m_claude->isSaving();
        } else {
            unsaved << refused;
        }
    }
    // The GitHub tab is made when first shown: a token can only have been typed once it was.
    if (auto *gitHub = findChild<GitHubSettingsTab *>())
        if (const QString refused = gitHub->keepTypedToken(); !refused.isEmpty())
            unsaved << refused;
    // Nothing is saved for these providers here, unlike the Claude key above. The loop reads the
    // refusals the model already holds and names each field by the provider's title, so that
    // several refused keys can be told apart.
    if (m_cliTools)
        for (const CliToolsModel::Provider provider :
             {CliToolsModel::Provider::anthropic, CliToolsModel::Provider::openAI, CliToolsModel::Provider::grok})
            if (!m_cliTools->keyRefusal(provider).isEmpty())
                unsaved << SettingsViewModel::unsavedFieldText(CliToolsModel::info(provider).title
                                                                   + QStringLiteral(" API Key"),
                                                               m_cliTools->key(provider),
                                                               m_cliTools->canRemove(provider), QStringLiteral("key"));
    // The pointer is null when the sheet was made without ZeltoDrive. As with the CLI tools, just
    // a refusal is read here and no save is started.
    if (m_zeltoDrive && !m_zeltoDrive->model().tokenRefusal().isEmpty())
        unsaved << SettingsViewModel::unsavedFieldText(QStringLiteral("ZeltoDrive GitHub Token"),
                                                       m_zeltoDrive->model().token(),
                                                       m_zeltoDrive->model().canRemoveToken(), QStringLiteral("token"));
    // The two branches above add whatever unsavedFieldText returns, which can be empty. Without
    // this line an empty text would raise an alert with nothing in it or leave a gap between the
    // others.
    unsaved.removeAll(QString());
    // One alert covers all fields. A single text gets the singular title; with two or more, the
    // texts are separated by a blank line.
    if (!unsaved.isEmpty())
        m_prompter->alert(unsaved.size() == 1 ? QStringLiteral("Field Not Saved") : QStringLiteral("Fields Not Saved"),
                          unsaved.join(QStringLiteral("\n\n")), {QStringLiteral("OK")}, Prompter::Style::Warning);
    if (saving) {
        // Closes once the key is stored; a failed store keeps the sheet, and the key, open.
        m_closeAfterSave = result;
        return;
    }
    // Calls the base class on purpose, as the handler in the constructor does: the typed entries
    // have been dealt with, and this class's done() would start over.
    QDialog::done(result);
}

// Paths and intervals sit in a form at the top, with plain check boxes and the Updates group
// below. The controls write their keys by themselves, so the builder keeps no pointers to them.
QWidget *SettingsSheet::generalTab()
{
    SettingsViewModel &m = *m_model;
    QWidget *tab = page(this);
    tab->setObjectName(QStringLiteral("generalTab"));
    auto *form = new QFormLayout;
    // Installed first, so the row labels it makes get the tab as their parent.
    static_cast<QVBoxLayout *>(tab->layout())->addLayout(form);
    auto *pathRow = new QHBoxLayout;
    QLineEdit *path = textField(m, QStringLiteral("defaultRepositoryPath"), tab);
    path->setPlaceholderText(QStringLiteral("~/Documents/Repositories"));
    // The form's row label names the row, not the field inside it: the field says its own name.
    path->setAccessibleName(QStringLiteral("Default repository location"));
    auto *browse = new QPushButton(QStringLiteral("Browse..."), tab);
    // The chosen folder is not put in the field here. The model stores it, and the field redraws
    // when changed names its key.
    connect(browse, &QPushButton::clicked, this, [this, &m] { m.chooseDefaultRepositoryPath(*m_prompter); });
    pathRow->addWidget(path, 1);
    pathRow->addWidget(browse);
    form->addRow(QStringLiteral("Default repository location"), pathRow);
    form->addRow(QStringLiteral("Auto-refresh interval"),
                 picker(m, SettingsViewModel::autoRefreshChoices(), QStringLiteral("autoRefreshInterval"), true, tab));
    auto *specRow = new QHBoxLayout;
    QLineEdit *spec = textField(m, QStringLiteral("systemSpecFolder"), tab);
    spec->setFixedWidth(150);
    spec->setAccessibleName(QStringLiteral("System spec folder name"));
    specRow->addWidget(spec);
    QLabel *autoCreated = SheetLabels::secondary(QStringLiteral("(auto-created if needed)"), tab, 0.9);
    // Keeps the remark on one line beside the fixed-width field, where a wrapping label could be
    // squeezed into a narrow column by the stretch after it.
    autoCreated->setWordWrap(false);
    specRow->addWidget(autoCreated);
    specRow->addStretch(1);
    form->addRow(QStringLiteral("System spec folder name:"), specRow);
    tab->layout()->addWidget(toggle(m, QStringLiteral("Show hidden files"), QStringLiteral("showHiddenFiles"), tab));
    tab->layout()->addWidget(toggle(m, QStringLiteral("Launch at startup"), QStringLiteral("launchAtStartup"), tab));
    tab->layout()->addWidget(
        toggle(m, QStringLiteral("Enable auto-save (1 second delay)"), QStringLiteral("enableAutoSave"), tab));

    QGroupBox *updates = SheetLabels::section(QStringLiteral("Updates"), tab);
    updates->layout()->addWidget(
        toggle(m, QStringLiteral("Check for updates automatically"), QStringLiteral("SUEnableAutomaticChecks"), updates));
    // The interval and the download box share one widget, so that they can be hidden, shown and
    // disabled together.
    auto *details = new QWidget(updates);
    auto *detailForm = new QFormLayout(details);
    detailForm->setContentsMargins(0, 0, 0, 0);
    detailForm->addRow(QStringLiteral("Check for updates"),
                       picker(m, SettingsViewModel::updateCheckChoices(), QStringLiteral("SUScheduledCheckInterval"),
                              true, details));
    QCheckBox *download =
        toggle(m, QStringLiteral("Download updates automatically"), QStringLiteral("SUAutomaticallyUpdate"), details);
    download->setToolTip(QStringLiteral("Updates will be downloaded in the background but you'll be asked before installing"));
    detailForm->addRow(download);
    updates->layout()->addWidget(details);
    // Bound to every change and not to one key, because whether the details show is decided in the
    // model and this page does not know which keys it looks at.
    auto syncDetails = [&m, details] { details->setVisible(m.showsUpdateDetails()); };
    syncDetails();
    connect(&m, &SettingsViewModel::changed, details, syncDetails);
    // The stored choices stay, but nothing here can act on them: say why instead of pretending.
    for (QWidget *control : {static_cast<QWidget *>(updates->findChild<QCheckBox *>(QStringLiteral("SUEnableAutomaticChecks"))),
                             static_cast<QWidget *>(details)}) {
        // Disabling the details widget disables the controls inside it too. The check box is found
        // by its key, so this loop has to come after the toggle is made with the group as its
        // parent.
        control->setEnabled(false);
        control->setToolTip(plainToolTip(SettingsViewModel::updatesUnavailableReason()));
    }
    // The reason is also written out below the controls, since a tooltip needs a mouse resting on
    // them.
    QLabel *reason = SheetLabels::secondary(SettingsViewModel::updatesUnavailableReason(), updates, 0.9);
    reason->setObjectName(QStringLiteral("updatesUnavailable"));
    updates->layout()->addWidget(reason);
    tab->layout()->addWidget(updates);
    return tab;
}

// Font and size act together on one preview, so they have their own sync lambdas instead of the
// shared factories. The line options and the tab width are independent of them.
QWidget *SettingsSheet::appearanceTab()
{
    SettingsViewModel &m = *m_model;
    QWidget *tab = page(this);
    tab->setObjectName(QStringLiteral("appearanceTab"));
    auto *form = new QFormLayout;
    // Installed first, so the row labels it makes get the tab as their parent.
    static_cast<QVBoxLayout *>(tab->layout())->addLayout(form);
    form->addRow(QStringLiteral("Theme"), picker(m, SettingsViewModel::themeChoices(), QStringLiteral("theme"), false, tab));

    const QString fontKey = QStringLiteral("editorFontName");
    auto *fontPicker = new QComboBox(tab);
    fontPicker->setObjectName(fontKey);
    // Rebuilds the whole list each time, because the families offered depend on the current font
    // as well as on what is installed. Clearing and filling change the current index, hence the
    // blocker.
    auto syncFonts = [&m, fontPicker, fontKey] {
        const QSignalBlocker block(fontPicker);
        const QString current = m.text(fontKey);
        fontPicker->clear();
        for (const QString &family : SettingsViewModel::monospacedFamilies(QFontDatabase::families(), current)) {
            fontPicker->addItem(family);
            // Each family is drawn in its own typeface at 12 pt, so the list itself shows what the
            // fonts look like.
            fontPicker->setItemData(fontPicker->count() - 1, QFont(family, 12), Qt::FontRole);
        }
        // In a combo that cannot be edited this selects the item with that text. If no item
        // matches, the first one stays selected, although nothing is stored by that.
        fontPicker->setCurrentText(current);
    };
    syncFonts();
    // Like the other pickers this reacts to a choice by the user alone, so rebuilding the list
    // does not overwrite the stored font.
    connect(fontPicker, &QComboBox::activated, &m, [&m, fontPicker, fontKey](int index) {
        m.set(fontKey, fontPicker->itemText(index));
    });
    form->addRow(QStringLiteral("Editor Font"), fontPicker);

    auto *sizeRow = new QHBoxLayout;
    auto *slider = new QSlider(Qt::Horizontal, tab);
    slider->setObjectName(QStringLiteral("editorFontSize"));
    slider->setAccessibleName(QStringLiteral("Editor Font Size"));
    slider->setRange(SettingsViewModel::kMinFontSize, SettingsViewModel::kMaxFontSize);
    auto *sizeLabel = new QLabel(tab);
    sizeLabel->setMinimumWidth(40);
    sizeRow->addWidget(slider, 1);
    sizeRow->addWidget(sizeLabel);
    form->addRow(QStringLiteral("Font Size"), sizeRow);

    auto *preview = new QLabel(QStringLiteral("Preview: The quick brown fox jumps over the lazy dog"), tab);
    preview->setObjectName(QStringLiteral("fontPreview"));
    preview->setMargin(8);
    preview->setAutoFillBackground(true);
    preview->setBackgroundRole(QPalette::AlternateBase);
    form->addRow(preview);

    // Draws the size label and the preview and stores nothing, so it can run for each step of a
    // drag. The family is read afresh from the model, which lets the same function serve a change
    // of font.
    auto showSize = [&m, slider, sizeLabel, preview, fontKey](int points) {
        sizeLabel->setText(QStringLiteral("%1 pt").arg(points));
        QFont font(m.text(fontKey));
        font.setStyleHint(QFont::Monospace);
        font.setPointSize(points);
        preview->setFont(font);
        Q_UNUSED(slider);
    };
    // The blocker also holds back valueChanged, so showSize has to be called by hand. It gets the
    // slider's own value, which the range has already limited. The cast drops a fraction: a stored
    // 13.5 is shown as 13, and the stored value stays as it is.
    auto syncSize = [&m, slider, showSize] {
        const QSignalBlocker block(slider);
        slider->setValue(static_cast<int>(m.editorFontSize()));
        showSize(slider->value());
    };
    syncSize();
    // The preview follows the drag; the editors change only when the drag ends.
    connect(slider, &QSlider::valueChanged, tab, showSize);
    connect(slider, &QSlider::sliderReleased, &m, [&m, slider] { m.setEditorFontSize(slider->value()); });
    // Arrow keys, page steps and clicks in the groove move the slider without releasing a handle,
    // so sliderReleased does not report them. Qt emits actionTriggered before the new value is
    // set; the queued call reads it afterwards. SliderMove is left out because a drag is stored at
    // its end.
    connect(slider, &QSlider::actionTriggered, &m, [&m, slider](int action) {
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(slider, [&m, slider] { m.setEditorFontSize(slider->value()); }, Qt::QueuedConnection);
    });
    // A new font needs both: the list has to select it, and the preview has to be drawn in it,
    // which syncSize does through showSize. A change of size leaves the font list alone.
    connect(&m, &SettingsViewModel::changed, tab, [syncFonts, syncSize, fontKey](const QString &key) {
        if (key == fontKey)
            syncFonts();
        if (key == fontKey || key == QLatin1String("editorFontSize"))
            syncSize();
    });
    tab->layout()->addWidget(toggle(m, QStringLiteral("Show line numbers"), QStringLiteral("showLineNumbers"), tab));
    tab->layout()->addWidget(toggle(m, QStringLiteral("Highlight current line"), QStringLiteral("highlightCurrentLine"), tab));

    auto *tabWidth = new QSpinBox(tab);
    tabWidth->setObjectName(QStringLiteral("tabWidth"));
    tabWidth->setAccessibleName(QStringLiteral("Tab width"));
    tabWidth->setRange(SettingsViewModel::kMinTabWidth, SettingsViewModel::kMaxTabWidth);
    tabWidth->setPrefix(QStringLiteral("Tab width: "));
    tabWidth->setSuffix(QStringLiteral(" spaces"));
    // Setting the stored width would emit valueChanged and write it back. With the blocker, a
    // stored width outside the range is shown limited to the range but not rewritten by merely
    // opening the page.
    auto syncTab = [&m, tabWidth] {
        const QSignalBlocker block(tabWidth);
        tabWidth->setValue(m.integer(QStringLiteral("tabWidth")));
    };
    syncTab();
    // Connected after the first sync and with the model as context. The width is stored with each
    // step of the spin box, unlike the font size, which waits for the end of a drag.
    connect(tabWidth, &QSpinBox::valueChanged, &m, [&m](int value) { m.set(QStringLiteral("tabWidth"), value); });
    connect(&m, &SettingsViewModel::changed, tabWidth, [syncTab](const QString &key) {
        if (key == QLatin1String("tabWidth"))
            syncTab();
    });
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(tabWidth);
    tabRow->addStretch(1);
    static_cast<QVBoxLayout *>(tab->layout())->addLayout(tabRow);
    return tab;
}

// Three groups of check boxes that are each bound to one key. The two-phase box is the exception:
// besides its own key it depends on the model for whether it can be used.
QWidget *SettingsSheet::optionsTab()
{
    SettingsViewModel &m = *m_model;
    QWidget *tab = page(this);
    tab->setObjectName(QStringLiteral("optionsTab"));
    QGroupBox *commit = SheetLabels::section(QStringLiteral("Commit Options"), tab);
    commit->layout()->addWidget(toggle(m, QStringLiteral("Enable AI-generated commit messages"),
                                       QStringLiteral("enableAICommitMessages"), commit));
    QCheckBox *twoPhase =
        toggle(m, QStringLiteral("Two-phase commit (add personal notes)"), QStringLiteral("twoPhaseCommit"), commit);
    // Changes just whether the box can be used; its tick still follows its own key through
    // toggle(), so the stored choice survives while the box is disabled. It runs on every change,
    // as the condition belongs to the model and names no key here.
    auto syncTwoPhase = [&m, twoPhase] { twoPhase->setEnabled(m.twoPhaseEditable()); };
    syncTwoPhase();
    connect(&m, &SettingsViewModel::changed, twoPhase, syncTwoPhase);
    commit->layout()->addWidget(twoPhase);
    commit->layout()->addWidget(SheetLabels::secondary(
        QStringLiteral("When enabled, AI will generate commit messages automatically and allow you to add personal notes."),
        commit, 0.9));
    tab->layout()->addWidget(commit);

    QGroupBox *display = SheetLabels::section(QStringLiteral("Display Options"), tab);
    display->layout()->addWidget(toggle(m, QStringLiteral("Show breadcrumb bar"), QStringLiteral("ShowBreadcrumbBar"), display));
    display->layout()->addWidget(toggle(m, QStringLiteral("Show file icons"), QStringLiteral("ShowFileIcons"), display));
    display->layout()->addWidget(
        toggle(m, QStringLiteral("Show modified indicators"), QStringLiteral("ShowModifiedIndicators"), display));
    tab->layout()->addWidget(display);

    QGroupBox *editor = SheetLabels::section(QStringLiteral("Editor Options"), tab);
    editor->layout()->addWidget(toggle(m, QStringLiteral("Word wrap in editors"), QStringLiteral("WordWrap"), editor));
    editor->layout()->addWidget(toggle(m, QStringLiteral("Show invisibles"), QStringLiteral("ShowInvisibles"), editor));
    QCheckBox *enhanced =
        toggle(m, QStringLiteral("Use enhanced side-by-side diff view"), QStringLiteral("useEnhancedSideBySide"), editor);
    enhanced->setToolTip(
        QStringLiteral("Enable connector lines, change navigation, and other advanced features in side-by-side diff view"));
    editor->layout()->addWidget(enhanced);
    tab->layout()->addWidget(editor);
    return tab;
}

// Holds logging, the experimental switch and the actions on all settings at once. The log viewer
// is not opened here but asked for by a signal, while the three actions on the settings go through
// the sheet's own slots.
QWidget *SettingsSheet::advancedTab()
{
    SettingsViewModel &m = *m_model;
    QWidget *tab = page(this);
    tab->setObjectName(QStringLiteral("advancedTab"));
    QGroupBox *logging = SheetLabels::section(QStringLiteral("Logging"), tab);
    auto *debug = new QCheckBox(QStringLiteral("Enable debug logging"), logging);
    debug->setObjectName(QStringLiteral("enableDebugLogging"));
    // Not made with toggle(), because this value has its own getter and setter in the model
    // instead of a plain key. For the same reason there is no key to compare, and the box is read
    // again after any change.
    auto syncDebug = [&m, debug] {
        const QSignalBlocker block(debug);
        debug->setChecked(m.debugLogging());
    };
    syncDebug();
    connect(debug, &QCheckBox::toggled, &m, &SettingsViewModel::setDebugLogging);
    connect(&m, &SettingsViewModel::changed, debug, syncDebug);
    logging->layout()->addWidget(debug);
    auto *viewer = new QPushButton(QStringLiteral("Open Log Viewer"), logging);
    connect(viewer, &QPushButton::clicked, this, &SettingsSheet::logViewerRequested);
    auto *viewerRow = new QHBoxLayout;
    viewerRow->addWidget(viewer);
    viewerRow->addStretch(1);
    static_cast<QVBoxLayout *>(logging->layout())->addLayout(viewerRow);
    logging->layout()->addWidget(SheetLabels::secondary(SettingsViewModel::logFolderText(), logging, 0.9));
    tab->layout()->addWidget(logging);

    QGroupBox *experimental = SheetLabels::section(QStringLiteral("Experimental Features"), tab);
    experimental->layout()->addWidget(
        toggle(m, QStringLiteral("Use new window management system"), QStringLiteral("useNewWindowSystem"), experimental));
    experimental->layout()->addWidget(SheetLabels::secondary(
        QStringLiteral("Enables improved multi-window support with isolated state per window. Requires app restart."),
        experimental, 0.9));
    tab->layout()->addWidget(experimental);

    QGroupBox *settings = SheetLabels::section(QStringLiteral("Settings"), tab);
    auto *reset = new QPushButton(QStringLiteral("Reset All Settings"), settings);
    reset->setObjectName(QStringLiteral("resetSettings"));
    // Works on a copy of the button's palette, so only the text colour differs from the other
    // buttons.
    QPalette red = reset->palette();
    red.setColor(QPalette::ButtonText, StatusColors::kFailure);
    reset->setPalette(red);
    connect(reset, &QPushButton::clicked, this, &SettingsSheet::resetSettings);
    auto *exportButton = new QPushButton(QStringLiteral("Export Settings..."), settings);
    exportButton->setObjectName(QStringLiteral("exportSettings"));
    connect(exportButton, &QPushButton::clicked, this, &SettingsSheet::exportSettings);
    auto *importButton = new QPushButton(QStringLiteral("Import Settings..."), settings);
    importButton->setObjectName(QStringLiteral("importSettings"));
    connect(importButton, &QPushButton::clicked, this, &SettingsSheet::importSettings);
    auto *resetRow = new QHBoxLayout;
    resetRow->addWidget(reset);
    resetRow->addStretch(1);
    auto *transferRow = new QHBoxLayout;
    transferRow->addWidget(exportButton);
    transferRow->addWidget(importButton);
    transferRow->addStretch(1);
    static_cast<QVBoxLayout *>(settings->layout())->addLayout(resetRow);
    static_cast<QVBoxLayout *>(settings->layout())->addLayout(transferRow);
    tab->layout()->addWidget(settings);
    return tab;
}

// The three actions do their work in the model and lend it the prompter for questions and
// messages. The sheet does not own the prompter, so it has to be alive for as long as the sheet
// can be used.
void SettingsSheet::exportSettings() { m_model->exportSettings(*m_prompter); }

// The open controls are not refreshed from here. They redraw when the model emits changed, and
// most of them only when it names their own key.
void SettingsSheet::importSettings() { m_model->importSettings(*m_prompter); }

// Takes the same route back to the controls as an import, so the pages need not be rebuilt after a
// reset.
void SettingsSheet::resetSettings() { m_model->resetSettings(*m_prompter); }

#include "moc_SettingsSheet.cpp"
