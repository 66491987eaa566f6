/*
 * Builds the window's controls once in the constructor and afterwards only changes their state. A
 * click goes out as a call on the window model or one of its parts; the change signals come back
 * to sync(), which reads one presenter state and writes it to the widgets. Lists of actions let a
 * whole block be shown or hidden together. Because visibility and texts decide the room needed,
 * sync() and each resize both run fitButtons(), which chooses between titles and icons by measured
 * width.
 */
#include "MainToolbar.h"
#include <Extensions/PlainToolTip.h>


#include <Services/Icons.h>

#include <WindowManagement/AppState.h>
#include <WindowManagement/WindowState.h>
#include "ViewModels/MainWindow/AIProviderSettings.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QSignalBlocker>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include "Views/MainWindow/CodeModeLogoView.h"
#include <Views/Common/SegmentedControl.h>
#include "Views/MainWindow/MulticoloredGearIcon.h"
#include "Views/Common/ZeltoLogoView.h"

namespace {

// An empty widget that takes the spare width, so whatever is added after it moves to the trailing
// edge.
QWidget *expandingSpacer(QWidget *parent)
{
    auto *spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

} // namespace

MainToolbar::MainToolbar(MainWindowViewModel &model, const std::function<QWidget *(QWidget *parent)> &repositoryMenu,
                         QWidget *parent)
    : QToolBar(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("mainToolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize({16, 16});

    // Leading group: logo, repository menu.
    m_logo = new QStackedWidget(this);
    m_logo->setObjectName(QStringLiteral("modeLogo"));
    // Page 0 is the code logo and page 1 the Zelto logo. sync() picks the page by these numbers,
    // so the order of the two calls must stay.
    m_logo->addWidget(new CodeModeLogoView(24, m_logo));
    m_logo->addWidget(new ZeltoLogoView(24, m_logo));
    m_logo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addWidget(m_logo);
    addWidget(repositoryMenu(this));
    addWidget(expandingSpacer(this));

    // AI-tool block, present only with a repository.
    auto *aiBox = new QWidget(this);
    auto *aiLayout = new QHBoxLayout(aiBox);
    aiLayout->setContentsMargins(0, 0, 0, 0);
    aiLayout->setSpacing(8);
    m_optimisation = new QToolButton(aiBox);
    m_optimisation->setObjectName(QStringLiteral("optimisationButton"));
    m_optimisation->setAutoRaise(true);
    m_optimisation->setCheckable(true);
    m_optimisation->setAccessibleName(QStringLiteral("VurorOdodo context optimization"));
    // toggled fires when code changes the check as well as on a click, which is why sync()
    // silences this button first.
    connect(m_optimisation, &QToolButton::toggled, &model, &MainWindowViewModel::toggleVurorOdodo);
    m_provider = new QComboBox(aiBox);
    m_provider->setObjectName(QStringLiteral("providerPicker"));
    m_provider->setFixedWidth(140);
    m_provider->setToolTip(QStringLiteral("Select GPT provider"));
    m_provider->setAccessibleName(QStringLiteral("AI tool"));
    for (const GPTProvider &p : ToolbarPresenter::providers()) {
        // A provider without a symbol of its own gets the application's icon.
        const QIcon icon = p.symbol.isEmpty() ? QApplication::windowIcon() : Icons::icon(p.symbol);
        m_provider->addItem(icon, p.title, p.value);
    }
    // activated fires for a user's choice alone, so the setCurrentIndex() in sync() does not come
    // back here as a new selection. The model is given the value stored with the item, not its
    // title.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        m_model.setSelectedGPTProvider(m_provider->itemData(index).toString());
    });
    aiLayout->addWidget(m_optimisation);
    aiLayout->addWidget(m_provider);
    // Qt shows and hides a widget in a toolbar through the action that addWidget() returns, not
    // through the widget, so the action is what the list keeps.
    m_aiBlock.append(addWidget(aiBox));
    m_aiBlock.append(addSeparator());
    const ToolbarPresenter::HelpTexts help = ToolbarPresenter::helpTexts();
    m_console = addButton(QStringLiteral("consoleButton"), QStringLiteral("CLI Console"), QStringLiteral("terminal"),
                          help.console);
    m_console->setShortcut(ToolbarPresenter::consoleShortcut());
    // Reads the model at the moment of the click, so the button flips the state the console is in
    // then, even if something else closed it meanwhile.
    connect(m_console, &QAction::triggered, &model, [&model] { model.setShowTerminal(!model.showTerminal()); });
    m_aiBlock.append(m_console);

