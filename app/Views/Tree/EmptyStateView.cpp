#include "EmptyStateView.h"

#include "Models/AppState.h"
#include "ViewModels/ModeChoice.h"
#include "Views/MainWindow/SymbolIcon.h"

#include <QLabel>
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

QLabel *textLabel(const QString &text, double scale, double alpha, bool bold = false)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    if (alpha < 1) {
        QPalette p = label->palette();
        QColor c = p.color(QPalette::WindowText);
        c.setAlphaF(alpha);
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    }
    return label;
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

EmptyStateView::EmptyStateView(Preferences &prefs, QWidget *parent) : QWidget(parent), m_prefs(prefs)
{
    setObjectName(QStringLiteral("emptyState"));
    m_stack = new QStackedLayout(this);

    auto *open = new QPushButton(symbolIcon(QStringLiteral("folder")), QStringLiteral("Open Repository"));
    open->setMinimumWidth(150);
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, &EmptyStateView::openRepositoryRequested);
    m_stack->addWidget(column({symbolLabel(QStringLiteral("folder.badge.questionmark"), 64),
                               textLabel(QStringLiteral("No Repository Open"), 1.6, 1, true),
                               textLabel(QStringLiteral("Open a repository to start tracking changes"), 1, 0.6), open,
                               textLabel(QStringLiteral("or use Ctrl+O"), 0.85, 0.5)}));
    m_stack->addWidget(column({symbolLabel(QStringLiteral("doc.text.magnifyingglass"), 48),
                               textLabel(QStringLiteral("Select a file to view"), 1.3, 0.6),
                               textLabel(QStringLiteral("Choose a file from the sidebar"), 0.85, 0.5)}));
}

void EmptyStateView::setHasRepository(bool hasRepository)
{
    m_hasRepository = hasRepository;
    m_stack->setCurrentIndex(hasRepository ? 1 : 0);
}

void EmptyStateView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_askPending || !ModeChoice::isNeeded(m_prefs, m_hasRepository))
        return;
    // Asked after the window has been drawn, so the question has something to sit over.
    m_askPending = true;
    QMetaObject::invokeMethod(this, [this]() {
        m_askPending = false;
        if (isVisible() && ModeChoice::isNeeded(m_prefs, m_hasRepository))
            ModeChoice::ask(m_prefs, m_appState);
    }, Qt::QueuedConnection);
}

void EmptyStateView::setAppState(AppState *appState) { m_appState = appState; }
