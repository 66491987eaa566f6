/*
 * Builds the sidebar once and afterwards only refreshes it. The constructor stacks a placeholder
 * page and a content page, fills the second with its blocks and connects the buttons straight to
 * the view models. Nothing a button does is written back to the widgets here: the models announce
 * a change, and sync reads the presenter's state and the current snapshot and applies them to
 * every block. The two area factories are called during construction, each with the widget that is
 * to hold its area.
 */
#include "SidebarView.h"
#include <Extensions/PlainToolTip.h>
#include "Views/Common/Dividers.h"

#include "Views/Common/FocusKeeping.h"
#include "Views/Common/SegmentedControl.h"
#include "Views/Tree/ClaudeSessionRowView.h"
#include <Services/Icons.h>

#include "Pipeline/CommitSelection.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/WindowGitActions.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The expanding width lets two of these buttons fill a row between them, while their height stays
// fixed.
QPushButton *blockButton(const QString &objectName, const QString &text, const QString &symbol, QWidget *parent)
{
    auto *button = new QPushButton(Icons::icon(symbol), text, parent);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The button shows no text, so help has to serve as its accessible name as well as its tool tip.
QToolButton *iconButton(const QString &objectName, const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(Icons::icon(symbol));
    button->setIconSize({12, 12});
    button->setAutoRaise(true);
    button->setToolTip(plainToolTip(help));
    button->setAccessibleName(help);
    return button;
}

} // namespace

