/*
 * Builds the window's status line once and refreshes it from the model. The constructor lays out
 * the file, notice, submodule and operation labels, a button for each way on from a stopped
 * operation, the activity indicator, and the upstream, version and user fields. sync then fills
 * them from two sources, the presenter's state and the repository snapshot, and hides the fields
 * that have nothing to say. Clicking a step button goes to the model, and the outcome comes back
 * through sync.
 */
#include "StatusBarView.h"

#include <Platform/VisibleText.h>

#include "Extensions/PlainToolTip.h"
#include "Views/Common/Dividers.h"

#include "Views/Common/ElidedLabel.h"
#include <Services/Icons.h>

#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "ViewModels/MainWindow/StatusBarPresenter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Shrinks the font relative to what the widget has now, so 10 points at 0.85 become 8.5. The font
// must be sized in points, because pointSizeF is -1 for one sized in pixels. The text colour is
// copied from the palette at the time of the call.
void makeSecondary(QWidget *w, qreal scale)
{
    QFont font = w->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    w->setFont(font);
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    w->setPalette(palette);
}

} // namespace

StatusBarView::StatusBarView(MainWindowViewModel &model, const std::function<QWidget *(QWidget *parent)> &activityIndicator,
                             QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("statusBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);

    // Cutting in the middle keeps both the start and the end of the label readable.
    m_file = new ElidedLabel(1, Qt::ElideMiddle, this);
    m_file->setObjectName(QStringLiteral("statusFile"));
    makeSecondary(m_file, 0.85);
    layout->addWidget(m_file, 1);

    // A notice is a sentence: cut at its end, never in two (the whole of it is in the tool tip
    // and the accessible name).
    m_notice = new ElidedLabel(1, Qt::ElideRight, this);
    m_notice->setObjectName(QStringLiteral("statusGitNotice"));
    makeSecondary(m_notice, 0.85);
    layout->addWidget(m_notice, 1);

    m_submodules = new ElidedLabel(1, Qt::ElideRight, this);
    m_submodules->setObjectName(QStringLiteral("statusSubmodules"));
    makeSecondary(m_submodules, 0.85);
    layout->addWidget(m_submodules, 1);

    m_operation = new ElidedLabel(1, Qt::ElideRight, this);
    m_operation->setObjectName(QStringLiteral("statusOperation"));
    // With all four labels showing, the spare width is shared 1:1:1:2 in favour of the operation.
    // A hidden label takes no share.
    layout->addWidget(m_operation, 2);
    // What git takes from where it stopped, beside the line saying why.
    for (const OperationStep step : {OperationStep::continueIt, OperationStep::skip, OperationStep::abort}) {
        auto *button = new QPushButton(StatusBarPresenter::stepLabel(step), this);
        button->setObjectName(QStringLiteral("operation%1Button").arg(StatusBarPresenter::stepLabel(step)));
        button->setAutoDefault(false);
        // Hidden until sync finds the step among those on offer.
        button->setVisible(false);
        connect(button, &QPushButton::clicked, this, [this, step] { m_model.resumeOperation(step); });
        layout->addWidget(button);
        // The step is stored with its button so that sync can match buttons against the offered
        // steps.
        m_steps.append({step, button});
    }

    layout->addWidget(activityIndicator(this));
    layout->addWidget(verticalDivider(this, 12));

    m_upstream = new QLabel(this);
    m_upstream->setObjectName(QStringLiteral("statusUpstream"));
    m_upstream->setTextFormat(Qt::PlainText);
    makeSecondary(m_upstream, 0.85);
    layout->addWidget(m_upstream);
    layout->addWidget(verticalDivider(this, 12));

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("statusVersion"));
    makeSecondary(m_version, 0.85);
    layout->addWidget(m_version);
    layout->addWidget(verticalDivider(this, 12));

    m_user = new QWidget(this);
    m_user->setObjectName(QStringLiteral("statusUser"));
    auto *userLayout = new QHBoxLayout(m_user);
    userLayout->setContentsMargins(0, 0, 0, 0);
    userLayout->setSpacing(4);
    auto *icon = new QLabel(m_user);
    icon->setPixmap(Icons::icon(QStringLiteral("person.fill")).pixmap(10, 10));
    m_userName = new QLabel(m_user);
    // QLabel guesses the format by default and would render a name containing tags as rich text.
    m_userName->setTextFormat(Qt::PlainText);
    makeSecondary(m_userName, 0.85);
    userLayout->addWidget(icon);
    userLayout->addWidget(m_userName);
    layout->addWidget(m_user);

    connect(&m_model, &MainWindowViewModel::selectionChanged, this, &StatusBarView::sync);
    using S = RepositorySnapshot;
    m_model.repositoryViewModel().whenChanged(S::repositoryPart | S::changesPart | S::branchesPart | S::detailsPart,
                                              this, [this] { sync(); });
    // Fills the fields for the first time, as the connections above report only later changes.
    sync();
}

