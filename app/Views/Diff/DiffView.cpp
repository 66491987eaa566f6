/*
 * Shows one file's diff as a stack of three pages: no changes, a message, or a header over the
 * diff. The view model holds the result and its presenter decides what is seen; this view turns
 * those decisions into widgets. A load that changed something runs rebuild, which updates the
 * page, notice and counts and then calls rebuildContent; a mere change of display mode runs
 * rebuildContent alone. That method replaces the content widget and carries keyboard focus across,
 * using the remembered text column. Preferences flow the other way, through followSettings into
 * the view model.
 */
#include "DiffView.h"

#include "DiffCountLabel.h"
#include "DiffLinesView.h"
#include "DiffSummaryBar.h"
#include "MinimalSideBySideView.h"
#include "OptimizedSideBySideView.h"
#include "Services/Icons.h"
#include "ViewModels/Diff/DiffDisplayOptions.h"
#include "ViewModels/Diff/DiffSummaryModel.h"
#include "ViewModels/Diff/DiffViewModel.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Plain text matters for the message page, which shows error text: angle brackets in it must not
// be read as markup.
QLabel *centred(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

DiffView::DiffView(std::shared_ptr<DiffViewModel> model, DiffDisplayOptions &options, ViewDiagnostics log, QWidget *parent)
    : QWidget(parent),
      m_options(options),
      m_log(std::move(log)),
      m_model(std::move(model)),
      m_pages(new QStackedLayout),
      m_noChanges(new QWidget(this)),
      m_message(centred(QString(), this)),
      m_diffPage(new QWidget(this)),
      m_name(new QLabel(this)),
      m_sideBySide(new QPushButton(Icons::icon(QStringLiteral("rectangle.split.2x1")), QStringLiteral("Side by Side"), this)),
      m_unified(new QPushButton(Icons::icon(QStringLiteral("rectangle")), QStringLiteral("Unified"), this)),
      m_added(new DiffCountLabel(DiffCountLabel::Kind::added, this)),
      m_removed(new DiffCountLabel(DiffCountLabel::Kind::removed, this)),
      m_countsScope(DiffCountLabel::scopeCaption(this)),
      m_notice(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // m_pages was created without a parent; adding it here hands it to the outer layout.
    layout->addLayout(m_pages, 1);

    auto *noChanges = new QVBoxLayout(m_noChanges);
    noChanges->setSpacing(20);
    noChanges->addStretch();
    auto *check = new QLabel(m_noChanges);
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(Icons::icon(QStringLiteral("checkmark.circle"), palette().color(QPalette::PlaceholderText), 48).pixmap(48, 48));
    noChanges->addWidget(check);
    auto *title = centred(QStringLiteral("No Changes"), m_noChanges);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    noChanges->addWidget(title);
    auto *line1 = centred(QStringLiteral("This file has no uncommitted changes."), m_noChanges);
    line1->setForegroundRole(QPalette::PlaceholderText);
    noChanges->addWidget(line1);
    auto *line2 = centred(QStringLiteral("Make some edits to see the diff view."), m_noChanges);
    line2->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = line2->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    line2->setFont(caption);
    noChanges->addWidget(line2);
    noChanges->addStretch();
    m_pages->addWidget(m_noChanges);

    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setContentsMargins(16, 16, 16, 16);
    m_pages->addWidget(m_message);

    auto *diffLayout = new QVBoxLayout(m_diffPage);
    diffLayout->setContentsMargins(0, 0, 0, 0);
    diffLayout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 8, 10, 8);
    QFont headline = m_name->font();
    m_name->setTextFormat(Qt::PlainText);
    m_notice->setTextFormat(Qt::PlainText);
    headline.setBold(true);
    m_name->setFont(headline);
    header->addWidget(m_name);
    header->addStretch();
    for (QPushButton *button : {m_sideBySide, m_unified}) {
        button->setCheckable(true);
        button->setFlat(true);
        header->addWidget(button);
    }
    // The two act as one switch, kept by hand rather than by an exclusive button group: Tab
    // passes over the unchecked member of such a group, and both modes must be reachable with it.
    const auto show = [this](bool sideBySide) {
        // Both buttons must be silent here. Otherwise, on a switch to side by side, unchecking
        // Unified would run its handler with off, which calls show(false) and reverts the choice.
        const QSignalBlocker quietSideBySide(m_sideBySide);
        const QSignalBlocker quietUnified(m_unified);
        m_sideBySide->setChecked(sideBySide);
        m_unified->setChecked(!sideBySide);
        m_model->setShowSideBySide(sideBySide);
    };
    // Each file opens in the mode the user chose last in this window.
    show(m_options.sideBySide());
    // Only a choice by the user writes the preference. The call to show above, made while the view
    // is built, reads it without storing it again.
    const auto choose = [this, show](bool sideBySide) {
        m_options.setSideBySide(sideBySide);
        show(sideBySide);
    };
    // Toggled, not clicked: a screen reader's Toggle sets the state without a click. As with
    // radio buttons, the shown mode stays checked when pressed again.
    connect(m_sideBySide, &QPushButton::toggled, this, [choose, show](bool on) {
        // Pressing the checked button turns it off first; the handler then gets false and
        // show(true) checks it again, with no write to the preference. Pressing the unchecked one
        // gives true, so choose stores the mode and show unchecks the other button.
        on ? choose(true) : show(true);
    });
    connect(m_unified, &QPushButton::toggled, this, [choose, show](bool on) {
        on ? choose(false) : show(false);
    });
    header->addStretch();
    header->addWidget(m_added);
    header->addSpacing(8);
    header->addWidget(m_removed);
    header->addSpacing(6);
    header->addWidget(m_countsScope);
    diffLayout->addLayout(header);
    auto *divider = new QFrame(m_diffPage);
    divider->setFrameShape(QFrame::HLine);
    diffLayout->addWidget(divider);
    m_notice->setObjectName(QStringLiteral("diffNotice"));
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(10, 6, 10, 6);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->hide();
    diffLayout->addWidget(m_notice);
    m_pages->addWidget(m_diffPage);

    m_name->setText(m_model->fileName());
    // Connected before followSettings() below, so that whatever it changes in the model already
    // reaches these handlers.
    connect(m_model.get(), &DiffViewModel::displayChanged, this, &DiffView::rebuildContent);
    connect(m_model.get(), &DiffViewModel::aiBarChanged, this, &DiffView::updateSummaryBar);
    // A reload that found nothing new leaves the widgets standing instead of replacing them under
    // the reader.
    connect(m_model.get(), &DiffViewModel::loaded, this, [this](bool changed) {
        if (changed)
            rebuild();
    });
    connect(&m_options, &DiffDisplayOptions::enhancedSideBySideChanged, this, &DiffView::followSettings);
    connect(&m_options, &DiffDisplayOptions::aiFeaturesChanged, this, &DiffView::followSettings);
    followSettings();
    // The model may have its result already, and loaded would not report that again, so the
    // present state is drawn now.
    rebuild();
}