SidebarView::SidebarView(MainWindowViewModel &model, const AreaFactory &changeSummary, const AreaFactory &fileTree,
                         QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(200);
    // Shows one page at a time: the placeholder or the content, as sync decides.
    m_stack = new QStackedLayout(this);

    auto *placeholder = new QLabel(QStringLiteral("No repository open"), this);
    placeholder->setObjectName(QStringLiteral("noRepositoryLabel"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setForegroundRole(QPalette::PlaceholderText);
    m_placeholder = placeholder;
    m_stack->addWidget(m_placeholder);

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: view switch and update button.
    auto *top = new QWidget(m_content);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 8, 10, 8);
    topLayout->setSpacing(8);
    auto *switchBox = new SegmentedControl(QStringLiteral("Files Shown"), {QStringLiteral("All Files"), QStringLiteral("Changes")}, top);
    switchBox->setObjectName(QStringLiteral("viewSwitch"));
    switchBox->setFixedWidth(150);
    // sync finds its way back to the switch through this segment's parent, so the segment has to
    // stay a direct child of the control.
    m_allFiles = switchBox->segment(0);
    m_allFiles->setObjectName(QStringLiteral("allFilesSegment"));
    m_changes = switchBox->segment(1);
    m_changes->setObjectName(QStringLiteral("changesSegment"));
    // Index 1 is Changes, so it asks for modified files only, and index 0 asks for all. With the
    // model as the context object, the connection ends when the model goes and the captured
    // reference is not used after that.
    connect(switchBox, &SegmentedControl::segmentClicked, &model,
            [&model](int index) { model.repositoryViewModel().setShowModifiedOnly(index == 1); });
    topLayout->addWidget(switchBox);
    topLayout->addStretch(1);
    m_update = iconButton(QStringLiteral("updateButton"), QStringLiteral("arrow.clockwise"), QStringLiteral("Update from remote"), top);
    connect(m_update, &QToolButton::clicked, &model, &MainWindowViewModel::performGitUpdate);
    topLayout->addWidget(m_update);
    column->addWidget(top);
    column->addWidget(horizontalDivider(m_content));

    // Change summary block.
    m_summaryBlock = new QWidget(m_content);
    auto *summaryLayout = new QVBoxLayout(m_summaryBlock);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(0);
    // Made inside the block rather than the column, so that hiding the block in sync takes the
    // summary and its divider away together.
    QWidget *summary = changeSummary(m_summaryBlock);
    summary->setContentsMargins(8, 4, 8, 4);
    summaryLayout->addWidget(summary);
    summaryLayout->addWidget(horizontalDivider(m_summaryBlock));
    column->addWidget(m_summaryBlock);

    // Changes block: commit, push, selection, navigation.
    m_changesBlock = new QWidget(m_content);
    m_changesBlock->setObjectName(QStringLiteral("changesBlock"));
    auto *changesLayout = new QVBoxLayout(m_changesBlock);
    changesLayout->setContentsMargins(0, 8, 0, 0);
    changesLayout->setSpacing(8);
    // Adds one line of widgets to the changes block and returns its layout, so that a caller can
    // go on adding to it, as the navigation row does.
    auto row = [this, changesLayout](QList<QWidget *> widgets) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(10, 0, 10, 0);
        line->setSpacing(8);
        for (QWidget *w : widgets)
            line->addWidget(w);
        changesLayout->addLayout(line);
        return line;
    };
    m_commit = blockButton(QStringLiteral("commitButton"), QStringLiteral("Commit"), QStringLiteral("checkmark.circle.fill"), m_changesBlock);
    m_commit->setDefault(true);
    m_push = blockButton(QStringLiteral("pushButton"), QStringLiteral("Push"), QStringLiteral("arrow.up.circle.fill"), m_changesBlock);
    connect(m_commit, &QPushButton::clicked, &model, &MainWindowViewModel::beginCommit);
    connect(m_push, &QPushButton::clicked, &model, &MainWindowViewModel::pushChanges);
    row({m_commit, m_push});
    QPushButton *all = blockButton(QStringLiteral("selectAllButton"), QStringLiteral("All"), QStringLiteral("checkmark.square.fill"), m_changesBlock);
    QPushButton *none = blockButton(QStringLiteral("selectNoneButton"), QStringLiteral("None"), QStringLiteral("square"), m_changesBlock);
    // The repository view model is asked for at the click, not held from construction.
    connect(all, &QPushButton::clicked, &model, [&model] { model.repositoryViewModel().selectAllModifiedFiles(); });
    connect(none, &QPushButton::clicked, &model, [&model] { model.repositoryViewModel().deselectAllFiles(); });
    row({all, none});
    auto *navigateLabel = new QLabel(QStringLiteral("Navigate"), m_changesBlock);
    navigateLabel->setForegroundRole(QPalette::PlaceholderText);
    auto *pill = new QFrame(m_changesBlock);
    pill->setAutoFillBackground(true);
    pill->setBackgroundRole(QPalette::Base);
    auto *pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(6, 2, 6, 2);
    pillLayout->setSpacing(4);
    m_previous = iconButton(QStringLiteral("sidebarPreviousButton"), QStringLiteral("chevron.up"), QStringLiteral("Previous modified file"), pill);
    m_next = iconButton(QStringLiteral("sidebarNextButton"), QStringLiteral("chevron.down"), QStringLiteral("Next modified file"), pill);
    connect(m_previous, &QToolButton::clicked, &model, &MainWindowViewModel::navigateToPreviousModifiedFile);
    connect(m_next, &QToolButton::clicked, &model, &MainWindowViewModel::navigateToNextModifiedFile);
    pillLayout->addWidget(m_previous);
    pillLayout->addWidget(m_next);
    // The stretch between them leaves the label at the left edge and pushes the pill with the two
    // arrows to the right.
    QHBoxLayout *navigation = row({navigateLabel});
    navigation->addStretch(1);
    navigation->addWidget(pill);
    changesLayout->addSpacing(0);
    changesLayout->addWidget(horizontalDivider(m_changesBlock));
    column->addWidget(m_changesBlock);

    // The file tree takes the free height.
    QWidget *tree = fileTree(m_content);
    column->addWidget(tree, 1);
    // While one of these runs, or after a question it raised, the keyboard waits in the files:
    // the next control in line is All, whose Space would tick every change.
    for (QWidget *control : {static_cast<QWidget *>(m_update), static_cast<QWidget *>(m_commit),
                             static_cast<QWidget *>(m_push)})
        setFocusStandIn(control, tree);

    // Agent sessions.
    m_sessionsBlock = new QWidget(m_content);
    auto *sessionsLayout = new QVBoxLayout(m_sessionsBlock);
    sessionsLayout->setContentsMargins(0, 0, 0, 0);
    sessionsLayout->setSpacing(0);
    sessionsLayout->addWidget(horizontalDivider(m_sessionsBlock));
    auto *header = new QLabel(QStringLiteral("Claude Sessions"), m_sessionsBlock);
    header->setContentsMargins(10, 4, 10, 2);
    header->setForegroundRole(QPalette::PlaceholderText);
    sessionsLayout->addWidget(header);
    m_sessions = new QListWidget(m_sessionsBlock);
    m_sessions->setObjectName(QStringLiteral("sessionList"));
    // A fixed height keeps a long list from taking room from the tree; further sessions are
    // reached by scrolling.
    m_sessions->setFixedHeight(150);
    m_sessions->setFrameShape(QFrame::NoFrame);
    sessionsLayout->addWidget(m_sessions);
    column->addWidget(m_sessionsBlock);

    m_stack->addWidget(m_content);

    // Several sources lead to the same sync. It reads everything afresh and takes nothing from the
    // signal, so neither the order of the signals nor a repeated one matters.
    connect(&model, &MainWindowViewModel::selectionChanged, this, &SidebarView::sync);
    connect(&model.gitActions(), &WindowGitActions::busyChanged, this, &SidebarView::sync);
    using S = RepositorySnapshot;
    // The parts combine into one mask. If sync comes to show something from another part, that
    // part has to be added here, or the sidebar will not follow its changes.
    model.repositoryViewModel().whenChanged(
        S::repositoryPart | S::treePart | S::changesPart | S::detailsPart | S::branchesPart, this, [this] { sync(); });
    connect(&model.repositoryViewModel().commitSelection(), &CommitSelection::changed, this, &SidebarView::sync);
    // The connections tell only of later changes, so the first state has to be fetched by hand.
    sync();
}