    // Mode picker: two segments.
    auto *modeBox = new SegmentedControl(QStringLiteral("Mode"), {QStringLiteral("Code Mode"), QStringLiteral("Zelto Mode")}, this);
    modeBox->setObjectName(QStringLiteral("modePicker"));
    modeBox->setFixedWidth(180);
    modeBox->setToolTip(QStringLiteral("Toggle between Code Mode and Zelto Mode"));
    // Kept because setCompactPickers() changes these titles. The accessible names below are set
    // just once, so a screen reader still gets the full words when the titles are short.
    m_codeMode = modeBox->segment(0);
    m_zeltoMode = modeBox->segment(1);
    m_codeMode->setAccessibleName(QStringLiteral("Code Mode"));
    m_zeltoMode->setAccessibleName(QStringLiteral("Zelto Mode"));
    m_modeBox = modeBox;
    // Index 1 means Zelto and anything else code; sync() uses the same numbering when it checks a
    // segment.
    connect(modeBox, &SegmentedControl::segmentClicked, &model, [&model](int index) {
        model.appState().setOperationMode(index == 1 ? OperationMode::zelto : OperationMode::code);
    });
    addWidget(modeBox);
    addSeparator();

    m_newSpec = addButton(QStringLiteral("newSpecButton"), QStringLiteral("New Spec"), QStringLiteral("doc.badge.plus"),
                          help.newSpec);
    connect(m_newSpec, &QAction::triggered, &model, [&model] { model.setShowingSpecLibraryDialog(true); });
    addSeparator();

    // Code Mode group.
    m_refresh = addButton(QStringLiteral("refreshButton"), QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"), {});
    connect(m_refresh, &QAction::triggered, &model, [&model] { model.repositoryViewModel().refresh(); });
    m_showDiff = addButton(QStringLiteral("showDiffToggle"), QStringLiteral("Show Diff"), QStringLiteral("arrow.left.arrow.right"),
                           help.showDiff);
    m_showDiff->setCheckable(true);
    // This also fires for the setChecked() in sync(), but then it hands back the value just read
    // from the model.
    connect(m_showDiff, &QAction::toggled, &model, [&model](bool on) { model.setShowDiffView(on); });
    // The separators belong to the list too, so hiding the navigation leaves no stray lines
    // behind.
    m_navigation.append(addSeparator());
    m_previous = addButton(QStringLiteral("previousFileButton"), QString(), QStringLiteral("chevron.left"),
                           help.previous);
    m_previous->setShortcuts(ToolbarPresenter::previousShortcuts());
    connect(m_previous, &QAction::triggered, &model, &MainWindowViewModel::previousFile);
    m_navigation.append(m_previous);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("fileCounter"));
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    m_navigation.append(addWidget(m_counter));
    m_next = addButton(QStringLiteral("nextFileButton"), QString(), QStringLiteral("chevron.right"),
                       help.next);
    m_next->setShortcuts(ToolbarPresenter::nextShortcuts());
    connect(m_next, &QAction::triggered, &model, &MainWindowViewModel::nextFile);
    m_navigation.append(m_next);
    m_navigation.append(addSeparator());
    m_revert = addButton(QStringLiteral("revertButton"), QStringLiteral("Revert Claude Changes"),
                         QStringLiteral("arrow.uturn.backward"),
                         help.revert);
    connect(m_revert, &QAction::triggered, &model, [&model] { model.repositoryViewModel().revertLastClaudeSession(); });
    // The group takes in the navigation items, so sync() has to apply their own visibility after
    // the group's. m_refresh stays out because sync() sets it by itself.
    m_codeGroup = {m_showDiff, m_revert};
    m_codeGroup += m_navigation;

