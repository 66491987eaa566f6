#include "FileChangeSummaryView.h"

#include "FileChangeSection.h"
#include "Extensions/ColorAdaptive.h"
#include "Extensions/NamedColor.h"
#include "Services/Preferences.h"
#include "ViewModels/FileChangeSummaryPresenter.h"
#include "Views/MainWindow/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The bar under the list: drags change the list's height, following the pointer.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(Preferences &prefs, QWidget *parent) : QWidget(parent), m_prefs(prefs)
    {
        setFixedHeight(4);
        setCursor(Qt::SizeVerCursor);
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
        p.drawRoundedRect(QRectF(width() / 2.0 - 20, 1, 40, 2), 1, 1);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressY = event->globalPosition().y();
        m_dragging = false;
        m_startHeight = FileChangeSummaryPresenter::storedHeight(m_prefs);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double moved = event->globalPosition().y() - m_pressY;
        if (!m_dragging && std::abs(moved) < 10)
            return;
        m_dragging = true;
        // Screen coordinates: the handle itself moves with the list, the pointer does not.
        m_prefs.setValue(FileChangeSummaryPresenter::heightKey(),
                         FileChangeSummaryPresenter::heightDuringDrag(m_startHeight, moved));
    }

private:
    Preferences &m_prefs;
    double m_pressY = 0;
    double m_startHeight = 0;
    bool m_dragging = false;
};

} // namespace

FileChangeSummaryView::FileChangeSummaryView(Preferences &prefs, QWidget *parent) : QFrame(parent), m_prefs(prefs)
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
    connect(m_chevron, &QToolButton::clicked, this, &FileChangeSummaryView::toggleExpanded);
    header->addWidget(warning);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_chevron);
    layout->addLayout(header);

    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 8);
    body->setSpacing(12);
    m_counts = new QWidget;
    auto *counts = new QHBoxLayout(m_counts);
    counts->setContentsMargins(10, 0, 10, 0);
    counts->setSpacing(16);
    body->addWidget(m_counts);
    auto *listAndHandle = new QVBoxLayout;
    listAndHandle->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel paints the background itself, so the list follows a theme change with it.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_handle = new ResizeHandle(prefs, this);
    listAndHandle->addWidget(m_scroll);
    listAndHandle->addWidget(m_handle);
    body->addLayout(listAndHandle);
    layout->addWidget(m_body);

    // The height is shared: a drag in any window resizes every panel.
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == FileChangeSummaryPresenter::heightKey())
            applyHeight();
    });
    m_expanded = FileChangeSummaryPresenter::storedExpanded(m_prefs);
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
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void FileChangeSummaryView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    const bool stored = FileChangeSummaryPresenter::storedExpanded(m_prefs);
    if (stored != m_expanded) {
        m_expanded = stored;
        rebuild();
    }
}

void FileChangeSummaryView::setSummary(const FileChangeSummary &summary)
{
    m_summary = summary;
    rebuild();
}

void FileChangeSummaryView::toggleExpanded()
{
    m_expanded = !m_expanded;
    m_prefs.setValue(FileChangeSummaryPresenter::expandedKey(), m_expanded);
    rebuild();
}

int FileChangeSummaryView::listHeight() const
{
    return m_scroll->height();
}

void FileChangeSummaryView::applyHeight()
{
    m_scroll->setFixedHeight(int(FileChangeSummaryPresenter::storedHeight(m_prefs)));
}

void FileChangeSummaryView::rebuild()
{
    m_chevron->setIcon(symbolIcon(m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")));
    m_chevron->setText(m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
    m_chevron->setToolTip(m_expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    m_body->setVisible(m_expanded);
    // Sections exist only while shown, so a section shown again starts without a highlight.
    auto *countsLayout = static_cast<QHBoxLayout *>(m_counts->layout());
    while (QLayoutItem *child = countsLayout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    auto *content = new QWidget;
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(10, 0, 10, 0);
    sections->setSpacing(8);
    if (m_expanded) {
        for (const FileChangeSummaryPresenter::KindRow &kind : FileChangeSummaryPresenter::visibleKinds(m_summary)) {
            const QColor color = namedColorValue(kind.color, isDarkAppearance(palette()));
            auto *label = new QLabel(kind.countText);
            label->setObjectName(QStringLiteral("count"));
            QFont caption = label->font();
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            label->setFont(caption);
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, color);
            label->setPalette(p);
            countsLayout->addWidget(label);
            auto *section = new FileChangeSection(kind.title, kind.symbol, color, kind.files, m_actions);
            connect(section, &FileChangeSection::fileSelected, this, &FileChangeSummaryView::fileSelected);
            sections->addWidget(section);
        }
    }
    countsLayout->addStretch();
    sections->addStretch();
    delete m_scroll->takeWidget();
    m_scroll->setWidget(content);
}
