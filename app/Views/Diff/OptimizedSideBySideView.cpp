/*
 * Shows old and new lines in two columns, joined by curves painted in the gap between them. A
 * model holds the change positions, the current change and the connector setting; buttons and
 * shortcuts call the model, and its signals bring the result back to the header, the columns and
 * the gap. Connector pairs are stored when the change positions change, while the curves are
 * worked out anew at each paint from the rows' current places. Hence scrolling needs no more than
 * a repaint of the gap.
 */
#include "OptimizedSideBySideView.h"

#include "DiffCountLabel.h"
#include "ViewModels/Diff/DiffViewPresenter.h"
#include "DiffLinesView.h"
#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"
#include "Views/Common/Dividers.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

/// The gap between the columns; paints the connectors in one pass.
class ConnectorGap : public QWidget {
public:
    // Created from the owner's initializer list, when the owner is only partly built, so the
    // pointer is just stored here and first used when painting.
    explicit ConnectorGap(OptimizedSideBySideView *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The background is filled before the early return, so switching the connectors off also
        // wipes the curves painted before.
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (!m_owner->model()->showConnectorLines())
            return;
        // Curves belong beside the rows, never across the column titles.
        painter.setClipRect(m_owner->curveArea());
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = namedColorValue(NamedColor::orange, isDarkAppearance(palette()));
        color.setAlphaF(0.4);
        painter.setPen(QPen(color, 2));
        // The curves arrive in this widget's own coordinates, so they are drawn without any
        // translation.
        for (const auto &curve : m_owner->visibleCurves()) {
            QPainterPath path(curve.start);
            path.cubicTo(curve.control1, curve.control2, curve.end);
            painter.drawPath(path);
        }
    }

private:
    OptimizedSideBySideView *m_owner;
};

// Scales the widget's own font to 85 percent: 10 points become 8.5.
QFont captionFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

/// One column: its title ("Original" or "Modified") over a divider and the rows.
QWidget *column(const QString &title, DiffLinesView *rows, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *label = new QLabel(title, widget);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("columnTitle"));
    label->setFont(captionFont(label));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(10, 4, 10, 4);
    label->setAutoFillBackground(true);
    // Automatic background filling uses the Window role, so the half transparent shade is set
    // there, in a palette belonging to this label alone.
    QPalette palette = label->palette();
    QColor background = palette.color(QPalette::AlternateBase);
    background.setAlphaF(0.5);
    palette.setColor(QPalette::Window, background);
    label->setPalette(palette);
    layout->addWidget(label);
    layout->addWidget(horizontalDivider(widget));
    // The rows arrive as a child of the view and move into this wrapper. Their pos() is then
    // relative to the wrapper, which is why the geometry code below uses mapTo.
    rows->setParent(widget);
    layout->addWidget(rows, 1);
    return widget;
}

} // namespace

