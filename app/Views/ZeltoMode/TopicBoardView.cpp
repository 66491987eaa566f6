/*
 * Shows a project's topics as a grid of tiles, or a start page when no project is open. The
 * model's changed signal runs sync(), which takes a snapshot of the model, compares it with the
 * one last drawn and rebuilds the tiles only if they differ; on a hidden board it just sets a
 * flag, and showEvent() catches up. sync() adds the tiles in order and placeTiles() then arranges
 * them in rows to suit the width, as it does again on resize. Clicks and menu choices go to the
 * model, while the ZeltoDrive and open-project buttons are passed on as signals.
 */
#include "TopicBoardView.h"

#include "Services/Prompter.h"
#include "ViewModels/ZeltoMode/TopicBoardModel.h"

#include <QFrame>
#include <QGridLayout>
#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Shared by the ZeltoDrive buttons in the header and on the start page, so both look the same.
const QString kDriveStyle = QStringLiteral(
    "QPushButton { color: white; border: none; border-radius: 8px; padding: 8px 16px;"
    " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #4ECDC4, stop:1 #44A9A0); }");

// Drawn with characters every desktop font has, so no block ever shows a missing-glyph box.
QString glyphFor(const QString &icon)
{
    if (icon == QLatin1String("doc.text.fill")) return QStringLiteral("≡");
    if (icon == QLatin1String("curlybraces")) return QStringLiteral("{ }");
    if (icon == QLatin1String("testtube.2")) return QStringLiteral("✓");
    if (icon == QLatin1String("book.fill")) return QStringLiteral("¶");
    if (icon == QLatin1String("photo.on.rectangle")) return QStringLiteral("▣");
    if (icon == QLatin1String("gearshape.fill")) return QStringLiteral("⚙");
    if (icon == QLatin1String("hammer.fill")) return QStringLiteral("⚒");
    if (icon == QLatin1String("terminal.fill")) return QStringLiteral(">_");
    // An unknown or empty icon name ends here, so every tile gets some glyph.
    return QStringLiteral("▰");
}

} // namespace

