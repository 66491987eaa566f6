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
        // Checkable, so a screen reader hears which tile is chosen and that the others can be.
        // The choice itself is the model's: a click only asks for it, and the tiles then show
        // what the model chose. (Not an exclusive set: an arrow key there would also click,
        // and clicking a category opens it.)
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        const QString id = tile.id;
        connect(button, &QToolButton::clicked, this, [this, id] {
            Q_EMIT tileClicked(id);
            // The click toggled the box; what shows checked is the model's choice (setChosen
            // restyles when it changed).
            for (const auto &[tileId, tile] : std::as_const(m_buttons))
                tile->setChecked(tileId == m_chosen);
        });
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
        button->setChecked(chosen);
        button->setIcon(Icons::icon(button->property("iconName").toString(), chosen ? QColor(Qt::white) : accent,
                                    m_iconSize));
        // The ring of the focused tile: the accent on a plain tile, the text colour on the chosen
        // (accent-filled) one, so it shows on both.
        button->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; color: %2; border: 2px solid transparent; border-radius: %3px;"
                           " padding: 6px; } QToolButton:focus { border: 2px solid %4; }")
                .arg(chosen ? accent.name() : QStringLiteral("rgba(128,128,128,26)"),
                     chosen ? QStringLiteral("white") : text.name())
                .arg(m_tileHeight > 110 ? 12 : 8)
                .arg(chosen ? text.name() : accent.name()));
    }
}

#include "moc_SpecTileGrid.cpp"
