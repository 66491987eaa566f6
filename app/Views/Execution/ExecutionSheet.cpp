#include "ExecutionSheet.h"
#include "Views/Common/Announcer.h"
#include "Views/Common/ProgressAccessible.h"

#include "Services/Icons.h"
#include "ViewModels/Execution/ExecutionSheetModel.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TypeLook {
    const char *symbol;
    QColor colour;
};

TypeLook lookOf(ExecutionLogEntry::LogType type, const QPalette &palette)
{
    using T = ExecutionLogEntry::LogType;
    switch (type) {
    case T::info: return {"info.circle", palette.color(QPalette::WindowText)};
    case T::success: return {"checkmark.circle", QColor(0x34, 0xc7, 0x59)};
    case T::warning: return {"exclamationmark.triangle", QColor(0xff, 0x95, 0x00)};
    case T::error: return {"xmark.circle", QColor(0xff, 0x3b, 0x30)};
    case T::apiCall: return {"arrow.up.circle", QColor(0x00, 0x7a, 0xff)};
    case T::apiResponse: return {"arrow.down.circle", QColor(0xaf, 0x52, 0xde)};
    case T::fileOperation: return {"doc.badge.gearshape", QColor(0x58, 0x56, 0xd6)};
    }
    return {"info.circle", palette.color(QPalette::WindowText)};
}

QWidget *statBlock(const QString &caption, QLabel *value, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *label = new QLabel(caption, block);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = value->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    value->setFont(font);
    layout->addWidget(label);
    layout->addWidget(value);
    return block;
}

QFrame *line(QFrame::Shape shape, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(shape);
    if (shape == QFrame::VLine)
        frame->setFixedHeight(30);
    return frame;
}

} // namespace

