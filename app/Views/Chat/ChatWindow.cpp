#include "ChatWindow.h"
#include "Views/Common/Announcer.h"

#include "ChatHelpDialog.h"
#include "ChatOutputRow.h"
#include "ChatSettingsDialog.h"
#include "Services/Icons.h"
#include "Services/Prompter.h"
#include "Views/Common/Dividers.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A strip in the controls' background colour, as the header and the input row are drawn.
QWidget *bar(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setAutoFillBackground(true);
    widget->setBackgroundRole(QPalette::AlternateBase);
    return widget;
}

} // namespace

ChatWindow::ChatWindow(ChatWindowModel *model, Prompter &prompter, QWidget *parent)
    : QWidget(parent)
    , m_prompter(prompter)
    , m_model(model)
{
    m_model->setParent(this);
    setMinimumSize(600, 400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QWidget *header = bar(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    auto *icon = new QLabel(header);
    icon->setPixmap(Icons::icon(QStringLiteral("terminal")).pixmap(18, 18));
    auto *title = new QLabel(QStringLiteral("Zelto CLI"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_startStop = new QPushButton(header);
    m_startStop->setObjectName(QStringLiteral("startStopButton"));
    m_startStop->setDefault(true);
    m_help = new QToolButton(header);
    m_help->setIcon(Icons::icon(QStringLiteral("questionmark.circle")));
    m_help->setAutoRaise(true);
    m_help->setToolTip(QStringLiteral("Show Zelto CLI help"));
    m_help->setAccessibleName(QStringLiteral("Zelto CLI Help"));
    m_settings = new QToolButton(header);
    m_settings->setIcon(Icons::icon(QStringLiteral("gear")));
    m_settings->setAutoRaise(true);
    m_settings->setToolTip(QStringLiteral("Settings"));
    m_settings->setAccessibleName(QStringLiteral("Zelto CLI Settings"));
    headerRow->addWidget(icon);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(m_startStop);
    headerRow->addWidget(m_help);
    headerRow->addWidget(m_settings);
    layout->addWidget(header);

    m_keyProblem = new QLabel(this);
    m_keyProblem->setObjectName(QStringLiteral("keyProblem"));
    m_keyProblem->setTextFormat(Qt::PlainText);
    m_keyProblem->setWordWrap(true);
    m_keyProblem->setContentsMargins(12, 6, 12, 6);
    m_keyProblem->hide();
    layout->addWidget(m_keyProblem);
    layout->addWidget(horizontalDivider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard's way to scroll back through the replies, so a stop a reader names.
    m_scroll->setAccessibleName(QStringLiteral("Conversation"));
    auto *rows = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 10, 0, 10);
    m_rowsLayout->setSpacing(8);
    m_stream = new ChatOutputRow(ChatWindowModel::streamStyle(), rows);
    m_stream->setObjectName(QStringLiteral("streamRow"));
    m_stream->hide();
    m_rowsLayout->addWidget(m_stream);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(horizontalDivider(this));

    QWidget *inputBar = bar(this);
    auto *inputRow = new QHBoxLayout(inputBar);
    inputRow->setContentsMargins(12, 8, 12, 8);
    inputRow->setSpacing(12);
    m_input = new QLineEdit(inputBar);
    m_input->setPlaceholderText(QStringLiteral("Type a message..."));
    m_input->setAccessibleName(QStringLiteral("Message"));
    m_input->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_send = new QPushButton(QStringLiteral("Send"), inputBar);
    inputRow->addWidget(m_input, 1);
    inputRow->addWidget(m_send);
    layout->addWidget(inputBar);

    connect(m_startStop, &QPushButton::clicked, m_model, &ChatWindowModel::startOrStop);
    connect(m_help, &QToolButton::clicked, this, &ChatWindow::openHelp);
    connect(m_settings, &QToolButton::clicked, this, &ChatWindow::openSettings);
    connect(m_input, &QLineEdit::returnPressed, this, &ChatWindow::sendInput);
    connect(m_input, &QLineEdit::textChanged, this, &ChatWindow::refresh);
    connect(m_send, &QPushButton::clicked, this, &ChatWindow::sendInput);
    connect(m_model, &ChatWindowModel::changed, this, &ChatWindow::refresh);
    connect(m_model, &ChatWindowModel::keyChanged, this, &ChatWindow::refresh);
    connect(m_model, &ChatWindowModel::errorChanged, this, &ChatWindow::showError);
    // Where the key goes is this window's own settings sheet: open it, beside the note saying so.
    connect(m_model, &ChatWindowModel::keyNeeded, this, [this] {
        if (!findChild<ChatSettingsDialog *>())
            openSettings();
    });
    connect(m_model, &ChatWindowModel::rowsReset, this, &ChatWindow::resetRows);
    connect(m_model, &ChatWindowModel::rowAdded, this, &ChatWindow::addRow);
    connect(m_model, &ChatWindowModel::streamTextChanged, this, &ChatWindow::showStream);
    refresh();
}

void ChatWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->loadKey();
}

void ChatWindow::refresh()
{
    m_startStop->setText(m_model->startStopTitle());
    m_input->setEnabled(m_model->inputEnabled());
    m_send->setEnabled(m_model->canSend(m_input->text()));
    const bool running = m_model->isRunning();
    if (running && !m_wasActive)
        m_input->setFocus();
    m_wasActive = running;

    const std::optional<QString> problem =
        m_model->needsKey() ? std::optional<QString>(ChatWindowModel::missingKeyMessage()) : m_model->keyProblem();
    m_keyProblem->setText(problem.value_or(QString()));
    m_keyProblem->setVisible(problem.has_value());
    QPalette pal = m_keyProblem->palette();
    pal.setColor(QPalette::WindowText, ChatOutputRow::toneColor(ChatWindowModel::Tone::orange, palette()));
    m_keyProblem->setPalette(pal);
}

void ChatWindow::sendInput()
{
    if (m_model->send(m_input->text()))
        m_input->clear();
}

void ChatWindow::resetRows()
{
    qDeleteAll(m_rows);
    m_rows.clear();
}

void ChatWindow::addRow(int index)
{
    const ChatWindowModel::ShownRow row = m_model->shownRow(index);
    auto *view = new ChatOutputRow(row.style, m_stream->parentWidget());
    view->setText(row.text);
    view->setTime(row.time);
    // Rows go above the streaming row, which stays last.
    m_rowsLayout->insertWidget(m_rowsLayout->indexOf(m_stream), view);
    m_rows.append(view);
    scrollToEnd();
    // A reply (or the tool's error) arrives while the focus stays in the input line: say it.
    if (row.style.announced)
        Announcer::announce(this, row.style.speaker.isEmpty() ? row.text : row.style.speaker + QStringLiteral(": ") + row.text);
}

void ChatWindow::showStream()
{
    const QString &text = m_model->streamText();
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum() - 4;
    m_stream->setText(text);
    m_stream->setVisible(!text.isEmpty());
    // A long reply stays in sight as it grows, unless the reader has scrolled up to read.
    if (following && !text.isEmpty())
        scrollToEnd();
}

void ChatWindow::scrollToEnd()
{
    // After the layout has made room for what was just added.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

void ChatWindow::showError()
{
    if (!m_model->errorMessage())
        return;
    // Shown after the signal that set it has returned: the alert runs an event loop of its own.
    QPointer<ChatWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_model->errorMessage())
            return;
        self->m_prompter.alert(QStringLiteral("Error"), *self->m_model->errorMessage(), {QStringLiteral("OK")},
                               Prompter::Style::Warning);
        if (self)
            self->m_model->dismissError();
    });
}

void ChatWindow::openSettings()
{
    auto *dialog = new ChatSettingsDialog(*m_model, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ChatWindow::openHelp()
{
    auto *dialog = new ChatHelpDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

#include "moc_ChatWindow.cpp"
