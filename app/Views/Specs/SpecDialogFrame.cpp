/*
 * Builds the shell that a spec sheet fills in: title bar, scrolling body, footer and busy cover.
 * Its buttons and shortcuts know no model; they end up in the functions of m_actions, which the
 * sheet hands over with connectActions() once its model exists. The ways to cancel meet in
 * reject(), which asks the sheet and does not close the dialog, so the sheet's own code has to end
 * it.
 */
#include "SpecDialogFrame.h"

#include "Views/Common/FormScrollArea.h"
#include <Extensions/PlainToolTip.h>

#include "BusyOverlay.h"

#include <Services/Icons.h>
#include <ViewModels/Specs/SpecDialogDictation.h>
#include <Views/Common/Dividers.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

SpecDialogFrame::SpecDialogFrame(const QString &objectName, const QString &title, QSize size, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    // With a fixed size, longer content has to scroll in the body instead of stretching the
    // dialog.
    setFixedSize(size);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 12, 12);
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    QFont titleFont = heading->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    heading->setFont(titleFont);
    header->addWidget(heading);
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    close->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill"), palette().color(QPalette::PlaceholderText), 22));
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // A click closes at once; the keyboard has Cancel and Escape, which keep typed words from
    // a stray Space. As a Tab stop the dot would come first in line, before the fields.
    close->setFocusPolicy(Qt::NoFocus);
    // m_actions is read at the click, not here: it is still empty while this constructor runs, and
    // an action left empty does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(horizontalDivider(this));

    auto *scroll = new QScrollArea(this);
    prepareFormScrollArea(scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget(scroll);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(20);
    scroll->setWidget(m_body);
    layout->addWidget(scroll, 1);
    layout->addWidget(horizontalDivider(this));

    m_footer = new QHBoxLayout;
    m_footer->setContentsMargins(16, 12, 16, 12);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a line edit
    // could then press Cancel.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &SpecDialogFrame::reject);
    m_footer->addWidget(m_cancel);
    m_footer->addStretch(1);
    layout->addLayout(m_footer);

    auto *confirmKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(confirmKey, &QShortcut::activated, this, [this] {
        if (m_actions.confirm)
            m_actions.confirm();
    });
    auto *cancelKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(cancelKey, &QShortcut::activated, this, &SpecDialogFrame::reject);

    // Made before the sheet adds its footer buttons, so it starts out stacked below them;
    // setActive() raises it. Its Cancel takes the same path as the footer's.
    m_overlay = new BusyOverlay(this);
    connect(m_overlay, &BusyOverlay::cancelRequested, this, &SpecDialogFrame::reject);
}

void SpecDialogFrame::connectActions(Actions actions)
{
    m_actions = std::move(actions);
}

// The button gets the body as parent but no place in a layout: the caller adds it. The field is
// the context of the focus connection, which therefore ends when the field is destroyed.
QPushButton *SpecDialogFrame::dictationButton(SpecDialogDictation &dictation, QPlainTextEdit *field)
{
    auto *button = new QPushButton(m_body);
    button->setObjectName(QStringLiteral("dictationButton"));
    connect(button, &QPushButton::clicked, &dictation, &SpecDialogDictation::toggle);
    connect(&dictation, &SpecDialogDictation::focusFieldRequested, field, [field] { field->setFocus(); });
    return button;
}

void SpecDialogFrame::showDictation(const SpecDialogDictation &dictation, QPushButton *button, QPlainTextEdit *field)
{
    const bool dictating = dictation.isDictating();
    // Red wins while dictating; otherwise the icon has the text colour when dictation is enabled
    // and the paler placeholder colour when it is not.
    const QColor micColour = dictating ? QColor(Qt::red)
        : dictation.isDictationEnabled()        ? palette().color(QPalette::WindowText)
                                       : palette().color(QPalette::PlaceholderText);
    button->setIcon(Icons::icon(dictating ? QStringLiteral("mic.circle.fill") : QStringLiteral("mic.fill"), micColour));
    button->setText(dictating ? QStringLiteral("Stop") : QStringLiteral("Dictate"));
    button->setEnabled(dictation.isDictationEnabled());
    button->setToolTip(plainToolTip(dictation.helpText()));
    // Both states set a whole border, so stopping swaps the red 2-pixel frame for the thin grey
    // one.
    field->setStyleSheet(dictating ? QStringLiteral("QPlainTextEdit { border: 2px solid rgba(255,0,0,128); border-radius: 6px; }")
                                   : QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128,128,128,51); border-radius: 6px; }"));
}

void SpecDialogFrame::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again. The flag is set before the call, so
    // a show event caused by the action itself cannot run it twice.
    if (!m_appeared) {
        m_appeared = true;
        if (m_actions.appeared)
            m_actions.appeared();
    }
}

// QDialog sends Escape and the window's close button here. QDialog::reject() is deliberately not
// called: the cancel action decides whether the sheet ends, and a window close is refused as long
// as the dialog is still visible afterwards.
void SpecDialogFrame::reject()
{
    if (m_actions.cancel)
        m_actions.cancel();
}

#include "moc_SpecDialogFrame.cpp"
