#include "DetailView.h"

#include "DeletedFileView.h"
#include "NewFolderView.h"
#include "ViewModels/Detail/DetailViewModel.h"
#include "ViewModels/Terminal/TerminalCommand.h"
#include "Services/Icons.h"
#include "Views/Diff/DiffView.h"
#include "Views/Editor/CodeEditorView.h"
#include "Views/Editor/ImageViewer.h"
#include "Views/Editor/MarkdownEditorView.h"
#include "Views/Terminal/TerminalPanel.h"
#include "Views/Tree/EmptyStateView.h"
#include "WindowManagement/AppState.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

DetailView::DetailView(DetailViewModel &model, Parts parts, QWidget *parent)
    : QWidget(parent),
      m_parts(std::move(parts)),
      m_model(model),
      m_stack(new QStackedWidget(this)),
      m_splitter(new QSplitter(Qt::Vertical, this)),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_splitter->setChildrenCollapsible(false);
    m_stack->setMinimumHeight(200);
    m_splitter->addWidget(m_stack);
    m_splitter->setStretchFactor(0, 1);
    m_layout->addWidget(m_splitter);
    connect(&m_model, &DetailViewModel::repositoryChanged, this, [this] {
        // A run line waiting for the terminal was meant for the repository it came from.
        m_pendingCommand.reset();
        // The shell belonged to the folder it started in: another repository gets a fresh one there.
        if (m_showTerminal)
            rebuildLayout();
    });
    connect(&m_model, &DetailViewModel::contentChanged, this, &DetailView::rebuildContent);
    rebuildContent();
}

DetailContentKind DetailView::currentKind() const
{
    return m_model.kind();
}

QWidget *DetailView::contentWidget() const
{
    return m_stack->currentWidget();
}

void DetailView::runInTerminal(const TerminalCommand &command)
{
    // The line goes to this window's terminal only: a broadcast would run it in the shell of
    // every window, whatever repository that shell is in.
    if (!m_showTerminal || !m_panel) {
        m_pendingCommand = command;
        Q_EMIT showTerminalRequested();
        return;
    }
    // Made for another tool than the panel's: typing it there would run the wrong program.
    if (command.provider != m_panel->session().provider())
        return;
    m_panel->session().runPosted(command.command);
}

void DetailView::setShowTerminal(bool show)
{
    if (m_showTerminal == show)
        return;
    // Hiding ends the shell: not while it runs something the user did not agree to end.
    if (!show && m_panel && !m_panel->mayEnd()) {
        Q_EMIT showTerminalRequested();
        return;
    }
    // The panel takes the keyboard when it opens; when it goes, the keyboard goes back to where
    // it was then, not to whatever follows the panel in the window.
    const bool panelHadKeyboard = m_panel && m_panel->hasFocus();
    if (show)
        m_focusBeforeTerminal = QApplication::focusWidget();
    m_showTerminal = show;
    rebuildLayout();
    if (!show && panelHadKeyboard && m_focusBeforeTerminal && m_focusBeforeTerminal->isVisible()
        && m_focusBeforeTerminal->window() == window())
        m_focusBeforeTerminal->setFocus(Qt::OtherFocusReason);
}

void DetailView::setProvider(const QString &provider)
{
    if (m_providerID == provider)
        return;
    m_providerID = provider;
    if (m_provider)
        m_provider->setText(providerText());
}

QString DetailView::providerText() const
{
    return QStringLiteral("Provider: ") + DetailContent::providerName(m_providerID);
}

void DetailView::saveCurrentFile()
{
    if (m_editor && m_stack->currentWidget() == m_editor)
        m_editor->save();
    else if (m_markdown && m_stack->currentWidget() == m_markdown)
        m_markdown->save();
}

void DetailView::focusContent()
{
    giveKeyboardToContent(0);
}