TopicBoardView::TopicBoardView(TopicBoardModel &model, Prompter &prompter, QWidget *parent)
    : QWidget(parent), m_model(model), m_prompter(prompter)
{
    setObjectName(QStringLiteral("zeltoModeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *welcome = new QLabel(QStringLiteral("Welcome to Zelto Mode!"), header);
    welcome->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; color: #FF6B6B;"));
    m_project = new QLabel(header);
    m_project->setTextFormat(Qt::PlainText);
    // A disabled label is drawn in the palette's disabled text colour, which gives a muted look
    // that follows the theme.
    m_project->setEnabled(false);
    titles->addWidget(welcome);
    titles->addWidget(m_project);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    auto *drive = new QPushButton(QStringLiteral("⛁  ZeltoDrive"), header);
    drive->setObjectName(QStringLiteral("boardZeltoDriveButton"));
    drive->setStyleSheet(kDriveStyle);
    headerRow->addWidget(drive);
    layout->addWidget(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    m_body = new QStackedWidget(this);
    // Page 0 of m_body is the tile grid and page 1, added below, the start page. sync() selects
    // them by these indexes.
    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_grid = new QWidget(scroll);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(16, 16, 16, 16);
    m_gridLayout->setSpacing(16);
    // The scroll area stretches m_grid to its own size. Without this alignment the grid would
    // spread the fixed-size tiles over the spare room instead of packing them at the top left.
    m_gridLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(m_grid);
    m_body->addWidget(scroll);

    auto *start = new QWidget(m_body);
    auto *startLayout = new QVBoxLayout(start);
    startLayout->setSpacing(20);
    startLayout->addStretch(1);
    auto *sparkles = new QLabel(QStringLiteral("✦"), start);
    sparkles->setStyleSheet(QStringLiteral("font-size: 48pt; color: #DDA0DD;"));
    auto *go = new QLabel(QStringLiteral("Let's get started!"), start);
    go->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: 600;"));
    auto *hint = new QLabel(QStringLiteral("Connect your ZeltoDrive or open a project to begin"), start);
    hint->setEnabled(false);
    for (QLabel *label : {sparkles, go, hint}) {
        label->setAlignment(Qt::AlignCenter);
        startLayout->addWidget(label);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    auto *setup = new QPushButton(QStringLiteral("⛁  Setup ZeltoDrive"), start);
    setup->setStyleSheet(kDriveStyle);
    auto *open = new QPushButton(QStringLiteral("Open Project"), start);
    open->setObjectName(QStringLiteral("boardOpenProjectButton"));
    buttons->addStretch(1);
    buttons->addWidget(setup);
    buttons->addWidget(open);
    buttons->addStretch(1);
    startLayout->addLayout(buttons);
    startLayout->addStretch(1);
    m_body->addWidget(start);
    layout->addWidget(m_body, 1);

    connect(drive, &QPushButton::clicked, this, &TopicBoardView::zeltoDriveRequested);
    connect(setup, &QPushButton::clicked, this, &TopicBoardView::zeltoDriveRequested);
    connect(open, &QPushButton::clicked, this, &TopicBoardView::openProjectRequested);
    connect(&m_model, &TopicBoardModel::changed, this, &TopicBoardView::sync);
    // The board shows failures of the model's operations here, in one place, so the handlers that
    // start those operations need no error handling of their own.
    connect(&m_model, &TopicBoardModel::failed, this, [this](const QString &title, const QString &message) {
        m_prompter.alert(title, message, {QStringLiteral("OK")}, Prompter::Style::Critical);
    });
    // The board is not visible while it is being constructed, so this call only sets m_stale. The
    // first real build happens in showEvent().
    sync();
}

void TopicBoardView::sync()
{
    // Every refresh of the tree lands here, and a board of many topics costs tens of
    // milliseconds of styled tiles to build: a hidden board waits until it is shown, and a board
    // whose topics did not change keeps its tiles.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    // Cleared before the comparison, so a board that turns out to be unchanged also counts as up
    // to date.
    m_stale = false;
    // With no project the other fields keep their defaults, so two closed states compare equal
    // whatever else the model holds.
    Shown now;
    now.open = m_model.hasProject();
    if (now.open) {
        now.projectName = m_model.projectName();
        now.topics = m_model.topics();
        now.selected = m_model.selectedTopic();
    }
    // m_shown is empty until the first build, so that build goes ahead even when the snapshot
    // equals a default Shown.
    if (m_shown && *m_shown == now)
        return;
    m_shown = now;
    const bool open = now.open;
    m_project->setText(open ? QStringLiteral("Project: ") + now.projectName : QStringLiteral("No project selected"));
    m_body->setCurrentIndex(open ? 0 : 1);
    // takeAt() hands over only the layout item. The tile is still a child of m_grid, so it has to
    // be deleted separately or it would stay on screen.
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!open)
        return;
    // `now.topics` shares its data with the copy in m_shown. A loop over the non-const list would
    // detach it and copy every topic for nothing.
    for (const TopicBlock &topic : std::as_const(now.topics)) {
        const bool selected = topic.name == now.selected;
        auto *block = new QPushButton(m_grid);
        block->setObjectName(QStringLiteral("topicBlock"));
        // The button has no text of its own, since the name is in a child label, so assistive
        // tools need it set here.
        block->setAccessibleName(topic.name);
        // columnsFor() counts with this width of 220, and the New Topic tile uses the same size.
        // Change them together.
        block->setFixedSize(220, 140);
        // The border is 3px wide in both cases and takes the tile's own colour when not selected,
        // so selecting a topic does not shift its content.
        block->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 16px; border: 3px solid %2; }")
                                 .arg(topic.color, selected ? QStringLiteral("white") : topic.color));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(14, 12, 14, 12);
        auto *top = new QHBoxLayout;
        // Text that stands out on the tile's own colour, light or dark.
        const QColor ink(TopicBoardModel::inkOn(topic.color));
        // Builds a style sheet colour from the ink at a given strength: white ink at 0.85 gives
        // "rgba(255,255,255,0.85)".
        const auto inkAt = [&ink](double alpha) {
            return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(alpha);
        };
        auto *glyph = new QLabel(glyphFor(topic.icon), block);
        glyph->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt; background: transparent; border: none;").arg(inkAt(1)));
        top->addWidget(glyph);
        top->addStretch(1);
        // An empty topic gets no badge, though the line under its name still reads "0 files".
        if (topic.fileCount > 0) {
            auto *badge = new QLabel(QString::number(topic.fileCount), block);
            badge->setStyleSheet(QStringLiteral("color: %1; background: %2;"
                                                " border-radius: 9px; padding: 2px 8px; font-size: 9pt; border: none;")
                                     .arg(inkAt(0.85), inkAt(0.15)));
            top->addWidget(badge);
        }
        column->addLayout(top);
        auto *name = new QLabel(topic.name, block);
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; font-size: 12pt; background: transparent; border: none;")
                                .arg(inkAt(1)));
        auto *count = new QLabel(topic.fileCount == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(topic.fileCount), block);
        count->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt; background: transparent; border: none;").arg(inkAt(0.8)));
        column->addWidget(name);
        column->addWidget(count);
        column->addStretch(1);
        // Mouse events pass through the labels, so a click or right-click on the text reaches the
        // button underneath.
        for (QLabel *label : block->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The handlers below outlive this loop, and `topic` refers into the local snapshot, so
        // they capture a copy of the name.
        const QString topicName = topic.name;
        connect(block, &QPushButton::clicked, this, [this, topicName] { m_model.select(topicName); });
        block->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the tile's own coordinates, while a popup menu needs screen
        // coordinates.
        connect(block, &QWidget::customContextMenuRequested, this,
                [this, block, topicName](const QPoint &pos) { showMenu(topicName, block->mapToGlobal(pos)); });
        // The cell chosen here is provisional. Only the order counts, because placeTiles() takes
        // the items out again in that order.
        m_gridLayout->addWidget(block);
    }
    auto *add = new QPushButton(QStringLiteral("＋\nNew Topic"), m_grid);
    add->setObjectName(QStringLiteral("newTopicTile"));
    add->setFixedSize(220, 140);
    add->setStyleSheet(QStringLiteral("QPushButton { border: 2px dashed rgba(128,128,128,0.4); border-radius: 16px;"
                                      " background: rgba(128,128,128,0.1); color: palette(text); font-size: 12pt;"
                                      " font-weight: 600; }"));
    connect(add, &QPushButton::clicked, this, [this] { m_model.askNewTopic(m_prompter); });
    m_gridLayout->addWidget(add);
    // columnsFor() returns at least 1, so 0 never matches and placeTiles() arranges the new tiles
    // even when the width is the same as before.
    m_columns = 0;
    placeTiles();
}

int TopicBoardView::columnsFor(int width)
{
    // n tiles need 220n pixels, 16 for each of the n - 1 gaps and 32 for the two margins, which
    // solves to this division. At 724 pixels, 708 / 236 gives 3 columns; at 723 the result is 2.
    // qMax() keeps one column on a board narrower than a tile, and placeTiles() divides by the
    // result.
    return qMax(1, (width - 32 + 16) / (220 + 16));
}

void TopicBoardView::placeTiles()
{
    // Laid out for the width the board has now: it is built before the window gives it one, and
    // follows every resize after.
    const int columns = columnsFor(width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    QList<QWidget *> tiles;
    // Only the layout items are deleted. The tiles themselves go back into the grid below with
    // their connections intact. On the start page the grid is empty, and just m_columns changes.
    while (QLayoutItem *item = m_gridLayout->takeAt(0)) {
        if (item->widget())
            tiles << item->widget();
        delete item;
    }
    // Fills row by row: with 3 columns, tile 4 lands in row 1, column 1, both counted from 0.
    for (int index = 0; index < tiles.size(); ++index)
        m_gridLayout->addWidget(tiles[index], index / columns, index % columns);
}

void TopicBoardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt marks the widget visible before it sends this event, so sync() passes its own visibility
    // check here.
    if (m_stale)
        sync();
}

void TopicBoardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // While the column count stays the same, this ends at the comparison in placeTiles() and moves
    // nothing.
    placeTiles();
}

void TopicBoardView::showMenu(const QString &topic, const QPoint &globalPos)
{
    // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
    // closes. The actions hold a copy of the topic name and do not depend on the tile that opened
    // the menu.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Rename Topic..."), this,
                    [this, topic] { m_model.askRenameTopic(m_prompter, topic); });
    menu->addAction(QStringLiteral("Move Topic to Trash"), this, [this, topic] { m_model.removeTopic(topic); });
    menu->popup(globalPos);
}

#include "moc_TopicBoardView.cpp"
