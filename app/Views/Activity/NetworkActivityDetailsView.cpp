/*
 * Lists the running network operations in a popup, one row for each entry of the presenter's
 * detailRows(). The title is made once, while rebuild() throws away and recreates the rows below
 * it. It runs at construction and then on a change of the presenter or the palette, but just while
 * the popup is visible. Each hide is announced with closed().
 */
#include "NetworkActivityDetailsView.h"
#include "Views/Common/ProgressAccessible.h"

#include "ActivityGlyphs.h"
#include "ViewModels/Activity/NetworkActivityPresenter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

NetworkActivityDetailsView::NetworkActivityDetailsView(NetworkActivityPresenter &presenter, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_presenter(presenter)
{
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Active Network Operations"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);
    layout->addSpacing(4);
    // The rows have a layout of their own, so rebuild() can empty it without touching the title.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
    connect(&m_presenter, &NetworkActivityPresenter::changed, this, [this] {
        if (isVisible())
            rebuild();
    });
    rebuild();
}

QStringList NetworkActivityDetailsView::rowDescriptions() const { return m_descriptions; }

// Reached both when a click outside dismisses the popup and when code hides it, so closed() covers
// the two cases.
void NetworkActivityDetailsView::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

void NetworkActivityDetailsView::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The row icons are drawn in the theme's colours: a new theme redraws them.
    if (event->type() == QEvent::PaletteChange && isVisible())
        rebuild();
}

void NetworkActivityDetailsView::rebuild()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the row is released separately,
        // and its labels go with it as children. deleteLater() waits for the event loop, in case
        // one of them is still handling an event.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Refilled in the loop below, so its order matches the rows.
    m_descriptions.clear();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    QFont caption2 = font();
    caption2.setPointSizeF(caption2.pointSizeF() * 0.75);
    for (const auto &row : m_presenter.detailRows()) {
        auto *line = new QWidget(this);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        auto *icon = new QLabel(line);
        icon->setFixedWidth(20);
        icon->setPixmap(ActivityGlyphs::icon(row.iconSymbol, secondary, 12).pixmap(12, 12));
        auto *texts = new QVBoxLayout;
        auto *description = new QLabel(row.description, line);
        description->setFont(caption);
        // Keeps a description that looks like markup from being rendered as rich text.
        description->setTextFormat(Qt::PlainText);
        texts->addWidget(description);
        if (row.progress) {
            auto *bar = new QProgressBar(line);
            ProgressAccessible::install(bar);
            bar->setAccessibleName(QStringLiteral("Progress"));
            bar->setRange(0, 1000);
            // The progress is a fraction scaled to the range of 1000: 0.425 becomes 425.
            bar->setValue(int(*row.progress * 1000));
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            texts->addWidget(bar);
        }
        auto *elapsed = new QLabel(row.elapsed, line);
        elapsed->setFont(caption2);
        elapsed->setForegroundRole(QPalette::PlaceholderText);
        h->addWidget(icon);
        h->addLayout(texts, 1);
        h->addWidget(elapsed);
        m_rows->addWidget(line);
        m_descriptions << row.description;
    }
    // The width is fixed, so this fits the height to the new number of rows.
    adjustSize();
}

#include "moc_NetworkActivityDetailsView.cpp"
