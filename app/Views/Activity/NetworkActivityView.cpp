/*
 * Shows the current network activity as a small pill with icons, text, progress and buttons, and
 * adds a details popup and a completion card. All state comes from the presenter: each changed()
 * runs refresh(), which sets every part anew and may run at any time. refresh() begins with
 * followStarters(), which hands the keyboard focus back when an operation ends, before widgets are
 * hidden. The card is a child of the window and not of the pill, so its position, palette and
 * deletion are looked after here by hand. placeToast() follows moves and resizes of both the pill
 * and the window.
 */
#include "NetworkActivityView.h"
#include "Views/Common/Announcer.h"
#include "Views/Common/FocusKeeping.h"
#include "Views/Common/ProgressAccessible.h"

#include "ActivityGlyphs.h"
#include "CompletionToast.h"
#include "Extensions/PlainToolTip.h"
#include "Views/Common/ElidedLabel.h"
#include "Views/Common/SecondaryText.h"
#include "NetworkActivityDetailsView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

using Tint = NetworkActivityPresenter::Tint;

// The platform-style indeterminate spinner, drawn at 70% inside a 16 x 16 frame.
class BusySpinner final : public QWidget {
public:
    explicit BusySpinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Eight steps of 80 ms make one turn in 640 ms.
            m_step = (m_step + 1) % 8;
            update();
        });
    }

protected:
    // The timer runs just while the spinner is shown, so a hidden one causes no wake-ups.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const qreal radius = 8 * 0.7;
        QColor color = palette().color(QPalette::WindowText);
        for (int i = 0; i < 8; ++i) {
            // Opacity climbs from 0.15 at the spoke numbered m_step to 1.0 at the one before it.
            // With m_step 2, spoke 2 gives 0 / 7 and spoke 1 gives (1 - 2 + 8) % 8 = 7, so 7 / 7.
            // Adding 8 keeps the remainder from going negative. As m_step grows, the bright end
            // moves clockwise.
            color.setAlphaF(0.15 + 0.85 * ((i - m_step + 8) % 8) / 7.0);
            QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.save();
            p.rotate(i * 45.0);
            p.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius));
            p.restore();
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace

NetworkActivityView::NetworkActivityView(NetworkActivityTracker &tracker, QWidget *parent)
    : QWidget(parent), m_presenter(new NetworkActivityPresenter(tracker, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(8);
    m_spinner = new BusySpinner(this);
    m_typeIcon = new QLabel(this);
    m_statusIcon = new QLabel(this);
    auto *text = new ElidedLabel(1, Qt::ElideMiddle, this);
    text->setMaximumWidth(320);
    text->setFont(captionFont(font()));
    m_text = text;
    m_bar = new QProgressBar(this);
    ProgressAccessible::install(m_bar);
    m_bar->setAccessibleName(QStringLiteral("Network activity"));
    m_bar->setTextVisible(false);
    m_bar->setFixedSize(60, 6);
    m_detailsButton = new QToolButton(this);
    m_detailsButton->setAutoRaise(true);
    m_detailsButton->setIconSize(QSize(12, 12));
    m_detailsButton->setToolTip(QStringLiteral("Active Network Operations"));
    m_detailsButton->setAccessibleName(QStringLiteral("Active Network Operations"));
    // Stops what runs (a push, an update) where it can be stopped: by mouse or keyboard.
    m_cancelButton = new QToolButton(this);
    m_cancelButton->setText(QStringLiteral("Cancel"));
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setFocusPolicy(Qt::StrongFocus);
    m_cancelButton->setFont(captionFont(font()));
    for (QWidget *w : {static_cast<QWidget *>(m_typeIcon), static_cast<QWidget *>(m_statusIcon)})
        w->setFixedSize(12, 12);
    row->addWidget(m_spinner);
    row->addWidget(m_typeIcon);
    row->addWidget(m_statusIcon);
    row->addWidget(m_text, 1);
    row->addWidget(m_bar);
    row->addWidget(m_cancelButton);
    row->addWidget(m_detailsButton);

    connect(m_cancelButton, &QToolButton::clicked, m_presenter, &NetworkActivityPresenter::cancel);
    connect(m_detailsButton, &QToolButton::clicked, this,
            [this] { setDetailsShown(!(m_details && m_details->isVisible())); });
    connect(m_presenter, &NetworkActivityPresenter::changed, this, &NetworkActivityView::refresh);
    // Has to come last: refresh() touches each of the widgets made above.
    refresh();
}

NetworkActivityView::~NetworkActivityView()
{
    // The toast lives in the window, not in the indicator.
    delete m_toast;
}

// The named tints are the same in every theme; secondary leaves the switch and follows the
// palette.
QColor NetworkActivityView::tintColor(Tint tint, const QPalette &palette)
{
    switch (tint) {
    case Tint::blue: return QColor(0x0A, 0x84, 0xFF);
    case Tint::green: return QColor(0x34, 0xC7, 0x59);
    case Tint::orange: return QColor(0xFF, 0x95, 0x00);
    case Tint::red: return QColor(0xFF, 0x3B, 0x30);
    case Tint::secondary: break;
    }
    return palette.color(QPalette::PlaceholderText);
}

// The cast relies on the constructor, which puts an ElidedLabel into m_text. This is the whole
// text, even when the pill shows it shortened.
QString NetworkActivityView::displayedText() const { return static_cast<ElidedLabel *>(m_text)->fullText(); }

void NetworkActivityView::setDetailsShown(bool shown)
{
    if (!shown) {
        if (m_details)
            m_details->hide();
        return;
    }
    // The popup is placed by the button, so without a visible button there is nothing to open it
    // from.
    if (!m_detailsButton->isVisible())
        return;
    if (!m_details) {
        m_details = new NetworkActivityDetailsView(*m_presenter, this);
    }
    m_details->adjustSize();
    // Opens upwards from the status bar, its right edge at the button's.
    const QPoint anchor = m_detailsButton->mapToGlobal(QPoint(m_detailsButton->width(), 0));
    // Right edges line up, with a gap of 4 px above the button: an anchor at x 1500 and a width of
    // 300 give a left edge of 1200.
    QPoint topLeft(anchor.x() - m_details->width(), anchor.y() - m_details->height() - 4);
    if (const QScreen *screen = m_detailsButton->screen()) {
        const QRect area = screen->availableGeometry();
        // qBound() needs its lower limit not to exceed the upper one. The qMax() sees to that when
        // the popup is wider than the screen, and the left edge then wins.
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - m_details->width())));
        topLeft.setY(qMax(area.top(), topLeft.y()));
    }
    m_details->move(topLeft);
    m_details->show();
}

