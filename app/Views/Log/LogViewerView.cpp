/*
 * Arranges filter controls, a list and a status line around one LogViewerModel, which holds the
 * filters, the auto-scroll choice and the rows. The controls pass their changes to the model, and
 * the model's signals bring the results back: the list redraws, a lambda scrolls to the end if
 * wanted, and updateStatus() rereads both status texts. The list's rows are drawn by a
 * LogEntryDelegate working on the same model.
 */
#include "LogViewerView.h"
#include "Views/Common/SearchField.h"

#include "Views/Common/ToolWindow.h"
#include "LogEntryDelegate.h"
#include "Services/Prompter.h"
#include "ViewModels/Log/LogViewerModel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QShowEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Makes a small, dimmed label for the status line. Plain text keeps its contents, such as a file
// name, from being read as markup.
QLabel *captionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// The model is created before the body runs, because the controls are filled from it. The prompter
// is kept by reference for exporting, so it must outlive the view.
LogViewerView::LogViewerView(Logger &logger, Prompter &prompter, OwnWrites *ownWrites, QWidget *parent)
    : QWidget(parent), m_model(new LogViewerModel(logger, ownWrites, this)), m_prompter(prompter)
{
    setMinimumSize(600, 400);

    m_level = new QComboBox(this);
    // The handler below relies on the order of these items: one entry for no filter, then the
    // levels as allLogLevels() lists them. The categories follow the same pattern.
    m_level->addItems(LogViewerModel::levelMenuItems());
    m_level->setFixedWidth(150);
    m_level->setToolTip(tr("Level"));
    m_level->setAccessibleName(QStringLiteral("Level"));

    m_category = new QComboBox(this);
    m_category->addItems(LogViewerModel::categoryMenuItems());
    m_category->setFixedWidth(150);
    m_category->setToolTip(tr("Category"));
    m_category->setAccessibleName(QStringLiteral("Category"));

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Search logs..."));
    setUpSearchField(m_search, QStringLiteral("Search logs"), QIcon::fromTheme(QStringLiteral("edit-find")));
    m_search->setMinimumWidth(160);

    m_autoScroll = new QCheckBox(QStringLiteral("Auto-scroll"), this);
    // Set before toggled is connected, so taking over the model's value does not write it back.
    m_autoScroll->setChecked(m_model->autoScroll());

    m_clear = new QPushButton(QIcon::fromTheme(QStringLiteral("user-trash")), QStringLiteral("Clear"), this);
    // Falls back to the "save as" icon when the icon theme has none for exporting.
    m_export = new QPushButton(QIcon::fromTheme(QStringLiteral("document-export"),
                                                QIcon::fromTheme(QStringLiteral("document-save-as"))),
                               QStringLiteral("Export"), this);

    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(8, 8, 8, 8);
    tools->addWidget(m_level);
    tools->addWidget(m_category);
    tools->addWidget(m_search, 1);
    tools->addStretch();
    tools->addWidget(m_autoScroll);
    tools->addWidget(m_clear);
    tools->addWidget(m_export);

    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("Log entries"));
    m_list->setModel(m_model);
    // The list is the delegate's parent because setItemDelegate() does not take ownership.
    m_delegate = new LogEntryDelegate(*m_model, m_list);
    m_list->setItemDelegate(m_delegate);
    // Expanded rows can be tall; scrolling by item would jump over a whole one at a time.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A bar that is always there keeps the row width constant, so messages do not wrap anew when
    // the list first overflows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Turns off highlighting only; clicks still reach the delegate, which needs them for the
    // chevron.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setBackgroundRole(QPalette::Base);

    m_count = captionLabel(this);
    m_logFile = captionLabel(this);
    auto *status = new QHBoxLayout;
    status->setContentsMargins(8, 4, 8, 4);
    status->addWidget(m_count);
    status->addStretch();
    status->addWidget(m_logFile);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(tools);
    layout->addWidget(divider(this));
    layout->addWidget(m_list, 1);
    layout->addWidget(divider(this));
    layout->addLayout(status);

    connect(m_level, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 0 is the entry without a filter and -1 means no current item; both clear the
        // filter. The others are shifted by one, so index 3 selects allLogLevels().at(2).
        m_model->setSelectedLevel(index <= 0 ? std::nullopt : std::optional(allLogLevels().at(index - 1)));
    });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Same shift as for the levels, here into allLogCategories().
        m_model->setSelectedCategory(index <= 0 ? std::nullopt
                                                : std::optional(allLogCategories().at(index - 1)));
    });
    connect(m_search, &QLineEdit::textChanged, m_model, &LogViewerModel::setSearchText);
    connect(m_autoScroll, &QCheckBox::toggled, m_model, &LogViewerModel::setAutoScroll);
    connect(m_clear, &QPushButton::clicked, m_model, &LogViewerModel::clear);
    connect(m_export, &QPushButton::clicked, this, [this] { m_model->exportLogs(m_prompter); });
    // The choice is read from the model at each change, so unticking the box takes effect from the
    // next one on.
    connect(m_model, &LogViewerModel::shownCountChanged, this, [this] {
        if (m_model->autoScroll() && m_model->rowCount() > 0)
            m_list->scrollToBottom();
    });
    // Resets, insertions and removals are the ways a model's row count changes, so all three
    // refresh the status line.
    connect(m_model, &QAbstractItemModel::modelReset, this, &LogViewerView::updateStatus);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &LogViewerView::updateStatus);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &LogViewerView::updateStatus);
    // The connections report only later changes, so the first texts are set by hand.
    updateStatus();
}

LogViewerView::~LogViewerView() = default;

void LogViewerView::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; those leave the reader's scroll position alone. The queued call runs once control
    // is back in the event loop, and is dropped if the list is destroyed first.
    QWidget::showEvent(event);
    // Once laid out, which the list does as it is shown: only then does the bottom exist.
    if (!event->spontaneous() && m_model->autoScroll())
        QMetaObject::invokeMethod(m_list, &QListView::scrollToBottom, Qt::QueuedConnection);
}

void LogViewerView::updateStatus()
{
    m_count->setText(m_model->countText());
    m_logFile->setText(m_model->logFileText());
}

// The view gets no parent, so it is a window of its own. The logger, the prompter and, if given,
// ownWrites must stay alive while it is open.
LogViewerView *LogViewerView::openWindow(Logger &logger, Prompter &prompter, OwnWrites *ownWrites)
{
    auto *view = new LogViewerView(logger, prompter, ownWrites);
    showToolWindow(view, QStringLiteral("ZeltoWorks Log Viewer"), {800, 600});
    return view;
}

#include "moc_LogViewerView.cpp"
