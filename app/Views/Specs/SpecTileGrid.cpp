#include "SpecTileGrid.h"

#include <Services/Icons.h>

#include <QGridLayout>
#include <QResizeEvent>
#include <QToolButton>

namespace {
constexpr int kTileWidth = 150;
constexpr int kColumnMax = 200;
constexpr int kTileSpacing = 12;
} // namespace

SpecTileGrid::SpecTileGrid(int tileHeight, int iconSize, QWidget *parent)
    : QWidget(parent), m_tileHeight(tileHeight), m_iconSize(iconSize), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(kTileSpacing);
    m_layout->setVerticalSpacing(kTileSpacing + 4);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void SpecTileGrid::setTiles(const QList<Tile> &tiles)
{
    for (auto &[id, button] : m_buttons)
        delete button;
    m_buttons.clear();
    for (const Tile &tile : tiles) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("tile-") + tile.id);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setText(tile.name);
        button->setProperty("iconName", tile.iconName);
        button->setIconSize(QSize(m_iconSize, m_iconSize));
        button->setFixedSize(kTileWidth, m_tileHeight);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        const QString id = tile.id;
        connect(button, &QToolButton::clicked, this, [this, id] { Q_EMIT tileClicked(id); });
        m_buttons.append({tile.id, button});
    }
    m_columns = 0;
    relayout();
    restyle();
}

void SpecTileGrid::setChosen(const QString &id)
{
    if (m_chosen == id)
        return;
    m_chosen = id;
    restyle();
}

QToolButton *SpecTileGrid::tileButton(const QString &id) const
{
    for (const auto &[tileId, button] : m_buttons)
        if (tileId == id)
            return button;
    return nullptr;
}

void SpecTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SpecTileGrid::relayout()
{
    const int columns = std::max(1, (width() + kTileSpacing) / (kTileWidth + kTileSpacing));
    if (columns == m_columns && m_layout->count() == m_buttons.size())
        return;
    m_columns = columns;
    while (m_layout->count() > 0)
        m_layout->takeAt(0);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_layout->addWidget(m_buttons[i].second, i / columns, i % columns, Qt::AlignHCenter);
    for (int c = 0; c < columns; ++c)
        m_layout->setColumnMinimumWidth(c, std::min(kColumnMax, kTileWidth));
}

void SpecTileGrid::restyle()
{
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor text = palette().color(QPalette::WindowText);
    for (const auto &[id, button] : m_buttons) {
        const bool chosen = id == m_chosen;
        button->setIcon(Icons::icon(button->property("iconName").toString(), chosen ? QColor(Qt::white) : accent,
                                    m_iconSize));
        button->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: %3px; padding: 8px; }")
                .arg(chosen ? accent.name() : QStringLiteral("rgba(128,128,128,26)"),
                     chosen ? QStringLiteral("white") : text.name())
                .arg(m_tileHeight > 110 ? 12 : 8));
    }
}
