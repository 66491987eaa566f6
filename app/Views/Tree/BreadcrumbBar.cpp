/*
 * Lays out a fixed-height strip with a home button, a nested row of crumbs and a hide button.
 * setPath() empties and refills just the nested row, so the fixed buttons and their connections
 * survive each path change. Clicks change nothing here: they leave as signals, and the owner
 * decides what to select or hide.
 */
#include "BreadcrumbBar.h"

#include "Extensions/PlainToolTip.h"

#include "ViewModels/Tree/BreadcrumbBuilder.h"
#include "Views/Common/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {
// Returns a button without a parent; the caller must add it to a layout, which gives it one. The
// text is set only when the symbol yields no icon.
QToolButton *plainButton(const QString &symbol, const QString &fallbackText)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    if (button->icon().isNull())
        button->setText(fallbackText);
    return button;
}
} // namespace

BreadcrumbBar::BreadcrumbBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("breadcrumbBar"));
    setFixedHeight(28);
    setAutoFillBackground(true);
    QPalette p = palette();
    QColor bg = p.color(QPalette::Button);
    bg.setAlphaF(0.5);
    p.setColor(QPalette::Window, bg);
    setPalette(p);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *home = plainButton(QStringLiteral("house.fill"), QStringLiteral("⌂"));
    home->setToolTip(QStringLiteral("Home"));
    home->setAccessibleName(QStringLiteral("Home"));
    // An empty path stands for no selection.
    connect(home, &QToolButton::clicked, this, [this]() { Q_EMIT selectedFileRequested(QString()); });
    layout->addSpacing(8);
    layout->addWidget(home);
    layout->addSpacing(8);
    m_crumbs = new QHBoxLayout;
    m_crumbs->setSpacing(2);
    layout->addLayout(m_crumbs);
    layout->addStretch();
    // The window shows the bar only while it is visible, so the button always hides it.
    m_hide = plainButton(QStringLiteral("chevron.up"), QStringLiteral("▴"));
    m_hide->setToolTip(QStringLiteral("Hide Path Bar"));
    m_hide->setAccessibleName(QStringLiteral("Hide Path Bar"));
    connect(m_hide, &QToolButton::clicked, this, [this]() { Q_EMIT visibilityToggled(false); });
    layout->addWidget(m_hide);
    layout->addSpacing(8);
}

void BreadcrumbBar::setPath(const QString &filePath, const QString &repositoryPath)
{
    // takeAt() hands over the layout item, and deleting an item does not delete its widget, so
    // both are deleted, widget first.
    while (QLayoutItem *item = m_crumbs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // These pointers refer to the buttons just deleted, so they must be dropped before
    // crumbTexts() can read them.
    m_crumbButtons.clear();
    // Each crumb adds a separator and then a button, so two crumbs give four widgets, starting
    // with a separator after the home button.
    for (const BreadcrumbItem &crumb : buildBreadcrumbs(filePath, repositoryPath)) {
        auto *separator = new QLabel(QStringLiteral("›"));
        QPalette sp = separator->palette();
        QColor dim = sp.color(QPalette::WindowText);
        dim.setAlphaF(0.35);
        sp.setColor(QPalette::WindowText, dim);
        separator->setPalette(sp);
        m_crumbs->addWidget(separator);
        auto *button = new QToolButton;
        button->setAutoRaise(true);
        button->setText(crumb.name);
        button->setToolTip(plainToolTip(crumb.url));
        QPalette bp = button->palette();
        QColor text = bp.color(QPalette::ButtonText);
        if (crumb.isDirectory)
            text.setAlphaF(0.6);
        bp.setColor(QPalette::ButtonText, text);
        button->setPalette(bp);
        // Folder buttons stay enabled but unconnected, so pressing one does nothing.
        if (!crumb.isDirectory) {
            const QString url = crumb.url;
            connect(button, &QToolButton::clicked, this, [this, url]() { Q_EMIT selectedFileRequested(url); });
        }
        m_crumbs->addWidget(button);
        m_crumbButtons << button;
    }
}

// Reads the buttons rather than the layout, which leaves the separators out.
QStringList BreadcrumbBar::crumbTexts() const
{
    QStringList texts;
    for (const QToolButton *b : m_crumbButtons)
        texts << b->text();
    return texts;
}

#include "moc_BreadcrumbBar.cpp"