ExecutionSheet::ExecutionSheet(ExecutionSheetModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_title(new QLabel(QStringLiteral("Execute with Anthropic"), this))
    , m_ending(new QLabel(this))
    , m_close(new QToolButton(this))
    , m_rounds(new QLabel(this))
    , m_tokens(new QLabel(this))
    , m_cost(new QLabel(this))
    , m_files(new QLabel(this))
    , m_fileList(new QListWidget(this))
    , m_log(new QListWidget(this))
    , m_progressRow(new QWidget(this))
    , m_progress(new QLabel(m_progressRow))
    , m_error(new QLabel(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_start(new QPushButton(QStringLiteral("Start Execution"), this))
    , m_discard(new QPushButton(QStringLiteral("Discard Changes"), this))
    , m_keep(new QPushButton(QStringLiteral("Keep Changes"), this))
{
    setWindowTitle(QStringLiteral("Execute with Anthropic"));
    // The spec's name, the files a reply names and the server's messages are outside text.
    for (QLabel *label : {m_rounds, m_tokens, m_cost, m_files, m_progress, m_error, m_ending})
        label->setTextFormat(Qt::PlainText);
    resize(700, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto *brain = new QLabel(this);
    brain->setPixmap(Icons::icon(QStringLiteral("brain.head.profile")).pixmap(22, 22));
    header->addWidget(brain);
    QLabel *title = m_title;
    title->setObjectName(QStringLiteral("executionTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    m_close->setIcon(Icons::icon(QStringLiteral("xmark.circle.fill")));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    // A click closes, and so do Escape and Cancel: as a Tab stop the dot was where the sheet
    // opened, a red dot with no ring, and the first Space closed the sheet.
    m_close->setFocusPolicy(Qt::NoFocus);
    header->addWidget(m_close);
    layout->addLayout(header);
    layout->addWidget(line(QFrame::HLine, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(12);
    auto *fileRow = new QHBoxLayout;
    auto *doc = new QLabel(this);
    doc->setPixmap(Icons::icon(QStringLiteral("doc.text")).pixmap(16, 16));
    fileRow->addWidget(doc);
    auto *name = new QLabel(m_model.specName(), this);
    name->setTextFormat(Qt::PlainText);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    name->setFont(mono);
    fileRow->addWidget(name);
    fileRow->addStretch();
    body->addLayout(fileRow);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(20);
    stats->addWidget(statBlock(QStringLiteral("Round Trips"), m_rounds, this));
    stats->addWidget(line(QFrame::VLine, this));
    stats->addWidget(statBlock(QStringLiteral("Token Usage"), m_tokens, this));
    stats->addWidget(line(QFrame::VLine, this));
    stats->addWidget(statBlock(QStringLiteral("Estimated Cost"), m_cost, this));
    stats->addStretch();
    body->addLayout(stats);
    body->addWidget(line(QFrame::HLine, this));

    auto *logTitle = new QLabel(QStringLiteral("Execution Log"), this);
    QFont headline = logTitle->font();
    headline.setWeight(QFont::DemiBold);
    logTitle->setFont(headline);
    body->addWidget(logTitle);
    m_log->setSelectionMode(QAbstractItemView::NoSelection);
    m_log->setFocusPolicy(Qt::NoFocus);
    m_log->setWordWrap(true);
    m_log->setFrameShape(QFrame::NoFrame);
    body->addWidget(m_log, 1);
    auto *progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(m_progressRow);
    ProgressAccessible::install(spinner);
    spinner->setAccessibleName(QStringLiteral("Running"));
    spinner->setRange(0, 0);
    spinner->setFixedSize(80, 8);
    spinner->setTextVisible(false);
    progressLayout->addWidget(spinner);
    m_progress->setTextFormat(Qt::PlainText);
    m_progress->setForegroundRole(QPalette::PlaceholderText);
    progressLayout->addWidget(m_progress, 1);
    body->addWidget(m_progressRow);
    m_ending->setObjectName(QStringLiteral("executionEnding"));
    m_ending->setWordWrap(true);
    m_ending->hide();
    body->addWidget(m_ending);
    m_files->setTextFormat(Qt::PlainText);
    m_files->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(m_files);
    // One row a file, added as each is written: a run of hundreds of files never lays out the
    // whole list again for every write.
    m_fileList->setAccessibleName(QStringLiteral("Files written"));
    m_fileList->setUniformItemSizes(true);
    m_fileList->setMaximumHeight(120);
    m_fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    body->addWidget(m_fileList);
    layout->addLayout(body, 1);
    layout->addWidget(line(QFrame::HLine, this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    footer->addWidget(m_cancel);
    footer->addWidget(m_discard);
    footer->addStretch();
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    m_error->setWordWrap(true);
    footer->addWidget(m_error, 1);
    footer->addWidget(m_start);
    footer->addWidget(m_keep);
    m_discard->setToolTip(QStringLiteral("Put back every file the run wrote"));
    m_keep->setToolTip(QStringLiteral("Keep the written files in the working tree, uncommitted, and close"));
    // Return presses the default button only: a button holding the focus never takes it over,
    // so a Return meant for Start or Keep never lands on Cancel or Discard.
    for (QPushButton *button : {m_cancel, m_start, m_discard, m_keep})
        button->setAutoDefault(false);
    layout->addLayout(footer);

    connect(m_close, &QToolButton::clicked, this, &ExecutionSheet::reject);
    connect(m_start, &QPushButton::clicked, &m_model, &ExecutionSheetModel::start);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model.isRunning())
            m_model.cancel();
        else
            reject();
    });
    connect(m_discard, &QPushButton::clicked, &m_model, &ExecutionSheetModel::discard);
    connect(m_keep, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_model, &ExecutionSheetModel::changed, this, &ExecutionSheet::sync);
    connect(&m_model, &ExecutionSheetModel::closeRequested, this, &QDialog::accept);
    connect(&m_model, &ExecutionSheetModel::logAppended, this, &ExecutionSheet::appendLog);
    for (const ExecutionLogEntry &entry : m_model.executionLog())
        appendLog(entry);
    sync();
    // Opens on what Return does; Cancel and Discard come first in line but are never the start.
    (!m_start->isHidden() && m_start->isEnabled() ? m_start : m_keep)->setFocus(Qt::OtherFocusReason);
}

void ExecutionSheet::appendLog(const ExecutionLogEntry &entry)
{
    // A new run starts with an empty log: follow the engine rather than keep the old rows.
    if (m_model.executionLog().size() == 1)
        m_log->clear();
    const TypeLook look = lookOf(entry.type, palette());
    QString first = entry.timestamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    if (entry.details)
        first += QStringLiteral(" \u2022 ") + *entry.details;
    auto *item = new QListWidgetItem(Icons::icon(QString::fromLatin1(look.symbol)), first + QLatin1Char('\n') + entry.message);
    item->setForeground(look.colour);
    m_log->addItem(item);
    m_log->scrollToBottom();
}

void ExecutionSheet::sync()
{
    const bool running = m_model.isRunning();
    const bool done = m_model.isDone();
    m_rounds->setText(m_model.roundTripsText());
    m_rounds->setStyleSheet(m_model.roundLimitReached() ? QStringLiteral("color: #ff3b30;") : QString());
    m_tokens->setText(m_model.tokenText());
    m_cost->setText(m_model.costText());
    m_progress->setText(m_model.progressText());
    m_progressRow->setVisible(running || m_model.isReverting());
    m_error->setText(m_model.errorText());
    m_error->setVisible(!m_model.errorText().isEmpty());
    const QStringList files = m_model.modifiedFiles();
    m_files->setVisible(!files.isEmpty());
    m_fileList->setVisible(!files.isEmpty());
    m_files->setText(QStringLiteral("Written files (%1):").arg(files.size()));
    // The engine only appends while a run goes on; a new run or a revert starts the list anew.
    if (files.size() < m_fileList->count())
        m_fileList->clear();
    for (qsizetype i = m_fileList->count(); i < files.size(); ++i)
        m_fileList->addItem(m_model.writtenFileName(files.at(i)));

    m_close->setEnabled(m_model.canClose());
    m_cancel->setVisible(!done);
    m_cancel->setText(m_model.cancelTitle());
    m_cancel->setEnabled(running ? m_model.canCancel() : m_model.canClose());
    m_start->setVisible(!done);
    m_start->setText(m_model.startTitle());
    m_start->setEnabled(m_model.canStart());
    m_start->setDefault(!done);
    // After a failed or cancelled run its files can still be put back.
    m_discard->setVisible(done || m_model.canDiscard());
    m_discard->setEnabled(m_model.canDiscard());
    m_keep->setVisible(done);
    m_keep->setText(m_model.keepTitle());
    m_keep->setEnabled(m_model.canKeep());
    m_keep->setDefault(done);
    m_title->setText(m_model.titleText());
    setWindowTitle(m_model.titleText());
    const QString ending = m_model.endingText();
    m_ending->setText(ending);
    m_ending->setVisible(!ending.isEmpty());
    if (ending != m_announcedEnding) {
        m_announcedEnding = ending;
        // The button that had the focus (Start, or Cancel) is hidden when the run ends: the
        // focus goes to keeping what it wrote, never on to Discard.
        if (done && !ending.isEmpty())
            m_keep->setFocus(Qt::OtherFocusReason);
        // A run cancelled or failed leaves the keyboard where Qt put it while Start and Cancel
        // were out of use, or nowhere: it goes to the control that ended the run, Cancel after a
        // cancel and Start, which began it, after a failure. Where the user went meanwhile (the
        // files written) it stays.
        const QWidget *focused = focusWidget();
        if (!done && !ending.isEmpty()
            && (!focused || focused == m_cancel || focused == m_start || !focused->isVisible() || !focused->isEnabled()))
            (m_model.wasCancelled() ? m_cancel : m_start)->setFocus(Qt::OtherFocusReason);
        // How the run ended is said once, with its error, rather than the error alone after it.
        if (!ending.isEmpty()) {
            const QString error = m_model.errorText();
            Announcer::announce(this, error.isEmpty() || error == m_announcedError || ending.contains(error)
                                          ? ending
                                          : ending + QStringLiteral(": ") + error);
            m_announcedError = m_model.errorText();
        }
    }
    if (m_model.errorText() != m_announcedError) {
        m_announcedError = m_model.errorText();
        Announcer::announce(this, m_announcedError);
    }
}

void ExecutionSheet::reject()
{
    // Escape and the window's close button must not leave a run writing files unseen.
    if (!m_model.canClose())
        return;
    QDialog::reject();
}

#include "moc_ExecutionSheet.cpp"