    // Zelto Mode group.
    m_zeltoRefresh = addButton(QStringLiteral("zeltoRefreshButton"), QStringLiteral("Refresh"),
                               QStringLiteral("arrow.clockwise"), {});
    connect(m_zeltoRefresh, &QAction::triggered, &model, [&model] { model.repositoryViewModel().refresh(); });
    m_zeltoGroup.append(m_zeltoRefresh);
    m_zeltoGroup.append(addSeparator());
    // No member is needed: whether it is enabled is settled here once, and sync() reaches it only
    // through the group, for its visibility.
    QAction *capture = addButton(QStringLiteral("captureButton"), QStringLiteral("Capture Zelto Report"),
                                 QStringLiteral("mic.fill"), QStringLiteral("Capture Zelto report"));
    connect(capture, &QAction::triggered, &model, &MainWindowViewModel::startZeltoReportCapture);
    // Without dictation the button cannot do its job; it says why instead of offering it.
    if (const std::optional<QString> reason = model.dictationUnavailableReason()) {
        capture->setEnabled(false);
        capture->setToolTip(plainToolTip(*reason));
    }
    m_zeltoGroup.append(capture);

    addSeparator();
    // The symbol is empty because the gear has an icon of its own, set on the action next.
    m_settings = addButton(QStringLiteral("settingsButton"), QStringLiteral("Settings"), QString(),
                           help.settings);
    m_settings->setIcon(MulticoloredGearIcon::icon(16));
    connect(m_settings, &QAction::triggered, &model, [&model] { model.windowState().setShowingSettings(true); });

    // The signals all lead to the same full sync(), so nothing here has to know which control a
    // given change touches.
    for (auto signal : {&MainWindowViewModel::panelsChanged, &MainWindowViewModel::selectionChanged,
                        &MainWindowViewModel::navigationChanged})
        connect(&model, signal, this, &MainToolbar::sync);
    connect(&model.aiSettings(), &AIProviderSettings::changed, this, &MainToolbar::sync);
    connect(&model.appState(), &AppState::operationModeChanged, this, &MainToolbar::sync);
    // The repository button's title grows when the branch arrives; the refresh button spins
    // while a refresh runs.
    using S = RepositorySnapshot;
    model.repositoryViewModel().whenChanged(
        S::repositoryPart | S::treePart | S::branchesPart | S::activityPart | S::detailsPart, this, [this] { sync(); });
    // Comes last because sync() writes to the controls made above, and it gives the toolbar its
    // first visibility and fit.
    sync();
}

// Adds an action and prepares the button the toolbar makes for it, with the object name on both.
// An empty title makes the button icon-only for good: the help text becomes the action's text, and
// the button joins m_iconOnly so that fitButtons() can restore its style.
QAction *MainToolbar::addButton(const QString &objectName, const QString &title, const QString &symbol, const QString &help)
{
    QAction *action = addAction(Icons::icon(symbol), title);
    action->setObjectName(objectName);
    if (!help.isEmpty())
        action->setToolTip(plainToolTip(help));
    if (title.isEmpty())
        action->setText(help);   // an accessible name for icon-only buttons
    // For a plain action the toolbar creates a QToolButton, which the casts below rely on.
    if (QWidget *w = widgetForAction(action)) {
        w->setObjectName(objectName);
        // A toolbar's buttons take no focus by default; here every action is reachable with Tab.
        w->setFocusPolicy(Qt::TabFocus);
        if (title.isEmpty()) {
            static_cast<QToolButton *>(w)->setToolButtonStyle(Qt::ToolButtonIconOnly);
            m_iconOnly.append(static_cast<QToolButton *>(w));
        }
    }
    return action;
}

void MainToolbar::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    fitButtons();
}

// Starts with the widest form and steps down: titles, then icons, then icons with short pickers,
// measuring sizeHint() again after each change. The last step saves 114 pixels: 70 on the mode
// picker (180 to 110) and 44 on the provider picker (140 to 96). If that is still too wide,
// nothing more is tried.
void MainToolbar::fitButtons()
{
    // Changing styles and widths can resize the toolbar and lead back here through resizeEvent();
    // the flag makes such an inner call return at once.
    if (m_fitting)
        return;
    m_fitting = true;
    // Titles while everything fits with them; icons alone (titles in the tooltips and for
    // screen readers) before any control would have to go into the overflow menu.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The full pickers must be back before the first measurement. Left short from an earlier call,
    // they would make the titles seem to fit and stay short in a wide window.
    setCompactPickers(false);
    if (sizeHint().width() > width()) {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Narrower still: the two pickers take their short forms.
        if (sizeHint().width() > width())
            setCompactPickers(true);
    }
    // The toolbar hands its style to every button; the ones that never show a title keep none.
    for (QToolButton *button : std::as_const(m_iconOnly))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_fitting = false;
}

