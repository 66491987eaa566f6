/*
 * Draws the state of a summary model as a collapsible bar and passes the user's clicks on to that
 * model. The button handlers change no widget themselves: they call the model, whose changed
 * signal runs refresh, and refresh sets visibility, enabled state and texts from the model's
 * current values. The bar itself holds only the reason why generating is unavailable, which
 * setUnavailable stores before it runs refresh too.
 */
#include "DiffSummaryBar.h"

#include "Extensions/PlainToolTip.h"
#include "Services/Icons.h"
#include "ViewModels/Diff/DiffSummaryModel.h"

#include <Views/FixedRichText.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The progress, summary and risks labels are children of m_content, so hiding that one widget
// folds all three away. Their initializers read m_content, so it must stay declared before them in
// the class.
DiffSummaryBar::DiffSummaryBar(DiffSummaryModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_disclosure(new QToolButton(this)),
      m_generate(new QPushButton(Icons::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Generate"), this)),
      m_content(new QWidget(this)),
      m_progress(new QLabel(QStringLiteral("Analyzing changes with Claude AI..."), m_content)),
      m_summary(new QLabel(m_content)),
      m_risks(new QLabel(m_content))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(8, 6, 8, 6);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setCheckable(true);
    m_disclosure->setAccessibleName(QStringLiteral("Show AI Summary"));
    row->addWidget(m_disclosure);
    auto *sparkles = new QLabel(this);
    sparkles->setPixmap(Icons::icon(QStringLiteral("sparkles"), QColor(0x8e, 0x44, 0xad)).pixmap(16, 16));
    row->addWidget(sparkles);
    auto *title = new QLabel(QStringLiteral("AI Summary"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(m_generate);
    // Has to exist before the refresh() that ends the constructor, which uses the pointer
    // unchecked.
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelSummary"));
    m_cancel->setToolTip(QStringLiteral("Stop waiting for the AI summary"));
    row->addWidget(m_cancel);
    layout->addLayout(row);

    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(12, 0, 12, 8);
    contentLayout->setSpacing(8);
    m_progress->setForegroundRole(QPalette::PlaceholderText);
    // The model's HTML is the converter's own markup around escaped text: ours to show as rich.
    FixedRichText::mark(m_summary);
    m_summary->setOpenExternalLinks(false);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Risks are shown as plain text, so markup characters in them appear literally.
    m_risks->setTextFormat(Qt::PlainText);
    m_risks->setWordWrap(true);
    m_risks->setStyleSheet(QStringLiteral("color:#d9822b"));
    contentLayout->addWidget(m_progress);
    contentLayout->addWidget(m_summary);
    contentLayout->addWidget(m_risks);
    layout->addWidget(m_content);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    // toggled also fires when code changes the state, which is why refresh blocks this button's
    // signals.
    connect(m_disclosure, &QToolButton::toggled, this, [this](bool open) {
        if (m_model)
            m_model->setExpanded(open);
    });
    connect(m_generate, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->generate();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->cancel();
    });
    if (m_model)
        connect(m_model, &DiffSummaryModel::changed, this, &DiffSummaryBar::refresh);
    // The changed signal reports later changes only, so the model's present state is drawn once
    // here.
    refresh();
}

void DiffSummaryBar::setUnavailable(const QString &reason)
{
    if (m_unavailable == reason)
        return;
    m_unavailable = reason;
    refresh();
}

void DiffSummaryBar::refresh()
{
    // The QPointer turns null when the model is destroyed; the bar then keeps what it drew last.
    if (!m_model)
        return;
    const bool open = m_model->isExpanded();
    {
        // Unblocked, setChecked would emit toggled and call setExpanded on the model while its own
        // change is being drawn.
        const QSignalBlocker blocker(m_disclosure);
        m_disclosure->setChecked(open);
    }
    m_disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_generate->setEnabled(m_model->canGenerate() && m_unavailable.isEmpty());
    m_generate->setToolTip(plainToolTip(m_unavailable));
    m_cancel->setVisible(m_model->isLoading());
    m_content->setVisible(open);
    m_progress->setVisible(m_model->isLoading());
    // Progress and summary exclude each other: while loading, an earlier summary is hidden. The
    // risks below depend only on their own list.
    m_summary->setVisible(!m_model->isLoading() && !m_model->summary().isEmpty());
    m_summary->setText(m_model->summaryHtml());
    const QStringList risks = m_model->risks();
    m_risks->setVisible(!risks.isEmpty());
    // Risks "A" and "B" give the heading, then "• A" and "• B" on lines of their own. An empty
    // list leaves the bare heading in a hidden label.
    QString text = QStringLiteral("⚠ Detected Risks");
    for (const QString &risk : risks)
        text += QStringLiteral("\n• ") + risk;
    m_risks->setText(text);
}

#include "moc_DiffSummaryBar.cpp"
