/*
 * Builds a pane with a heading, a count line and a list of paths, then keeps the last two in step
 * with a shared listing object. The constructor lays out the widgets, connects the signals and
 * calls showListing() once; after that each loaded signal runs it again. showListing() rebuilds
 * the rows from scratch and keeps the path as the listing gave it in each row's user data. A click
 * or activation reads that path back and sends it out as fileChosen.
 */
#include "NewFolderView.h"

#include "ViewModels/Detail/NewFolderListing.h"
#include "Views/Common/SheetLabels.h"
#include "Views/Common/SymbolIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

NewFolderView::NewFolderView(std::shared_ptr<NewFolderListing> listing, const QString &repositoryRoot, QWidget *parent)
    : QWidget(parent), m_listing(std::move(listing)), m_root(repositoryRoot), m_count(new QLabel(this)),
      m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("newFolder"));
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("folder.badge.plus")).pixmap(32, 32));
    header->addWidget(icon);
    auto *texts = new QVBoxLayout;
    const QString name = QFileInfo(m_listing->folder()).fileName();
    QLabel *title = SheetLabels::centered(QStringLiteral("\u201c%1\u201d is a new folder").arg(name), 1.3, false, true, this);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(title);
    auto *explanation = new QLabel(
        QStringLiteral("Git lists it as one entry. Choose a file to see its diff."), this);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    header->addLayout(texts, 1);

    m_count->setTextFormat(Qt::PlainText);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    m_list->setObjectName(QStringLiteral("newFolderFiles"));
    m_list->setAccessibleName(QStringLiteral("Files in the new folder"));
    m_list->setUniformItemSizes(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(header);
    layout->addWidget(m_count);
    layout->addWidget(m_list, 1);

    // The path comes from the row's user data, not its text, because the text is shortened for
    // display. A null item or a row without a path emits nothing.
    const auto choose = [this](QListWidgetItem *item) {
        const QString path = item ? item->data(Qt::UserRole).toString() : QString();
        if (!path.isEmpty())
            Q_EMIT fileChosen(path);
    };
    // Return on a row arrives as an activation and not as a click, so both are connected. A double
    // click can raise both, so fileChosen may come more than once for the same path.
    connect(m_list, &QListWidget::itemClicked, this, choose);
    connect(m_list, &QListWidget::itemActivated, this, choose);
    connect(m_listing.get(), &NewFolderListing::loaded, this, &NewFolderView::showListing);
    // Shows the listing's present state at once, without waiting for the next loaded signal.
    showListing();
}

void NewFolderView::showListing()
{
    // Clearing comes first so that a repeated loaded signal does not add the files a second time,
    // and no old rows stay under the loading text.
    m_list->clear();
    if (m_listing->isLoading()) {
        m_count->setText(QStringLiteral("Listing its files\u2026"));
        return;
    }
    const QStringList &files = m_listing->files();
    const QLocale english(QLocale::English);
    if (files.isEmpty())
        m_count->setText(QStringLiteral("It holds no files."));
    else if (m_listing->isCut())
        m_count->setText(QStringLiteral("Its first %1 files:").arg(english.toString(files.size())));
    else
        m_count->setText(files.size() == 1 ? QStringLiteral("1 file:")
                                           : QStringLiteral("%1 files:").arg(english.toString(files.size())));
    // With root /repo, the file /repo/new/a.txt shows as new/a.txt. With no root, paths are taken
    // from the folder itself, giving a.txt.
    const QDir root(m_root.isEmpty() ? m_listing->folder() : m_root);
    for (const QString &file : files) {
        // A list row shows its text as it is: a name can never turn into markup here.
        auto *item = new QListWidgetItem(root.relativeFilePath(file), m_list);
        item->setData(Qt::UserRole, file);
    }
}

#include "moc_NewFolderView.cpp"