// Builds the header and the columns, fills in the lines, and only then connects the signals, so
// nothing done while building calls back into this view or the model through them.
OptimizedSideBySideView::OptimizedSideBySideView(const ProcessedDiff &diff, const QString &filePath, QWidget *parent)
    : QWidget(parent),
      m_model(new OptimizedSideBySideModel(diff, this)),
      m_left(new DiffLinesView(true, this)),
      m_right(new DiffLinesView(true, this)),
      m_gap(new ConnectorGap(this)),
      m_name(new QLabel(QFileInfo(filePath).fileName(), this)),
      m_navigation(new QWidget(this)),
      m_previous(new QToolButton(m_navigation)),
      m_next(new QToolButton(m_navigation)),
      m_counter(new QLabel(m_navigation)),
      m_connectors(new QCheckBox(this)),
      m_added(new DiffCountLabel(DiffCountLabel::Kind::added, this)),
      m_removed(new DiffCountLabel(DiffCountLabel::Kind::removed, this))
{
    auto *layout = new QVBoxLayout(this);
    m_name->setTextFormat(Qt::PlainText);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *headerBar = new QWidget(this);
    headerBar->setObjectName(QStringLiteral("headerBar"));
    headerBar->setAutoFillBackground(true);
    headerBar->setBackgroundRole(QPalette::AlternateBase);
    auto *header = new QHBoxLayout(headerBar);
    header->setContentsMargins(10, 8, 10, 8);
    QFont headline = m_name->font();
    headline.setBold(true);
    m_name->setFont(headline);
    header->addWidget(m_name);
    header->addStretch();

    auto *navigation = new QHBoxLayout(m_navigation);
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->setSpacing(16);
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setAutoRaise(true);
    m_previous->setToolTip(QStringLiteral("Previous change (Ctrl+[)"));
    m_previous->setAccessibleName(QStringLiteral("Previous Change"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setAutoRaise(true);
    m_next->setToolTip(QStringLiteral("Next change (Ctrl+])"));
    m_next->setAccessibleName(QStringLiteral("Next Change"));
    m_counter->setFont(captionFont(m_counter));
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    navigation->addWidget(m_previous);
    navigation->addWidget(m_counter);
    navigation->addWidget(m_next);
    navigation->addWidget(verticalDivider(m_navigation, 20));
    header->addWidget(m_navigation);

    // Checked before toggled is connected, so this sets the box alone and does not reach the
    // model.
    m_connectors->setChecked(true);
    m_connectors->setToolTip(QStringLiteral("Show connector lines"));
    m_connectors->setAccessibleName(QStringLiteral("Show connector lines"));
    header->addWidget(m_connectors);
    header->addStretch();

    auto *counts = new QHBoxLayout;
    counts->setSpacing(16);
    m_added->setCount(m_model->addedCount());
    m_removed->setCount(m_model->removedCount());
    counts->addWidget(m_added);
    counts->addWidget(m_removed);
    // The caption is made only if the counts cover part of the diff. Like the counts themselves it
    // is set here once, since a view is built for a single diff.
    if (m_model->countsArePartial()) {
        QLabel *scope = DiffCountLabel::scopeCaption(this);
        scope->setText(DiffViewPresenter::partialCountsScope());
        scope->show();
        counts->addWidget(scope);
    }
    header->addLayout(counts);
    layout->addWidget(headerBar);
    layout->addWidget(horizontalDivider(this));

    auto *columns = new QHBoxLayout;
    columns->setSpacing(0);
    // Equal stretch factors share the width left by the fixed gap evenly between the columns.
    columns->addWidget(column(QStringLiteral("Original"), m_left, this), 1);
    columns->addWidget(m_gap);
    columns->addWidget(column(QStringLiteral("Modified"), m_right, this), 1);
    layout->addLayout(columns, 1);
    m_gap->setFixedWidth(m_model->gapWidth());

    m_left->setLines(diff.oldLines);
    m_right->setLines(diff.newLines);

    connect(m_previous, &QToolButton::clicked, m_model, &OptimizedSideBySideModel::previousChange);
    connect(m_next, &QToolButton::clicked, m_model, &OptimizedSideBySideModel::nextChange);
    // The buttons' keys: they work wherever focus is in the window that shows the view.
    auto *previousShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    previousShortcut->setContext(Qt::WindowShortcut);
    connect(previousShortcut, &QShortcut::activated, m_model, &OptimizedSideBySideModel::previousChange);
    auto *nextShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight), this);
    nextShortcut->setContext(Qt::WindowShortcut);
    connect(nextShortcut, &QShortcut::activated, m_model, &OptimizedSideBySideModel::nextChange);
    // Box and model update each other without looping: the signal coming back sets the box to the
    // state it already has, and setChecked then emits nothing.
    connect(m_connectors, &QCheckBox::toggled, m_model, &OptimizedSideBySideModel::setShowConnectorLines);
    connect(m_model, &OptimizedSideBySideModel::showConnectorLinesChanged, this, [this](bool show) {
        m_connectors->setChecked(show);
        // The gap's width depends on whether connectors are shown, so it is read again here; the
        // columns take up or give back the difference.
        m_gap->setFixedWidth(m_model->gapWidth());
        m_gap->update();
    });
    connect(m_model, &OptimizedSideBySideModel::currentChangeIndexChanged, this,
            &OptimizedSideBySideView::followCurrentChange);
    connect(m_model, &OptimizedSideBySideModel::changePositionsChanged, this, [this] {
        // Pairs are kept in m_pairs because painting happens far more often than the positions
        // change. The header follows too, as the navigation is hidden while there are no changes.
        m_pairs = OptimizedSideBySideModel::connectorPairs(m_model->changePositions());
        updateHeader();
        m_gap->update();
    });
    // A curve's ends follow the rows, so movement in either column makes the painted curves stale.
    // qOverload picks the update() without arguments.
    connect(m_left, &DiffLinesView::rowsMoved, m_gap, qOverload<>(&QWidget::update));
    connect(m_right, &DiffLinesView::rowsMoved, m_gap, qOverload<>(&QWidget::update));
    updateHeader();
}