// Remembers for each running operation which widget had the focus when it was first seen, and
// returns the focus there once it ends. Three steps in fixed order: leave a Cancel button that is
// losing its operation, drop the ended operations, record the new ones.
void NetworkActivityView::followStarters()
{
    const QList<QUuid> running = m_presenter->runningOperations();
    // Cancel goes as soon as what it stops is stopping: the keyboard on it goes back to where
    // the user started that operation, not on to whatever follows the indicator in the window.
    const std::optional<QUuid> cancellable = m_presenter->cancellableOperation();
    // m_cancelFor still holds the operation from the last call here. Its starter is looked up
    // before the loop below, which may erase the entry.
    if (m_cancelFor && cancellable != m_cancelFor && m_cancelButton->hasFocus())
        returnFocusToStarter(m_starters.value(*m_cancelFor), this);
    m_cancelFor = cancellable;
    for (auto it = m_starters.begin(); it != m_starters.end();) {
        if (running.contains(it.key())) {
            ++it;
            continue;
        }
        // Copied out first, because erase() ends the life of the entry the iterator points to.
        const QPointer<QWidget> starter = it.value();
        it = m_starters.erase(it);
        returnFocusToStarter(starter, this);
    }
    // Read after the focus was handed back, so a new operation records where the focus is now.
    QWidget *focused = window()->focusWidget();
    for (const QUuid &id : running)
        if (!m_starters.contains(id))
            m_starters.insert(id, focused && !isAncestorOf(focused) ? focused : nullptr);
}

