/*
 * Shows the repository's changes as a collapsible panel: a header with a chevron, coloured counts,
 * and a list whose height can be dragged. Data enters through setSummary(), which feeds the list
 * model and then has rebuild() renew the counts. Height and expansion live in the
 * ChangeSummaryLayout passed in, which must outlive the panel; the chevron and the handle write to
 * it, and its signals bring changes back through followExpanded() and applyHeight(). Row clicks
 * leave as fileSelected, while the add button and menu entries go to m_actions if it is set.
 */
#include "FileChangeSummaryView.h"
#include <Extensions/PlainToolTip.h>
#include <Extensions/ViewCursor.h>

#include "FileChangeListView.h"
#include "FileChangeRowDelegate.h"
#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"
#include "ViewModels/Tree/ChangeSummaryLayout.h"
#include "ViewModels/Tree/FileChangeListModel.h"
#include "ViewModels/Tree/FileChangeSummaryPresenter.h"
#include "ViewModels/Tree/FileRowActions.h"
#include "Views/Common/SymbolIcon.h"
#include "Views/Common/WrappingRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The bar under the list: drags change the list's height, following the pointer.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(ChangeSummaryLayout &layout, QWidget *parent) : QWidget(parent), m_layout(layout)
    {
        setFixedHeight(4);
        ViewCursor::cursor(this, Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor bar = namedColorValue(NamedColor::gray, isDarkAppearance(palette()));
        bar.setAlphaF(0.3);
        p.fillRect(rect(), bar);
        bar.setAlphaF(0.5);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        // A 40 by 2 grip centred on the bar: at a width of 240 it spans x 100 to 140, with one
        // pixel free above and below in the 4-pixel height.
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 1, 40, 2), 1, 1);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Records where the drag starts. Later heights are computed from this starting pair rather
        // than from the previous move, so rounding cannot build up along the way.
        m_pressY = event->globalPosition().y();
        m_dragging = false;
        m_startHeight = m_layout.height();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double moved = event->globalPosition().y() - m_pressY;
        // Small movements do not count as a drag. Pressed at y 500, a move to 507 is ignored and
        // one to 512 starts the drag with the full 12 points. From then on m_dragging stays true
        // until the next press, so coming back within 10 points of the start still resizes.
        if (!m_dragging && std::abs(moved) < 10)
            return;
        m_dragging = true;
        // Screen coordinates: the handle itself moves with the list, the pointer does not.
        m_layout.setHeight(FileChangeSummaryPresenter::heightDuringDrag(m_startHeight, moved));
    }

private:
    ChangeSummaryLayout &m_layout;
    double m_pressY = 0;
    double m_startHeight = 0;
    bool m_dragging = false;
};

} // namespace

FileChangeSummaryView::FileChangeSummaryView(ChangeSummaryLayout &placement, QWidget *parent)
    : QFrame(parent), m_layout(placement), m_model(new FileChangeListModel(this))
{
    setObjectName(QStringLiteral("fileChangeSummary"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 8, 10, 0);
    auto *warning = new QLabel;
    warning->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(14, 14));
    auto *title = new QLabel(QStringLiteral("Repository Changes Detected"));
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    m_chevron = new QToolButton;
    m_chevron->setAutoRaise(true);
    m_chevron->setAccessibleName(QStringLiteral("Show or hide the changes"));
    connect(m_chevron, &QToolButton::clicked, this, &FileChangeSummaryView::toggleExpanded);
    header->addWidget(warning);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_chevron);
    layout->addLayout(header);

    // Counts, list and handle all sit in this one widget, so hiding it in rebuild() collapses the
    // panel to its header.
    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 8);
    body->setSpacing(12);
    m_counts = new QWidget;
    // The counts wrap rather than clip when the sidebar is too narrow for all of them.
    auto *counts = new WrappingRow(16, 4, m_counts);
    counts->setContentsMargins(10, 0, 10, 0);
    body->addWidget(m_counts);
    auto *listAndHandle = new QVBoxLayout;
    listAndHandle->setSpacing(0);
    m_list = new FileChangeListView(m_model);
    m_list->setObjectName(QStringLiteral("changeList"));
    m_list->setAccessibleName(QStringLiteral("Change summary"));
    m_list->setItemDelegate(new FileChangeRowDelegate(m_list));
    // The panel paints the background itself, so the list follows a theme change with it.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_handle = new ResizeHandle(m_layout, this);
    listAndHandle->addWidget(m_list);
    listAndHandle->addWidget(m_handle);
    body->addLayout(listAndHandle);
    layout->addWidget(m_body);

    connect(m_list, &FileChangeListView::rowClicked, this, &FileChangeSummaryView::selectRow);
    connect(m_list, &FileChangeListView::addClicked, this, [this](const QString &path) {
        if (m_actions)
            m_actions->addFileToGitFromSection(path);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The position is in viewport coordinates, as indexAt() expects and as the mapping below
        // must assume too. Over empty space the index is invalid, its data reads as false, and no
        // menu is built.
        if (QMenu *menu = buildRowMenu(m_list->indexAt(pos), this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(pos));
        }
    });

    // The height is shared: a drag in any window resizes every panel.
    connect(&m_layout, &ChangeSummaryLayout::heightChanged, this, &FileChangeSummaryView::applyHeight);
    // The window holds whether the panel is expanded; the panel shows what it holds.
    connect(&m_layout, &ChangeSummaryLayout::showFileChangeSummaryChanged, this, &FileChangeSummaryView::followExpanded);
    // The signals connected above report later changes only, so the starting state is read here,
    // ahead of rebuild(), which draws from m_expanded.
    m_expanded = m_layout.showFileChangeSummary();
    rebuild();
    applyHeight();
}

