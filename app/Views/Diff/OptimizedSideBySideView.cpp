#include "OptimizedSideBySideView.h"

#include "DiffLinesView.h"
#include "Extensions/ColorAdaptive.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The gap between the columns; paints the connectors in one pass.
class ConnectorGap : public QWidget {
public:
    explicit ConnectorGap(OptimizedSideBySideView *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (!m_owner->model()->showConnectorLines())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = palette().color(QPalette::Highlight);
        color.setAlphaF(0.6);
        painter.setPen(QPen(color, 1.5));
        for (const auto &curve : m_owner->visibleCurves()) {
            QPainterPath path(curve.start);
            path.cubicTo(curve.control1, curve.control2, curve.end);
            painter.drawPath(path);
        }
    }

private:
    OptimizedSideBySideView *m_owner;
};

QLabel *columnTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setContentsMargins(8, 4, 8, 4);
    return label;
}

} // namespace

OptimizedSideBySideView::OptimizedSideBySideView(const ProcessedDiff &diff, const QString &filePath, QWidget *parent)
    : QWidget(parent),
      m_model(new OptimizedSideBySideModel(diff, this)),
      m_left(new DiffLinesView(true, this)),
      m_right(new DiffLinesView(true, this)),
      m_gap(new ConnectorGap(this)),
      m_previous(new QToolButton(this)),
      m_next(new QToolButton(this)),
      m_counter(new QLabel(this)),
      m_connectors(new QCheckBox(QStringLiteral("Connectors"), this))
{
    Q_UNUSED(filePath);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 8, 4);
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(QStringLiteral("Previous change (Ctrl+[)"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(QStringLiteral("Next change (Ctrl+])"));
    header->addWidget(m_previous);
    header->addWidget(m_counter);
    header->addWidget(m_next);
    header->addStretch();
    const bool dark = isDarkAppearance(palette());
    const int removed = m_model->removedCount();
    const int added = m_model->addedCount();
    if (removed > 0) {
        auto *legend = new QLabel(QStringLiteral("%1 removed").arg(removed), this);
        legend->setStyleSheet(QStringLiteral("background:%1;padding:1px 6px;border-radius:3px")
                                  .arg(adaptiveColor(AdaptiveColor::diffRemovedBackground, dark).name(QColor::HexArgb)));
        header->addWidget(legend);
    }
    if (added > 0) {
        auto *legend = new QLabel(QStringLiteral("%1 added").arg(added), this);
        legend->setStyleSheet(QStringLiteral("background:%1;padding:1px 6px;border-radius:3px")
                                  .arg(adaptiveColor(AdaptiveColor::diffAddedBackground, dark).name(QColor::HexArgb)));
        header->addWidget(legend);
    }
    m_connectors->setChecked(true);
    header->addWidget(m_connectors);
    layout->addLayout(header);

    auto *titles = new QHBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(columnTitle(QStringLiteral("Original"), this), 1);
    titles->addWidget(columnTitle(QStringLiteral("Modified"), this), 1);
    layout->addLayout(titles);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(0);
    columns->addWidget(m_left, 1);
    columns->addWidget(m_gap);
    columns->addWidget(m_right, 1);
    layout->addLayout(columns, 1);
    m_gap->setFixedWidth(m_model->gapWidth());

    m_left->setLines(diff.oldLines);
    m_right->setLines(diff.newLines);

    connect(m_previous, &QToolButton::clicked, m_model, &OptimizedSideBySideModel::previousChange);
    connect(m_next, &QToolButton::clicked, m_model, &OptimizedSideBySideModel::nextChange);
    auto *previousShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
    previousShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previousShortcut, &QShortcut::activated, m_model, &OptimizedSideBySideModel::previousChange);
    auto *nextShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight), this);
    nextShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(nextShortcut, &QShortcut::activated, m_model, &OptimizedSideBySideModel::nextChange);
    connect(m_connectors, &QCheckBox::toggled, m_model, &OptimizedSideBySideModel::setShowConnectorLines);
    connect(m_model, &OptimizedSideBySideModel::showConnectorLinesChanged, this, [this] {
        m_gap->setFixedWidth(m_model->gapWidth());
        m_gap->update();
    });
    connect(m_model, &OptimizedSideBySideModel::currentChangeIndexChanged, this,
            &OptimizedSideBySideView::followCurrentChange);
    connect(m_model, &OptimizedSideBySideModel::changePositionsChanged, this, [this] {
        m_pairs = OptimizedSideBySideModel::connectorPairs(m_model->changePositions());
        updateHeader();
        m_gap->update();
    });
    connect(m_left, &DiffLinesView::rowsMoved, m_gap, qOverload<>(&QWidget::update));
    connect(m_right, &DiffLinesView::rowsMoved, m_gap, qOverload<>(&QWidget::update));
    updateHeader();
}

QList<OptimizedSideBySideModel::Curve> OptimizedSideBySideView::visibleCurves() const
{
    // Only pairs with an end on screen can cross the gap where it is seen.
    const std::pair<int, int> leftRows = m_left->visibleRowRange();
    const std::pair<int, int> rightRows = m_right->visibleRowRange();
    auto within = [](int row, std::pair<int, int> range) { return row >= range.first && row <= range.second; };
    QList<OptimizedSideBySideModel::ConnectorPair> onScreen;
    for (const OptimizedSideBySideModel::ConnectorPair &pair : m_pairs)
        if (within(pair.leftLine, leftRows) || within(pair.rightLine, rightRows))
            onScreen.append(pair);
    auto rowRect = [this, leftRows, rightRows](int row, bool isLeft) -> std::optional<QRectF> {
        DiffLinesView *column = isLeft ? m_left : m_right;
        const std::optional<QRectF> rect = column->rowRectOrEstimate(row, isLeft ? leftRows : rightRows);
        if (!rect)
            return std::nullopt;
        const QPoint origin = m_gap->mapFrom(this, column->mapTo(this, QPoint(0, 0)));
        return rect->translated(origin);
    };
    return OptimizedSideBySideModel::connectorCurves(onScreen, rowRect, 0, m_gap->width(), m_gap->height());
}

void OptimizedSideBySideView::updateHeader()
{
    const bool hasChanges = !m_model->changePositions().isEmpty();
    m_previous->setVisible(hasChanges);
    m_next->setVisible(hasChanges);
    m_counter->setVisible(hasChanges);
    m_previous->setEnabled(m_model->canGoPrevious());
    m_next->setEnabled(m_model->canGoNext());
    m_counter->setText(m_model->counterText());
}

void OptimizedSideBySideView::followCurrentChange(int index)
{
    m_left->setHighlightedRow(-1);
    m_right->setHighlightedRow(-1);
    for (bool isLeft : {true, false}) {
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
    QWidget::hideEvent(event);
    m_model->hidden();
    m_left->setHighlightedRow(-1);
    m_right->setHighlightedRow(-1);
}
