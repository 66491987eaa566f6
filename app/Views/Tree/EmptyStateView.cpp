#include "EmptyStateView.h"

#include "WindowManagement/AppState.h"
#include "ViewModels/MainWindow/MenuCommands.h"
#include "ViewModels/MainWindow/ModeChoice.h"
#include "Views/MainWindow/ModeSelectionView.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/SymbolIcon.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QLabel *symbolLabel(const QString &symbol, int size)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    const QIcon icon = symbolIcon(symbol);
    if (!icon.isNull())
        label->setPixmap(icon.pixmap(size, size));
    return label;
}

QString openShortcutText()
{
    return MenuCommands::shortcut(MenuCommands::Command::openRepository).toString(QKeySequence::NativeText);
}

QWidget *column(const QList<QWidget *> &children)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->addStretch();
    for (QWidget *child : children)
        layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace

EmptyStateView::EmptyStateView(ModeQuestion question, QWidget *parent) : QWidget(parent), m_mode(question)
{
    setObjectName(QStringLiteral("emptyState"));
    m_stack = new QStackedLayout(this);

    auto *open = new QPushButton(symbolIcon(QStringLiteral("folder")), QStringLiteral("Open Repository"));
    open->setObjectName(QStringLiteral("openRepositoryButton"));
    m_open = open;
    open->setMinimumWidth(150);
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, &EmptyStateView::openRepositoryRequested);
    m_stack->addWidget(column({symbolLabel(QStringLiteral("folder.badge.questionmark"), 64),
                               SheetLabels::centered(QStringLiteral("No Repository Open"), 1.6, false, true),
                               SheetLabels::centered(QStringLiteral("Open a repository to start tracking changes"), 1, true), open,
                               SheetLabels::centered(QStringLiteral("or use ") + openShortcutText(), 0.85, true)}));
    m_stack->addWidget(column({symbolLabel(QStringLiteral("doc.text.magnifyingglass"), 48),
                               SheetLabels::centered(QStringLiteral("Select a file to view"), 1.3, true),
                               SheetLabels::centered(QStringLiteral("Choose a file from the sidebar"), 0.85, true)}));
}

void EmptyStateView::setHasRepository(bool hasRepository)
{
    m_hasRepository = hasRepository;
    m_stack->setCurrentIndex(hasRepository ? 1 : 0);
    // A repository opened meanwhile answers nothing; the question waits for the next start.
    if (hasRepository && m_question)
        m_question->close();
}

void EmptyStateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_askPending || m_asked || !m_mode.isNeeded(m_hasRepository))
        return;
    // Asked after the window has been drawn, so the question has something to sit over.
    m_askPending = true;
    QMetaObject::invokeMethod(this, [this]() {
        m_askPending = false;
        if (isVisible() && !m_asked && m_mode.isNeeded(m_hasRepository))
            askForMode();
    }, Qt::QueuedConnection);
}

void EmptyStateView::askForMode()
{
    m_asked = true;
    // A layer over the window's content (the menus and the toolbar stay usable), so closing
    // the window takes the question with it.
    auto *mainWindow = qobject_cast<QMainWindow *>(window());
    QWidget *host = mainWindow && mainWindow->centralWidget() ? mainWindow->centralWidget() : window();
    auto *dialog = new ModeSelectionView(host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Escape rejects: no mode is stored. The answer belongs to the question, not to this
    // placeholder: a repository that loads meanwhile replaces the placeholder, and the choice
    // the user then makes must still be kept.
    connect(dialog, &QDialog::finished, dialog, [mode = m_mode, appState = m_appState](int result) {
        mode.answer(appState, result > QDialog::Accepted ? result - QDialog::Accepted - 1 : -1);
    });
    // Answered, the layer goes and takes the keyboard with it: hand it to what comes next here,
    // Open Repository, while this placeholder still shows.
    connect(dialog, &QDialog::finished, this, [this] {
        if (isVisible() && m_open && m_open->isVisible())
            m_open->setFocus(Qt::OtherFocusReason);
    });
    // A mode chosen another way (the toolbar's switch) answers the question: it is kept, and the
    // question does not come back.
    if (m_appState) {
        connect(m_appState, &AppState::operationModeChanged, dialog, [dialog](OperationMode mode) {
            dialog->done(QDialog::Accepted + 1 + int(allOperationModes().indexOf(mode)));
        });
    }
    m_question = dialog;
    window()->installEventFilter(this);
    dialog->show();
}

QDialog *EmptyStateView::modeQuestion() const { return m_question.data(); }

bool EmptyStateView::eventFilter(QObject *watched, QEvent *event)
{
    // The question never outlives its window on screen, whether or not the window is deleted.
    if (watched == window() && event->type() == QEvent::Hide && m_question)
        m_question->close();
    return QWidget::eventFilter(watched, event);
}

void EmptyStateView::setAppState(AppState *appState) { m_appState = appState; }

#include "moc_EmptyStateView.cpp"