void FileChangeSummaryView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor outline = namedColorValue(NamedColor::orange, isDarkAppearance(palette()));
    outline.setAlphaF(0.5);
    p.setPen(QPen(outline, 1));
    p.setBrush(palette().color(QPalette::Base));
    // The half-pixel inset centres the one-pixel outline on whole pixels: at a width of 300 the
    // frame runs from 0.5 to 299.5, and the stroke stays inside the widget instead of being
    // clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void FileChangeSummaryView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // toggleExpanded() writes both values, so copying one over the other here restores the user's
    // last choice when the panel appears.
    m_layout.setShowFileChangeSummary(m_layout.isExpanded());
    followExpanded();
}

void FileChangeSummaryView::followExpanded()
{
    const bool expanded = m_layout.showFileChangeSummary();
    // This is reached both through the signal and by direct calls. Whichever comes second finds
    // the state already matching and stops, so the count labels are not rebuilt twice.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    rebuild();
}

void FileChangeSummaryView::setSummary(const FileChangeSummary &summary)
{
    m_summary = summary;
    // A refresh after acting on a row should leave the list where the user was, not at the top.
    QScrollBar *bar = m_list->verticalScrollBar();
    // Read before the model takes the new summary, since replacing the rows can move the scroll
    // bar.
    const int scroll = bar->value();
    if (!m_model->setSummary(summary))
        return;
    // The list normally lays itself out later. Doing it now gives the scroll bar its new range
    // first; otherwise setValue() would clamp to an outdated one. If the list has become shorter,
    // the position ends at the new maximum.
    m_list->doItemsLayout();
    bar->setValue(scroll);
    rebuild();
}

void FileChangeSummaryView::toggleExpanded()
{
    // The new state is derived from the shared layout, not from m_expanded, so the click flips
    // what the layout currently holds.
    const bool expanded = !m_layout.showFileChangeSummary();
    m_layout.setShowFileChangeSummary(expanded);
    m_layout.setExpanded(expanded);
    followExpanded();
}

QListView *FileChangeSummaryView::list() const
{
    return m_list;
}

int FileChangeSummaryView::listHeight() const
{
    return m_list->height();
}

void FileChangeSummaryView::applyHeight()
{
    // The cast drops any fraction: 180.7 becomes 180. Fixing the list's height is also what moves
    // the handle below it during a drag.
    m_list->setFixedHeight(int(m_layout.height()));
}

void FileChangeSummaryView::selectRow(const QModelIndex &index)
{
    const QString path = m_model->pathAt(index);
    // A row without a path has no file to select, so it neither moves the highlight nor emits
    // anything.
    if (path.isEmpty())
        return;
    m_model->highlight(index);
    Q_EMIT fileSelected(path);
}

QMenu *FileChangeSummaryView::buildRowMenu(const QModelIndex &index, QWidget *parent)
{
    if (!index.data(FileChangeListModel::OffersUntrackedActionsRole).toBool())
        return nullptr;
    // The entries keep the path rather than the index, because a refresh while the menu is open
    // could leave the index pointing at another row or at none.
    const QString path = m_model->pathAt(index);
    auto *menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("Add to Git")), &QAction::triggered, this, [this, path]() {
        if (m_actions)
            m_actions->addFileToGitFromSection(path);
    });
    connect(menu->addAction(QStringLiteral("Add to .gitignore")), &QAction::triggered, this, [this, path]() {
        if (m_actions)
            m_actions->addToGitignoreFromSection(path);
    });
    return menu;
}

void FileChangeSummaryView::rebuild()
{
    m_chevron->setIcon(symbolIcon(m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")));
    // A tool button shows its icon alone by default, so this text appears only if the icon is
    // null.
    m_chevron->setText(m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    m_chevron->setToolTip(plainToolTip(m_expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand")));
    m_body->setVisible(m_expanded);
    // Sections exist only while shown, so a section shown again starts without a highlight.
    if (!m_expanded)
        m_model->closeSections();
    QLayout *countsLayout = m_counts->layout();
    // Deleting a layout item does not delete its widget, so both are deleted. takeAt(0) removes
    // the front item each time and returns null once the row is empty, which ends the loop.
    while (QLayoutItem *child = countsLayout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    // While collapsed the counts stay empty; expanding again comes back through here and recreates
    // them from the stored m_summary.
    if (m_expanded) {
        for (const FileChangeSummaryPresenter::KindRow &kind : FileChangeSummaryPresenter::visibleKinds(m_summary)) {
            auto *label = new QLabel(kind.countText);
            label->setObjectName(QStringLiteral("count"));
            QFont caption = label->font();
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            label->setFont(caption);
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, namedColorValue(kind.color, isDarkAppearance(palette())));
            label->setPalette(p);
            countsLayout->addWidget(label);
        }
    }
}

#include "moc_FileChangeSummaryView.cpp"