// Runs at construction and on each connected preference change, so it must bear repeating: the
// summary model and bar are made once, and the rest only passes current values on.
void DiffView::followSettings()
{
    const bool aiEnabled = m_options.aiFeatures();
    // The client (and with it the key store) is only woken once AI features are on.
    if (aiEnabled && !m_summary) {
        m_summary = new DiffSummaryModel(m_options.summaryBackend(), this);
        // AI features can be switched on long after the diff was loaded, so the new summary model
        // gets the current text at once rather than at the next rebuild.
        m_summary->setDiffContent(m_model->result().gitDiffContent);
        m_summaryBar = new DiffSummaryBar(m_summary, this);
        m_summaryBar->hide();
        // Index 0 puts the bar above the pages. The cast relies on the constructor having
        // installed a QVBoxLayout.
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_summaryBar);
        // Inside the branch that runs once, so the connection is never doubled. Until AI features
        // are on, authentication changes are not followed.
        connect(&m_options, &DiffDisplayOptions::aiAuthenticationChanged, this, &DiffView::followSettings);
    }
    m_model->setUseEnhancedSideBySide(m_options.enhancedSideBySide());
    // With AI off, neither aiAuthenticated() nor aiKeyUnreadable() is called. The summary model
    // and bar are kept when AI is switched off again; the presenter then decides whether the bar
    // shows.
    m_model->setAIAvailability(aiEnabled, aiEnabled && m_options.aiAuthenticated(),
                               aiEnabled ? m_options.aiKeyUnreadable() : QString());
}

void DiffView::updateSummaryBar()
{
    // There is no bar until followSettings has made one, and rebuild calls this in either case.
    if (m_summaryBar) {
        const DiffViewPresenter presenter = m_model->presenter();
        m_summaryBar->setUnavailable(presenter.aiBarUnavailable());
        m_summaryBar->setVisible(presenter.showsAIBar());
    }
}

// Redraws everything that depends on the result. The new diff text goes to the summary model
// first, and the signal comes last, so its receivers find the new content widget in place.
void DiffView::rebuild()
{
    const DiffViewPresenter presenter = m_model->presenter();
    if (m_summary)
        m_summary->setDiffContent(m_model->result().gitDiffContent);
    updateSummaryBar();
    switch (presenter.body()) {
    case DiffViewPresenter::Body::noChanges:
        m_pages->setCurrentWidget(m_noChanges);
        break;
    case DiffViewPresenter::Body::error:
        m_message->setText(presenter.errorText());
        m_pages->setCurrentWidget(m_message);
        break;
    // Loading shares the diff page, so the file name and mode buttons are already there while a
    // placeholder stands in for the lines.
    case DiffViewPresenter::Body::loading:
    case DiffViewPresenter::Body::diff:
        m_pages->setCurrentWidget(m_diffPage);
        break;
    }
    // With no text to hold the keyboard yet the view holds it itself (focusText), so a screen
    // reader landing there hears whose diff this is and that it is still coming.
    setAccessibleName((presenter.body() == DiffViewPresenter::Body::loading ? QStringLiteral("Loading diff of ")
                                                                             : QStringLiteral("Diff of "))
                      + m_model->fileName());
    m_notice->setText(presenter.notice());
    m_notice->setVisible(!presenter.notice().isEmpty());
    m_added->setCount(presenter.addedCount());
    m_removed->setCount(presenter.removedCount());
    m_countsScope->setText(presenter.countsScope());
    m_countsScope->setVisible(presenter.countsArePartial());
    // Called for the other pages too: with no changes or an error it builds nothing and only
    // removes the old content widget.
    rebuildContent();
    // The rebuild at the end of the constructor emits this before a caller can have connected;
    // whoever creates the view with a loaded model must not wait for it.
    Q_EMIT displayUpdated();
}

