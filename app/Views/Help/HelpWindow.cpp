#include "HelpWindow.h"
#include "Views/Common/SearchField.h"

#include "AppLogo.h"

#include "Services/Icons.h"
#include "ViewModels/Help/HelpSections.h"
#include "ViewModels/Help/ShortcutTable.h"
#include "Views/Common/AccessibleFocus.h"
#include "Views/Common/Dividers.h"
#include "Views/Common/ListRowsAccessible.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QTextBrowser>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSidebarWidth = 200;
constexpr int kPageMargin = 30;

QString idOf(const QListWidgetItem *item) { return item->data(Qt::UserRole).toString(); }

/// Spacing Qt's Markdown reader leaves out: room above each sub-heading, and tables as plain
/// rows rather than double-ruled grids.
void polishPage(QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level >= 2) {
            QTextCursor cursor(block);
            QTextBlockFormat format = block.blockFormat();
            format.setTopMargin(level == 2 ? 16 : 10);
            cursor.setBlockFormat(format);
        }
    }
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
            format.setBorder(0);
            format.setCellSpacing(0);
            format.setCellPadding(4);
            table->setFormat(format);
        }
    }
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("ZeltoWorks Help"));
    setFixedSize(800, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *split = new QHBoxLayout;
    split->setSpacing(0);

    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("helpSidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    auto *side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    header->addWidget(appLogoLabel(28, sidebar));
    auto *title = new QLabel(QStringLiteral("Help"), sidebar);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    side->addLayout(header);

    m_search = new QLineEdit(sidebar);
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search help..."));
    setUpSearchField(m_search, QStringLiteral("Search Help"), Icons::icon(QStringLiteral("magnifyingglass")));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 0, 12, 12);
    searchRow->addWidget(m_search);
    side->addLayout(searchRow);

    m_list = new QListWidget(sidebar);
    // Its current section is focused only while the list has the keyboard, not beside the
    // search field. (Before its name is set: naming it makes Qt's interface.)
    ListRowsAccessible::install(m_list);
    m_list->setObjectName(QStringLiteral("helpSections"));
    m_list->setAccessibleName(QStringLiteral("Help sections"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSpacing(2);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    side->addWidget(m_list, 1);
    split->addWidget(sidebar);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    split->addWidget(divider);

    m_page = new QTextBrowser(this);
    m_page->setObjectName(QStringLiteral("helpPage"));
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setOpenLinks(false);
    m_page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_page->document()->setDocumentMargin(kPageMargin);
    // The shortcuts are a table a screen reader walks by row and column (a table inside the
    // page's text reaches the bus as one string), filled from where the keys are bound.
    m_shortcuts = new QTreeWidget(this);
    m_shortcuts->setObjectName(QStringLiteral("shortcutTable"));
    m_shortcuts->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
    m_shortcuts->setColumnCount(2);
    m_shortcuts->setHeaderLabels({QStringLiteral("Keys"), QStringLiteral("Action")});
    m_shortcuts->setRootIsDecorated(false);
    m_shortcuts->setUniformRowHeights(true);
    m_shortcuts->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const ShortcutTable::Row &row : ShortcutTable::rows())
        new QTreeWidgetItem(m_shortcuts, {row.keys, row.action});
    m_shortcuts->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    currentCellOnlyWithTheKeyboard(m_shortcuts);
    m_shortcuts->hide();
    auto *pageColumn = new QVBoxLayout;
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(m_shortcuts, 2);
    pageColumn->addWidget(m_page, 1);
    split->addLayout(pageColumn, 1);
    layout->addLayout(split, 1);

    layout->addWidget(horizontalDivider(this));
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 8);
    bottom->addStretch(1);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("helpDone"));
    // Return belongs to the search field; Done has no key of its own (Escape still closes).
    done->setAutoDefault(false);
    bottom->addWidget(done);
    layout->addLayout(bottom);

    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::rebuildList);
    // Any click on a row, its empty right-hand part included, chooses the section.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (!idOf(item).isEmpty())
            selectSection(idOf(item));
    });
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item && !idOf(item).isEmpty())
            selectSection(idOf(item));
    });

    rebuildList();
    selectSection(HelpSections::all().constFirst().id);
}

void HelpWindow::selectSection(const QString &id)
{
    const QString page = HelpSections::pageFor(id);
    if (page != m_selected) {
        m_selected = page;
        // Our own Markdown pages, read with Qt's reader until the application's preview
        // converter takes over; nothing in them is a link to follow.
        m_page->setMarkdown(HelpSections::markdown(page));
        // The page is a Tab stop; a screen reader arriving on it hears which section it reads.
        for (const HelpSection &section : HelpSections::all())
            if (section.id == page)
                m_page->setAccessibleName(section.title);
        m_shortcuts->setVisible(page == QLatin1String("keyboard-shortcuts"));
        polishPage(m_page->document());
        m_page->verticalScrollBar()->setValue(0);
    }
    highlightSelected();
}

void HelpWindow::rebuildList()
{
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    const QList<HelpSection> found = HelpSections::matching(m_search->text());
    for (const HelpSection &section : found) {
        auto *item = new QListWidgetItem(Icons::icon(section.icon, palette().color(QPalette::Highlight)),
                                         section.title, m_list);
        item->setData(Qt::UserRole, section.id);
        item->setSizeHint(QSize(kSidebarWidth - 8, 28));
    }
    if (found.isEmpty()) {
        // An empty list would look like a broken window; say that the search found nothing.
        auto *none = new QListWidgetItem(QStringLiteral("No results"), m_list);
        none->setFlags(Qt::NoItemFlags);
        none->setSizeHint(QSize(kSidebarWidth - 8, 28));
    }
    highlightSelected();
}

void HelpWindow::highlightSelected()
{
    const QSignalBlocker quiet(m_list);
    m_list->clearSelection();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (idOf(item) == m_selected) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

#include "moc_HelpWindow.cpp"