void DetailView::giveKeyboardToContent(int diffColumn)
{
    QWidget *content = m_stack->currentWidget();
    if (!content)
        return;
    // A diff is read in its text, not at the mode buttons above it.
    if (auto *diff = qobject_cast<DiffView *>(content)) {
        diff->focusText(qMax(0, diffColumn));
        return;
    }
    if (content->focusPolicy() & Qt::TabFocus) {
        content->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *child : content->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(content) && child->isEnabled()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void DetailView::openExecutionSheet(const QString &specPath)
{
    QDialog *sheet = m_parts.executionSheet(
        specPath, m_model.hasRepository() ? std::optional<QString>(m_model.repositoryRoot()) : std::nullopt,
        [this] { Q_EMIT refreshRequested(); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void DetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The pane is made before it is placed in its window: watch whichever window it shows in.
    if (window() != m_guardedWindow) {
        if (m_guardedWindow)
            m_guardedWindow->removeEventFilter(this);
        m_guardedWindow = window();
        m_guardedWindow->installEventFilter(this);
    }
}

bool DetailView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_guardedWindow && event->type() == QEvent::Close && m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DetailView::rebuildContent()
{
    // The keyboard stays in the pane when what it shows is replaced (the user stepped to
    // another file from inside it): Qt would hand it to the control after the old view, a
    // toolbar away. A diff's text goes on at the column the user was reading.
    QWidget *focus = QApplication::focusWidget();
    const bool keyboardHere = focus && m_stack->isAncestorOf(focus);
    QWidget *shown = m_stack->currentWidget();
    QPointer<QWidget> old = std::exchange(m_transient, nullptr);
    const auto *oldDiff = qobject_cast<DiffView *>(old.data());
    const int diffColumn = oldDiff ? oldDiff->focusedTextColumn() : -1;
    QWidget *content = nullptr;
    bool kept = false; // the editors are made once and stay
    const QString file = m_model.selectedFile();
    switch (m_model.kind()) {
    case DetailContentKind::emptyState: {
        EmptyStateView *empty = m_parts.emptyState();
        empty->setAppState(m_appState);
        empty->setHasRepository(m_model.hasRepository());
        connect(empty, &EmptyStateView::openRepositoryRequested, this, &DetailView::openRepositoryRequested);
        content = empty;
        break;
    }
    case DetailContentKind::diff:
        content = new DiffView(m_model.diff(), *m_parts.diffOptions, m_parts.log);
        break;
    case DetailContentKind::image:
        content = new ImageViewer(file, m_model.repositoryRoot());
        break;
    case DetailContentKind::newFolder: {
        auto *folder = new NewFolderView(m_model.folderListing(), m_model.repositoryRoot());
        connect(folder, &NewFolderView::fileChosen, this, &DetailView::fileChosen);
        content = folder;
        break;
    }
    case DetailContentKind::gone:
        content = new DeletedFileView(file, false);
        break;
    case DetailContentKind::deleted: {
        auto *deleted = new DeletedFileView(file);
        connect(deleted, &DeletedFileView::showDiffRequested, this, &DetailView::showDiffRequested);
        content = deleted;
        break;
    }
    case DetailContentKind::markdown:
        if (!m_markdown) {
            MarkdownEditorView::Actions actions;
            actions.openExecutionSheet = [this](const QString &spec) { openExecutionSheet(spec); };
            actions.runInTerminal = [this](const QString &line) {
                const QString root = m_model.repositoryRoot();
                runInTerminal(TerminalCommand{line, root.isEmpty() ? std::nullopt : std::optional<QString>(root),
                                              m_providerID});
            };
            m_markdown = m_parts.markdownEditor(std::move(actions), m_stack, this);
            m_stack->addWidget(m_markdown);
        }
        content = m_markdown;
        kept = true;
        break;
    case DetailContentKind::code:
        if (!m_editor) {
            m_editor = m_parts.codeEditor(m_stack);
            m_stack->addWidget(m_editor);
        }
        content = m_editor;
        kept = true;
        break;
    }
    if (!kept) {
        m_transient = content;
        m_stack->addWidget(content);
    }
    m_stack->setCurrentWidget(content);
    if (keyboardHere && (content != shown || !content->isAncestorOf(QApplication::focusWidget())))
        giveKeyboardToContent(diffColumn);
    // The view being replaced may be the one whose signal led here: let it finish first.
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (content == m_markdown && m_parts.markdownShown)
        m_parts.markdownShown(this);
}

void DetailView::rebuildLayout()
{
    // The hide button may be what asked for this: let its click finish before it goes.
    if (m_terminalArea) {
        m_terminalArea->hide();
        m_terminalArea->setParent(nullptr);
        m_terminalArea->deleteLater();
    }
    m_provider = nullptr;
    if (!m_showTerminal)
        return;
    auto *area = new QWidget;
    area->setMinimumHeight(100);
    area->setMaximumHeight(600);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *headerWidget = new QWidget(area);
    headerWidget->setAutoFillBackground(true);
    headerWidget->setBackgroundRole(QPalette::AlternateBase);
    auto *header = new QHBoxLayout(headerWidget);
    header->setContentsMargins(8, 4, 8, 4);
    auto *icon = new QLabel(headerWidget);
    icon->setPixmap(Icons::icon(QStringLiteral("terminal")).pixmap(14, 14));
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Terminal"), headerWidget);
    title->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(title);
    header->addStretch();
    m_provider = new QLabel(providerText(), headerWidget);
    m_provider->setTextFormat(Qt::PlainText);
    m_provider->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_provider);
    auto *divider = new QFrame(headerWidget);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(14);
    header->addWidget(divider);
    auto *hide = new QToolButton(headerWidget);
    hide->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill")));
    hide->setToolTip(QStringLiteral("Hide Terminal"));
    hide->setAccessibleName(QStringLiteral("Hide Terminal"));
    hide->setAutoRaise(true);
    connect(hide, &QToolButton::clicked, this, &DetailView::hideTerminalRequested);
    header->addWidget(hide);
    layout->addWidget(headerWidget);
    auto *line = new QFrame(area);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    TerminalPanel *panel = m_parts.terminal(m_model.repositoryRoot(), area);
    layout->addWidget(panel, 1);
    m_panel = panel;
    // A run line handed to this window waits in the panel's session until its shell is ready.
    if (const std::optional<TerminalCommand> pending = std::exchange(m_pendingCommand, std::nullopt))
        runInTerminal(*pending);
    m_terminalArea = area;
    m_splitter->addWidget(area);
    m_splitter->setSizes({std::max(200, height() - 300), 300});
}

void DetailView::setAppState(AppState *appState)
{
    m_appState = appState;
    if (auto *empty = qobject_cast<EmptyStateView *>(m_transient.data()))
        empty->setAppState(appState);
}

#include "moc_DetailView.cpp"