void SidebarView::sync()
{
    const SidebarPresenter::State s = m_model.sidebarState();
    m_stack->setCurrentWidget(s.placeholderVisible ? m_placeholder : m_content);
    // Nothing below is visible behind the placeholder. The content keeps its old values until the
    // first sync that shows it again, which sets them all before returning.
    if (s.placeholderVisible)
        return;
    // Holding the pointer keeps this one snapshot alive to the end of the call, so the switch and
    // the session list are drawn from the same state.
    const std::shared_ptr<const RepositorySnapshot> shown = m_model.repositoryViewModel().snapshot();
    const bool modifiedOnly = shown->showModifiedOnly;
    // Shown, not chosen: switching the view on again would tick every change anew.
    static_cast<SegmentedControl *>(m_allFiles->parentWidget())->setCheckedIndex(modifiedOnly ? 1 : 0);
    setEnabledKeepingFocus(m_update, s.updateEnabled);
    m_summaryBlock->setVisible(s.summaryVisible);
    m_changesBlock->setVisible(s.changesBlockVisible);
    setEnabledKeepingFocus(m_commit, s.commitEnabled);
    setEnabledKeepingFocus(m_push, s.pushEnabled);
    m_previous->setEnabled(s.previousEnabled);
    m_next->setEnabled(s.nextEnabled);
    m_sessionsBlock->setVisible(s.sessionsVisible);
    if (s.sessionsVisible) {
        // The list is rebuilt from nothing on each sync that shows it, so a selection made in it
        // does not outlast the next one.
        m_sessions->clear();
        for (const ClaudeSession &session : shown->claudeSessions) {
            auto *item = new QListWidgetItem(m_sessions);
            // Created without a parent: setItemWidget hands the row to the list, which then owns
            // it. The item has no text to measure, so it needs the row's size hint to be given the
            // right height.
            auto *row = new ClaudeSessionRowView(session);
            item->setSizeHint(row->sizeHint());
            m_sessions->setItemWidget(item, row);
        }
    }
}

#include "moc_SidebarView.cpp"