void MainToolbar::setCompactPickers(bool compact)
{
    m_codeMode->setText(compact ? QStringLiteral("Code") : QStringLiteral("Code Mode"));
    m_zeltoMode->setText(compact ? QStringLiteral("Zelto") : QStringLiteral("Zelto Mode"));
    // The wide values, 180 here and 140 for the provider, repeat those in the constructor, so
    // change them in both places.
    m_modeBox->setFixedWidth(compact ? 110 : 180);
    m_provider->setFixedWidth(compact ? 96 : 140);
    // The picker sits in a box of its own: the toolbar measures the box, so it must hear of it now.
    m_provider->parentWidget()->updateGeometry();
}

// Brings the controls in line with the model. It can run at any time and any number of times, so
// it sets values and flips none, and it takes them from one state so that the controls agree with
// each other.
void MainToolbar::sync()
{
    const ToolbarPresenter::State s = m_model.toolbarState();
    m_logo->setCurrentIndex(s.logo == QLatin1String("zelto") ? 1 : 0);
    // A stacked widget's own size hint covers its largest page, so the size is fixed to that of
    // the page now shown.
    m_logo->setFixedSize(m_logo->currentWidget()->sizeHint());

    for (QAction *a : std::as_const(m_aiBlock))
        a->setVisible(s.aiBlockVisible);
    m_optimisation->setIcon(Icons::icon(s.optimisationSymbol));
    m_optimisation->setToolTip(plainToolTip(s.optimisationHelp));
    {
        // Without the blocker, setChecked() would fire toggled and run the model's toggle as if
        // the user had clicked.
        const QSignalBlocker quiet(m_optimisation);
        m_optimisation->setChecked(s.optimisationOn);
    }
    m_provider->setCurrentIndex(s.providerIndex);
    m_console->setIcon(Icons::icon(s.consoleSymbol));
    m_console->setEnabled(s.consoleEnabled);
    m_console->setToolTip(plainToolTip(s.consoleHelp));

    const bool zelto = s.zeltoGroupVisible;
    m_modeBox->setCheckedIndex(zelto ? 1 : 0);
    m_newSpec->setEnabled(s.newSpecEnabled);
    m_newSpec->setToolTip(plainToolTip(s.newSpecHelp));

    m_refresh->setVisible(s.codeGroupVisible);
    m_refresh->setEnabled(s.refreshEnabled);
    m_refresh->setText(s.refreshTitle);
    m_refresh->setToolTip(plainToolTip(s.refreshHelp));
    // This loop touches the navigation items as well, and the loop over m_navigation below has the
    // last word on them. With the group visible and the navigation not, the previous button is
    // first shown and then hidden; the other order would leave it visible.
    for (QAction *a : std::as_const(m_codeGroup))
        a->setVisible(s.codeGroupVisible);
    m_showDiff->setEnabled(s.showDiffEnabled);
    m_showDiff->setChecked(m_model.showDiffView());
    for (QAction *a : std::as_const(m_navigation))
        a->setVisible(s.navigationVisible);
    m_previous->setEnabled(s.previousEnabled);
    m_next->setEnabled(s.nextEnabled);
    m_counter->setText(s.counterText);
    m_counter->setAccessibleName(s.counterSpoken);
    m_revert->setEnabled(s.revertEnabled);
    m_revert->setToolTip(plainToolTip(s.revertHelp));
    for (QAction *a : std::as_const(m_zeltoGroup))
        a->setVisible(s.zeltoGroupVisible);
    // What is shown changed, and with it the room the titles need.
    fitButtons();
    // Updated only while it is shown. A change of mode runs sync() again, so the button is current
    // when it appears.
    if (s.zeltoGroupVisible) {
        m_zeltoRefresh->setEnabled(s.refreshEnabled);
        m_zeltoRefresh->setToolTip(plainToolTip(s.refreshHelp));
    }
}

#include "moc_MainToolbar.cpp"
