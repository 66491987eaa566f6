/*
 * Lays out a fixed-size dialog once with empty labels, then refills those labels from the tip
 * manager. The controls do not change the shown tip themselves: a click on Previous or Next goes
 * through TipSheetPresenter to the manager, and the callback handed to follow() then runs sync().
 * sync() asks the presenter for one state and copies it into the widgets. A palette change takes
 * the same path, because the badge's colours are fixed in a style sheet and a pixmap when they are
 * made.
 */
#include "TipOfTheDaySheet.h"

#include "AppLogo.h"

#include "Services/Icons.h"
#include "ViewModels/Help/TipSheetPresenter.h"
#include "Views/Common/Dividers.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used for the icon label's fixed size and for the pixmap made in sync(), so the two match.
constexpr int kBadgeIconSize = 14;

// Scales from the given font, so the headings grow with the user's own size: a 10 pt base and a
// factor of 1.35 give 13.5 pt. The base must be sized in points, as pointSizeF() is -1 for a font
// set in pixels.
QFont scaledFont(const QFont &base, qreal factor, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

} // namespace

// The manager is kept by reference and used by the connections below, so it must outlive the
// sheet.
TipOfTheDaySheet::TipOfTheDaySheet(TipOfTheDayManager &manager, QWidget *parent)
    : QDialog(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("tipOfTheDaySheet"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setFixedSize(500, 350);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("tipHeader"));
    // The background role alone paints nothing on a plain child widget; filling has to be switched
    // on as well.
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->addWidget(appLogoLabel(32, header));
    headerRow->addStretch(1);
    auto *heading = new QLabel(QStringLiteral("Tip of the Day"), header);
    heading->setFont(scaledFont(font(), 1.35, QFont::DemiBold));
    headerRow->addWidget(heading);
    layout->addWidget(header);
    layout->addWidget(horizontalDivider(this));

    m_content = new QWidget(this);
    auto *content = new QVBoxLayout(m_content);
    content->setSpacing(16);
    m_badge = new QWidget(m_content);
    m_badge->setObjectName(QStringLiteral("tipCategoryBadge"));
    // Lets the badge paint the background that sync() gives it through a style sheet.
    m_badge->setAttribute(Qt::WA_StyledBackground);
    auto *badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(12, 6, 12, 6);
    badgeRow->setSpacing(6);
    m_badgeIcon = new QLabel(m_badge);
    m_badgeIcon->setObjectName(QStringLiteral("tipCategoryIcon"));
    m_badgeIcon->setFixedSize(kBadgeIconSize, kBadgeIconSize);
    m_badgeText = new QLabel(m_badge);
    m_badgeText->setObjectName(QStringLiteral("tipCategory"));
    m_badgeText->setFont(scaledFont(font(), 0.85, QFont::Medium));
    m_badgeText->setForegroundRole(QPalette::PlaceholderText);
    badgeRow->addWidget(m_badgeIcon);
    badgeRow->addWidget(m_badgeText);
    content->addWidget(m_badge, 0, Qt::AlignLeft);

    auto *text = new QVBoxLayout;
    text->setSpacing(12);
    m_title = new QLabel(m_content);
    m_title->setObjectName(QStringLiteral("tipTitle"));
    m_title->setFont(scaledFont(font(), 1.1, QFont::Bold));
    // Tip texts are shown literally; a "<" or "&" in them is not read as markup. The description
    // is set the same way.
    m_title->setTextFormat(Qt::PlainText);
    m_description = new QLabel(m_content);
    m_description->setObjectName(QStringLiteral("tipDescription"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->addWidget(m_title);
    text->addWidget(m_description);
    content->addLayout(text);
    // Takes up the spare height, so badge, title and text stay together at the top however short
    // the tip is.
    content->addStretch(1);
    layout->addWidget(m_content, 1);
    layout->addWidget(horizontalDivider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 10, 12, 10);
    m_showOnStartup = new QCheckBox(QStringLiteral("Show tips on startup"), this);
    m_showOnStartup->setObjectName(QStringLiteral("showTipsOnStartup"));
    footer->addWidget(m_showOnStartup);
    footer->addStretch(1);
    m_previous = new QPushButton(QStringLiteral("Previous"), this);
    m_previous->setObjectName(QStringLiteral("previousTip"));
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_next->setObjectName(QStringLiteral("nextTip"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("closeTip"));
    // Return closes the sheet from wherever the focus is, the toggle and the steps included.
    for (QPushButton *button : {m_previous, m_next})
        button->setAutoDefault(false);
    m_close->setDefault(true);
    footer->addWidget(m_previous);
    footer->addWidget(m_next);
    footer->addWidget(m_close);
    layout->addLayout(footer);

    connect(m_previous, &QPushButton::clicked, this, [this] { TipSheetPresenter::showPrevious(m_manager); });
    connect(m_next, &QPushButton::clicked, this, [this] { TipSheetPresenter::showNext(m_manager); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // toggled also fires when code changes the box, which is why sync() blocks the signal.
    connect(m_showOnStartup, &QCheckBox::toggled, this,
            [this](bool on) { TipSheetPresenter::setShowOnStartup(m_manager, on); });
    TipSheetPresenter::follow(m_manager, this, [this] { sync(); });
    // Fills the labels, still empty here, before the sheet is shown.
    sync();
}

void TipOfTheDaySheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The badge's tint is drawn from the palette: follow a theme switch while open.
    if (event->type() == QEvent::PaletteChange)
        sync();
}

// Copies the whole state each time instead of tracking what changed, so it may run at any moment
// and as often as needed.
void TipOfTheDaySheet::sync()
{
    const TipSheetPresenter::State s = TipSheetPresenter::present(m_manager);
    const QColor accent = palette().color(QPalette::Highlight);
    // Without a tip the three parts are hidden but keep their old contents; m_content itself
    // stays, so the footer does not move.
    for (QWidget *part : {static_cast<QWidget *>(m_badge), static_cast<QWidget *>(m_title),
                          static_cast<QWidget *>(m_description)})
        part->setVisible(s.hasTip);
    if (s.hasTip) {
        QColor tint = accent;
        tint.setAlphaF(0.1);
        // The tint needs the ARGB form, since plain RGB would lose its alpha and paint a solid
        // badge. Half the height as radius rounds the ends fully: a height of 26 gives 13px. The
        // id selector keeps the background off the labels inside.
        m_badge->setStyleSheet(QStringLiteral("#tipCategoryBadge { background: %1; border-radius: %2px; }")
                                   .arg(tint.name(QColor::HexArgb))
                                   .arg(m_badge->sizeHint().height() / 2));
        m_badgeIcon->setPixmap(Icons::icon(s.categorySymbol, accent, kBadgeIconSize)
                                   .pixmap(QSize(kBadgeIconSize, kBadgeIconSize), devicePixelRatioF()));
        // Keeps the symbol's name on the label, since the pixmap cannot tell which symbol it was
        // drawn from.
        m_badgeIcon->setProperty("symbol", s.categorySymbol);
        m_badgeText->setText(s.categoryTitle);
        m_title->setText(s.title);
        m_description->setText(s.description);
    }
    // Without this, setChecked() would emit toggled and send the value just read back to the
    // manager. The block lasts until the function returns.
    const QSignalBlocker quiet(m_showOnStartup);
    m_showOnStartup->setChecked(s.showOnStartup);
    m_previous->setEnabled(s.previousEnabled);
    m_next->setEnabled(s.nextEnabled);
}

#include "moc_TipOfTheDaySheet.cpp"