void StatusBarView::sync()
{
    const StatusBarPresenter::State s = m_model.statusBarState();
    m_file->setFullText(s.fileLabel);
    m_file->setToolTip(plainToolTip(s.fileToolTip));
    m_version->setText(s.versionText);
    m_user->setVisible(s.gitUserVisible);
    m_userName->setText(s.gitUserName);
    m_userName->setToolTip(plainToolTip(s.gitUserWhole));
    m_userName->setAccessibleName(s.gitUserWhole);

    // One snapshot for every field shown, rather than a copy of each through its accessor.
    const std::shared_ptr<const RepositorySnapshot> shown = m_model.repositoryViewModel().snapshot();
    // A reference into the snapshot, valid as long as shown holds it.
    const std::optional<UpstreamState> &upstream = shown->upstream;
    // These functions are called without an upstream too and must accept an empty optional; the
    // label is hidden afterwards in that case.
    m_upstream->setText(StatusBarPresenter::upstreamCounts(upstream));
    m_upstream->setToolTip(plainToolTip(StatusBarPresenter::upstreamDescription(upstream)));
    m_upstream->setAccessibleName(StatusBarPresenter::upstreamDescription(upstream));
    m_upstream->setVisible(upstream.has_value());
    // git's own words, which may quote a name or a ref: shown, never obeyed.
    m_notice->setFullText(VisibleText::of(shown->gitNotice));
    // The label has a single line, so the tool tip is where the notice keeps its line breaks.
    m_notice->setToolTip(plainToolTip(VisibleText::of(shown->gitNotice, VisibleText::Lines::kept)));
    m_notice->setVisible(!shown->gitNotice.isEmpty());
    const QString submodules = StatusBarPresenter::submoduleText(shown->hasSubmodules);
    m_submodules->setFullText(submodules);
    m_submodules->setToolTip(plainToolTip(StatusBarPresenter::submoduleReason(shown->hasSubmodules)));
    m_submodules->setAccessibleName(submodules);
    m_submodules->setVisible(!submodules.isEmpty());
    // The summary can be null, and is tested before its conflicted files are read; without one, no
    // conflicts are reported.
    const OperationStop &stop = shown->operationStop;
    // Why git stopped, when it says; else which operation is under way, or conflicts outside one.
    const QString operation = StatusBarPresenter::operationText(
        stop, shown->summary && !shown->summary->conflictedFiles.isEmpty());
    m_operation->setFullText(operation);
    m_operation->setToolTip(plainToolTip(operation));
    m_operation->setAccessibleName(operation);
    m_operation->setVisible(!operation.isEmpty());
    // Every button is updated on each pass, the hidden ones included. If only abort is on offer,
    // the other two disappear, yet their names already match the current operation.
    const QList<OperationStep> offered = StatusBarPresenter::steps(stop);
    // as_const keeps the loop from detaching the list, which Qt containers may do when iterated as
    // non-const.
    for (const auto &[step, button] : std::as_const(m_steps)) {
        button->setVisible(offered.contains(step));
        button->setAccessibleName(StatusBarPresenter::stepName(stop.operation, step));
        button->setToolTip(plainToolTip(StatusBarPresenter::stepName(stop.operation, step)));
    }
}

#include "moc_StatusBarView.cpp"