void NetworkActivityView::refresh()
{
    // Must run before anything is hidden: hiding a focused button makes Qt move the focus on, and
    // hasFocus() would no longer tell that it was there.
    followStarters();
    const NetworkActivityPresenter &p = *m_presenter;
    const QPalette pal = palette();
    setVisible(p.isVisible());

    m_spinner->setVisible(p.showsSpinner());
    const auto typeIcon = p.typeIconSymbol();
    m_typeIcon->setVisible(typeIcon.has_value());
    if (typeIcon)
        m_typeIcon->setPixmap(ActivityGlyphs::icon(*typeIcon, tintColor(Tint::secondary, pal), 12).pixmap(12, 12));
    const auto statusIcon = p.statusIcon();
    m_statusIcon->setVisible(statusIcon.has_value());
    if (statusIcon)
        m_statusIcon->setPixmap(
            ActivityGlyphs::icon(statusIcon->symbol, tintColor(statusIcon->tint, pal), 12).pixmap(12, 12));
    static_cast<ElidedLabel *>(m_text)->setFullText(p.pillText());
    // The pill has room for one line: the whole text is there on hover and for a screen reader.
    setToolTip(plainToolTip(p.pillText()));
    setAccessibleName(p.pillText());
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, tintColor(Tint::secondary, pal));
    m_text->setPalette(textPalette);

    m_bar->setVisible(p.showsProgressBar());
    if (const auto progress = p.progress()) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(*progress * 1000));
    } else {
        // An empty range of 0 to 0 is how QProgressBar shows a busy state without a known value.
        m_bar->setRange(0, 0);
    }
    const QString cancelText = p.cancelText();
    m_cancelButton->setVisible(p.cancellableOperation().has_value());
    m_cancelButton->setAccessibleName(cancelText);
    m_cancelButton->setToolTip(plainToolTip(cancelText));
    m_detailsButton->setVisible(p.showsDetailsButton());
    m_detailsButton->setIcon(ActivityGlyphs::icon(QStringLiteral("info.circle"), pal.color(QPalette::WindowText), 12));
    if (!p.showsDetailsButton())
        setDetailsShown(false);

    if (p.isToastShown()) {
        QWidget *host = window();
        // When the pill is itself the top-level window there is no host to float over, so no card
        // is made; the message is announced all the same.
        if (!m_toast && host != this) {
            m_toast = new CompletionToast(host);
            connect(m_toast, &CompletionToast::closeRequested, m_presenter, &NetworkActivityPresenter::closeToast);
        }
        if (m_toast) {
            const auto icon = p.toastIcon();
            // The order matters: the content sets the card's height, placeToast() uses that
            // height, and raise() lifts the card above the window's other children.
            m_toast->setContent(ActivityGlyphs::icon(icon.symbol, tintColor(icon.tint, pal), 16), p.toastMessage());
            placeToast();
            m_toast->show();
            m_toast->raise();
        }
        // "Commit successful", "Push failed": the outcome is said once when its card comes.
        if (p.toastMessage() != m_announced) {
            m_announced = p.toastMessage();
            Announcer::announce(this, m_announced);
        }
    } else {
        if (m_toast)
            m_toast->hide();
        // Forgotten once the card goes, so the same message is announced again the next time it
        // comes up. Until then repeated refreshes stay silent.
        m_announced.clear();
    }
    // The pill can be moved to another window after construction, so the filter is checked on each
    // refresh and moved along.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    update();
}

// The card's bottom edge ends 40 px above the pill's bottom edge. With the pill's top at 700, its
// height 20 and a card of 60, the card's top is 700 - 40 - 60 + 20 = 620 and its bottom 680. The
// limits then keep it 4 px from the left, right and top edges; in a window too narrow for that the
// left margin wins. Does nothing until a card exists.
void NetworkActivityView::placeToast()
{
    if (!m_toast || !m_toast->parentWidget())
        return;
    QWidget *host = m_toast->parentWidget();
    // Floats 40 px above the indicator's top, kept inside the window.
    QPoint topLeft = mapTo(host, QPoint(0, -40 - m_toast->height() + height()));
    topLeft.setX(qBound(4, topLeft.x(), qMax(4, host->width() - m_toast->width() - 4)));
    topLeft.setY(qMax(4, topLeft.y()));
    m_toast->move(topLeft);
}

void NetworkActivityView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor background = palette().color(QPalette::Base);
    // With a tint the pill is painted at 30 % opacity, so the surface behind it shows through;
    // without one it is the plain base colour.
    if (const auto tint = m_presenter->pillBackgroundTint()) {
        background = tintColor(*tint, palette());
        background.setAlphaF(0.3);
    }
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

void NetworkActivityView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        if (m_toast)
            m_toast->setPalette(palette());
        refresh();
    }
}

void NetworkActivityView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeToast();
}

void NetworkActivityView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeToast();
}

bool NetworkActivityView::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the window can shift the pill's ancestors while its own position in its parent
    // stays the same, so moveEvent() would miss it. The zero timer waits until pending layout work
    // had a chance to run, so that the position is read after it. The event itself goes on to the
    // window.
    if (watched == m_watchedWindow && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QTimer::singleShot(0, this, &NetworkActivityView::placeToast);
    return QWidget::eventFilter(watched, event);
}

#include "moc_NetworkActivityView.cpp"