// Gives the part of the gap beside the rows, in the gap's coordinates. The gap also runs beside
// the column titles: if title and divider take 25 pixels of a 400 pixel gap, the area starts at y
// 25 and is 375 high.
QRect OptimizedSideBySideView::curveArea() const
{
    // The rows sit inside a wrapper and the gap does not, so the point goes up to the view, their
    // common ancestor, and down again into the gap.
    const int top = m_gap->mapFrom(this, m_left->mapTo(this, QPoint(0, 0))).y();
    return QRect(0, top, m_gap->width(), m_gap->height() - top);
}

// Filters the stored pairs by the rows on screen, then lets the model build curves from them, with
// rowRect supplying the place of each end.
QList<OptimizedSideBySideModel::Curve> OptimizedSideBySideView::visibleCurves() const
{
    // Only pairs with an end on screen can cross the gap where it is seen.
    const std::pair<int, int> leftRows = m_left->visibleRowRange();
    const std::pair<int, int> rightRows = m_right->visibleRowRange();
    // Both bounds are included. With rows 10 to 40 visible on each side, a pair from left row 5 to
    // right row 12 is kept for the sake of its right end.
    auto within = [](int row, std::pair<int, int> range) { return row >= range.first && row <= range.second; };
    QList<OptimizedSideBySideModel::ConnectorPair> onScreen;
    for (const OptimizedSideBySideModel::ConnectorPair &pair : m_pairs)
        if (within(pair.leftLine, leftRows) || within(pair.rightLine, rightRows))
            onScreen.append(pair);
    auto rowRect = [this, leftRows, rightRows](int row, bool isLeft) -> std::optional<QRectF> {
        DiffLinesView *column = isLeft ? m_left : m_right;
        // The other end of a kept pair may be scrolled out of view, so an estimated place is
        // accepted. If there is not even that, the empty result is passed on to the curve builder.
        const std::optional<QRectF> rect = column->rowRectOrEstimate(row, isLeft ? leftRows : rightRows);
        if (!rect)
            return std::nullopt;
        const QPoint origin = m_gap->mapFrom(this, column->mapTo(this, QPoint(0, 0)));
        // A wrapped row is joined where its text starts, its first screen line: the middle of
        // a long cut row lies screens further down.
        QRectF firstLine = *rect;
        // A wrapped row 60 pixels high with a line spacing of 15 is cut to 15, which moves its
        // middle from 30 to 7.5 below its top. A row lower than one line keeps its height.
        firstLine.setHeight(std::min(rect->height(), double(column->fontMetrics().lineSpacing())));
        return firstLine.translated(origin);
    };
    return OptimizedSideBySideModel::connectorCurves(onScreen, rowRect, 0, m_gap->width(), m_gap->height());
}

// Must run after a change of positions or of the current change, since visibility, both buttons
// and the counter are derived from them.
void OptimizedSideBySideView::updateHeader()
{
    m_navigation->setVisible(!m_model->changePositions().isEmpty());
    m_previous->setEnabled(m_model->canGoPrevious());
    m_next->setEnabled(m_model->canGoNext());
    m_counter->setText(m_model->counterText());
}

// Moves both columns to the change with this index. Highlights are cleared first on both sides
// because a change may have no target in one column, which would otherwise keep the mark of the
// previous change.
void OptimizedSideBySideView::followCurrentChange(int index)
{
    m_left->setHighlightedRow(-1);
    m_right->setHighlightedRow(-1);
    for (bool isLeft : {true, false}) {
        // Each column is handled on its own: one without a target stays where it is. A column can
        // also be centred on a row that gets no highlight, when the model does not count that row
        // as part of the change.
        DiffLinesView *column = isLeft ? m_left : m_right;
        // The only highlighted row of a column is the current change's own row, if it is there.
        if (const std::optional<int> target = m_model->scrollTarget(index, isLeft)) {
            if (m_model->isLineHighlighted(*target, isLeft))
                column->setHighlightedRow(*target);
            column->centerOnRow(*target);
        }
    }
    updateHeader();
    m_gap->update();
}

void OptimizedSideBySideView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->shown();
}

void OptimizedSideBySideView::hideEvent(QHideEvent *event)
{
    // The highlights are cleared after the model is told, so a mark set in response to hidden()
    // would go as well. When shown again, the columns carry no mark until the current change is
    // next reported.
    QWidget::hideEvent(event);
    m_model->hidden();
    m_left->setHighlightedRow(-1);
    m_right->setHighlightedRow(-1);
}

#include "moc_OptimizedSideBySideView.cpp"
