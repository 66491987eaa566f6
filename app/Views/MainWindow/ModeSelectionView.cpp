/*
 * Lays a two-card question over a host widget and hands the answer back as the dialog's result
 * code. The constructor builds a centred sheet, has makeCard draw each card and wires a card's
 * click to done(). From then on eventFilter keeps the layer as large as the host, showEvent raises
 * it and puts the keyboard on the first card, and focusNextPrevChild keeps Tab moving among the
 * layer's own controls.
 */
#include "ModeSelectionView.h"

#include <Views/FixedRichText.h>

#include "ViewModels/MainWindow/ModeChoice.h"

#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct Card {
    QString mode;       // the button's text: the stored mode name
    QString glyph;
    QString titleHtml;
    QString description;
    // Has to be a form that QColor and a style sheet both read, such as #0A84FF: makeCard splits
    // it into channels for the tints and also pastes it whole into the sheets.
    QString colour;
};

// The style sheet paints the button's own text transparent, and three labels in a layout on top of
// the button draw what is seen.
QPushButton *makeCard(const Card &card, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // The mode's name stays the button's accessible text; the card draws its own title.
    button->setText(card.mode);
    button->setAccessibleName(card.mode);
    button->setFixedSize(200, 180);
    button->setCursor(Qt::PointingHandCursor);
    const QColor colour(card.colour);
    // Alpha is a fraction of 1: for #0A84FF and 0.3 the result is rgba(10,132,255,0.3).
    auto rgba = [&colour](double alpha) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
    };
    button->setStyleSheet(QStringLiteral("QPushButton { color: transparent; border: 1px solid %1; border-radius: 12px;"
                                         " background: %2; } QPushButton:hover { background: %3; }"
                                         " QPushButton:focus { border: 2px solid %4; }")
                              .arg(rgba(0.3), rgba(0.1), rgba(0.2), card.colour));
    auto *column = new QVBoxLayout(button);
    column->setSpacing(12);
    auto *glyph = new QLabel(card.glyph, button);
    glyph->setStyleSheet(QStringLiteral("font-size: 36pt; color: %1; background: transparent; border: none;").arg(card.colour));
    auto *title = new QLabel(card.titleHtml, button);
    FixedRichText::mark(title);
    title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: 600; background: transparent; border: none;"));
    auto *description = new QLabel(card.description, button);
    // Secondary text in the placeholder colour, which each theme keeps legible on its window.
    description->setStyleSheet(QStringLiteral("font-size: 9pt; background: transparent; border: none;"));
    description->setForegroundRole(QPalette::PlaceholderText);
    // The labels cover most of the button, so they let the mouse through and a click on the glyph
    // or the text still presses the card.
    for (QLabel *label : {glyph, title, description}) {
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    return button;
}

} // namespace

ModeSelectionView::ModeSelectionView(QWidget *host) : QDialog(host)
{
    setObjectName(QStringLiteral("modeQuestion"));
    setWindowTitle(ModeChoice::title());
    // A child layer of the host, painted in full in the window's own colour.
    setWindowFlags(Qt::Widget);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Without a host there is no size to take and nothing to follow. The filter is what brings the
    // host's later resizes to eventFilter.
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
    auto *outer = new QVBoxLayout(this);
    auto *sheet = new QWidget(this);
    sheet->setObjectName(QStringLiteral("modeQuestionSheet"));
    sheet->setFixedSize(500, 400);
    outer->addWidget(sheet, 0, Qt::AlignCenter);

    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(30);
    auto *welcome = FixedRichText::label(QStringLiteral("<b style='font-size:22pt'>Welcome to ZeltoWorks</b>"), sheet);
    welcome->setAlignment(Qt::AlignCenter);
    auto *subtitle = new QLabel(QStringLiteral("Choose your preferred mode"), sheet);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("font-size: 13pt;"));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    header->addWidget(welcome);
    header->addWidget(subtitle);
    layout->addLayout(header);

    const QString zeltoLetters = QStringLiteral("<span style='color:#FF6B6B'>Z</span><span style='color:#4ECDC4'>e</span>"
                                                "<span style='color:#45B7D1'>l</span><span style='color:#96CEB4'>t</span>"
                                                "<span style='color:#FECA57'>o</span> Mode");
    const Card cards[] = {
        {ModeChoice::buttons().value(0), QStringLiteral("</>"), QStringLiteral("Code Mode"),
         QStringLiteral("Traditional Git interface\nfor developers"), QStringLiteral("#0A84FF")},
        {ModeChoice::buttons().value(1), QStringLiteral("✦"), zeltoLetters,
         QStringLiteral("Topic-based organization\nfor creative projects"), QStringLiteral("#4ECDC4")},
    };
    auto *row = new QHBoxLayout;
    row->setSpacing(20);
    // The bound is the length of cards and has to change with it.
    for (int i = 0; i < 2; ++i) {
        QPushButton *card = makeCard(cards[i], sheet);
        // Return picks the card that has the keyboard focus; the question opens on the first.
        card->setAutoDefault(true);
        if (i == 0)
            m_firstCard = card;
        // Accepted is 1, so the first card finishes with 2 and the second with 3, apart from both
        // Rejected (0) and a plain Accepted. Reordering the cards would change what these codes
        // mean to the caller.
        connect(card, &QPushButton::clicked, this, [this, i] { done(QDialog::Accepted + 1 + i); });
        row->addWidget(card);
    }
    layout->addLayout(row);
    auto *footer = new QLabel(QStringLiteral("You can change this later in Settings"), sheet);
    footer->setAlignment(Qt::AlignCenter);
    footer->setStyleSheet(QStringLiteral("font-size: 9pt;"));
    footer->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(footer);
}

bool ModeSelectionView::eventFilter(QObject *watched, QEvent *event)
{
    // The host's rect() starts at 0,0, which is also where a child that fills it belongs.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QDialog::eventFilter(watched, event);
}

void ModeSelectionView::showEvent(QShowEvent *event)
{
    // The base handler goes first, so that the focus set below is the last word.
    QDialog::showEvent(event);
    // Above whatever the host shows, and Escape and Return reach it at once.
    raise();
    if (m_firstCard)
        m_firstCard->setFocus();
}

bool ModeSelectionView::focusNextPrevChild(bool next)
{
    QWidget *start = focusWidget();
    // With no focused control inside the layer the walk has no starting point, and QDialog's own
    // rule applies.
    if (!start || !isAncestorOf(start))
        return QDialog::focusNextPrevChild(next);
    // The focus chain is a ring through the whole window, so the walk meets start again at the
    // latest after one round. It then reports the key as handled and leaves the focus where it
    // was.
    for (QWidget *w = start;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == start)
            return true;
        // Tab on the second card steps over its labels and whatever lies outside the layer until
        // it comes round to the first card.
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

#include "moc_ModeSelectionView.cpp"