void DiffView::rebuildContent()
{
    // A reload replaces the text under the keyboard: the new text takes it at the same column,
    // where Qt would drop it with the old widget and leave the next keystroke to nobody.
    QWidget *focus = QApplication::focusWidget();
    // Three places count as here: the view itself, which holds focus while there is no text, the
    // content widget, and anything inside it. Focus on a header button or outside the view is left
    // alone.
    const bool keyboardHere = focus && (focus == this || (m_content && m_content->isAncestorOf(focus)) || focus == m_content);
    // A result of -1 must not overwrite the memory. If the right column had focus, m_textColumn
    // stays 1 while the loading placeholder is up, so the right column gets focus back when the
    // text arrives.
    if (const int column = focusedTextColumn(); column >= 0)
        m_textColumn = column;
    // The old widget is detached from m_content but kept alive to the end, so that focus can move
    // to its successor first. For no changes or an error m_content stays null.
    QWidget *old = std::exchange(m_content, nullptr);
    auto *layout = static_cast<QVBoxLayout *>(m_diffPage->layout());
    const DiffViewPresenter presenter = m_model->presenter();
    if (presenter.body() == DiffViewPresenter::Body::loading) {
        auto *loading = centred(QStringLiteral("Loading diff..."), m_diffPage);
        loading->setForegroundRole(QPalette::PlaceholderText);
        m_content = loading;
    } else if (presenter.body() == DiffViewPresenter::Body::diff) {
        // Relies on the presenter answering diff only when the result holds a processed diff; the
        // dereference is unchecked.
        const ProcessedDiff &diff = *m_model->result().processedDiff;
        switch (presenter.display()) {
        case DiffViewPresenter::Display::unified: {
            auto *unified = new DiffLinesView(true, m_diffPage);
            unified->setLines(diff.unifiedLines);
            m_content = unified;
            break;
        }
        case DiffViewPresenter::Display::enhancedSideBySide:
            m_content = new OptimizedSideBySideView(diff, m_model->filePath(), m_diffPage);
            break;
        case DiffViewPresenter::Display::minimalSideBySide:
            m_content = new MinimalSideBySideView(diff, m_model->filePath(), m_log, m_diffPage);
            break;
        }
    }
    if (m_content)
        layout->addWidget(m_content, 1);
    if (keyboardHere) {
        // A widget added to the layout of a visible parent is otherwise shown only later, from the
        // event loop. It must be visible now to take focus before the old one is deleted.
        if (m_content)
            m_content->show();
        focusText(m_textColumn);
    }
    // Null on the first build, which delete accepts.
    delete old;
}

// Lists the text columns from left to right; the position in this list is the column number used
// by focusText and focusedTextColumn. With no content, or the loading label, every cast gives null
// and the list is empty.
QList<DiffLinesView *> DiffView::textColumns() const
{
    if (auto *unified = qobject_cast<DiffLinesView *>(m_content))
        return {unified};
    if (auto *optimized = qobject_cast<OptimizedSideBySideView *>(m_content))
        return {optimized->leftColumn(), optimized->rightColumn()};
    if (auto *minimal = qobject_cast<MinimalSideBySideView *>(m_content))
        return {minimal->leftColumn(), minimal->rightColumn()};
    return {};
}

int DiffView::focusedTextColumn() const
{
    const QList<DiffLinesView *> columns = textColumns();
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i]->hasFocus())
            return int(i);
    return -1;
}

void DiffView::focusText(int column)
{
    // Stores the wish before limiting it to the columns present, so column 1 asked for during
    // loading is still 1 when the text comes. In a unified diff the same 1 becomes min(1, 0) = 0;
    // a negative number counts as 0.
    m_textColumn = qMax(0, column);
    const QList<DiffLinesView *> columns = textColumns();
    // No text (yet): the view itself holds the keyboard, so that the text can take it back.
    if (columns.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        columns[qMin(qsizetype(m_textColumn), columns.size() - 1)]->setFocus(Qt::OtherFocusReason);
}

#include "moc_DiffView.cpp"
