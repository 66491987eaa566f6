#include "FileTreeView.h"

#include "FileRowDelegate.h"
#include "ViewModels/Tree/FileTreeState.h"
#include "ViewModels/Tree/FileTreeSettings.h"
#include "ViewModels/Tree/FileRowActions.h"
#include "ViewModels/Tree/FileTreeModel.h"
#include "Views/Common/ItemRowsAccessible.h"
#include "Views/Common/SymbolIcon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

FileTreeView::FileTreeView(FileTreeSettings &settings, FileTreeModel &model, QWidget *parent)
    : QTreeView(parent),
      m_settings(settings),
      m_model(&model),
      m_state(&settings.state()),
      m_delegate(new FileRowDelegate(this))
{
    // When the current row goes, Qt makes a neighbour current and selects it: another file would
    // look chosen, to the eye and to a screen reader, though nobody chose it. Connected before
    // the view's own handler, so the row takes the selection with it and none moves on.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                for (QModelIndex at = currentIndex(); at.isValid(); at = at.parent()) {
                    if (at.parent() == parent && at.row() >= first && at.row() <= last) {
                        selectionModel()->clear();
                        return;
                    }
                }
            });
    // Thousands of changed files: a reader meets the rows on screen, as the eye does, instead
    // of an object for every row each time it walks the window.
    ItemRowsAccessible::install(this, ItemRowsAccessible::Rows::onScreen);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setHeaderHidden(true);
    // Every row has the same height, so scrolling a 100,000-row tree never measures rows.
    setUniformRowHeights(true);
    setAnimated(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIndentation(14);
    setObjectName(QStringLiteral("fileTree"));
    setAccessibleName(QStringLiteral("Files"));

    m_delegate->selectedPath = [this]() { return m_selectedPath; };

    // Qt reports programmatic expansions too; set semantics make those harmless.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (!m_restoring)
            m_state->setExpanded(index.data(FileTreeModel::PathRole).toString(), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_restoring)
            m_state->setExpanded(index.data(FileTreeModel::PathRole).toString(), false);
    });
    connect(this, &QAbstractItemView::clicked, this, &FileTreeView::chooseFile);
    connect(this, &QAbstractItemView::activated, this, &FileTreeView::chooseFile);
    connect(m_delegate, &FileRowDelegate::quickAddClicked, this, [this](const QString &path) {
        const QModelIndex index = m_model->indexForPath(path);
        if (const FileItem *item = m_model->itemAt(index); item && m_actions)
            m_actions->addToGit(*item);
    });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { openContextMenu(indexAt(pos), pos); });

    // Connected after setModel(), so the view has taken each change before these run.
    // One repaint for reset and restore together: no frame shows the tree collapsed.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_scrollBeforeReset = verticalScrollBar()->value();
        m_updatesBeforeReset = updatesEnabled();
        setUpdatesEnabled(false);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        restoreExpansion();
        setSelectedPath(m_selectedPath);
        verticalScrollBar()->setValue(m_scrollBeforeReset);
        setUpdatesEnabled(m_updatesBeforeReset);
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &FileTreeView::takeInsertedRows);
    restoreExpansion();
}

FileTreeView::~FileTreeView() = default;

void FileTreeView::chooseFile(const QModelIndex &index)
{
    const FileItem *item = m_model->itemAt(index);
    // A folder unfolds rather than opens, except the one row git gives a new folder: its page
    // lists what it holds.
    if (!item || (item->isDirectory && !isNewFolderEntry(*item)))
        return;
    m_selectedPath = item->url();
    viewport()->update();
    Q_EMIT fileSelected(item->url(), *item);
}

bool FileTreeView::event(QEvent *event)
{
    // A key the row's menu names belongs to the row while the tree has the focus, even when the
    // window binds it too (Ctrl+Shift+N also creates a repository from the repository menu).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (rowShortcutEntry(currentIndex(), QKeySequence(key->keyCombination()))) {
            event->accept();
            return true;
        }
    }
    return QTreeView::event(event);
}

void FileTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (m_delegate->toggleCommitBox(currentIndex()))
            return;
    }
    // The keyboard's own ways to the row's menu: the Menu key and Shift+F10.
    if ((event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        if (openContextMenu(currentIndex(), visualRect(currentIndex()).bottomLeft()))
            return;
    }
    // The keys the row's menu advertises run its entries on the current row.
    if (runShortcut(currentIndex(), QKeySequence(event->keyCombination()))) {
        event->accept();
        return;
    }
    // Tab brings the keyboard to the first row without choosing it; the first step chooses
    // that row rather than passing over it to the next.
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier
        && currentIndex().isValid() && (currentIndex().flags() & Qt::ItemIsSelectable)
        && !selectionModel()->isSelected(currentIndex())) {
        selectionModel()->setCurrentIndex(currentIndex(), QItemSelectionModel::ClearAndSelect);
        chooseFile(currentIndex());
        event->accept();
        return;
    }
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    // Moving through the tree with the keys shows each file as it is reached, as a click does.
    if (currentIndex() != before && currentIndex().isValid())
        chooseFile(currentIndex());
}

void FileTreeView::setCommitSelection(std::function<bool(const QString &)> isSelected,
                                      std::function<void(const QString &, bool)> setSelected)
{
    m_delegate->isSelectedForCommit = isSelected;
    m_delegate->setSelectedForCommit = [this, setSelected](const QString &path, bool on) {
        if (setSelected)
            setSelected(path, on);
        viewport()->update();
    };
    // The same boxes for assistive technology: checkable rows whose Toggle ticks.
    m_model->setCommitSelection(std::move(isSelected), [this, setSelected = std::move(setSelected)](
                                                           const QString &path, bool on) {
        if (setSelected)
            setSelected(path, on);
        viewport()->update();
    });
}

void FileTreeView::takeInsertedRows(const QModelIndex &parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        const QString path = index.data(FileTreeModel::PathRole).toString();
        if (index.data(FileTreeModel::IsDirectoryRole).toBool())
            restoreExpansion(path);
        // The selected file came back, by itself or inside its folder.
        if (!m_selectedPath.isEmpty() && (path == m_selectedPath || m_selectedPath.startsWith(path + QLatin1Char('/'))))
            setSelectedPath(m_selectedPath);
    }
}

void FileTreeView::restoreExpansion(const QString &under)
{
    m_restoring = true;
    const QSet<QString> keys = m_state->expandedPaths();
    for (const QString &key : keys) {
        if (!under.isEmpty() && key != under && !key.startsWith(under + QLatin1Char('/')))
            continue;
        const QModelIndex index = m_model->indexForPath(key);
        if (index.isValid() && m_model->hasChildren(index))
            setExpanded(index, true);
    }
    m_restoring = false;
}

void FileTreeView::setSelectedPath(const QString &path)
{
    m_selectedPath = path;
    const QModelIndex index = m_model->indexForPath(path);
    if (index.isValid() && !m_model->isGroup(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    viewport()->update();
}

QMenu *FileTreeView::buildContextMenu(const QModelIndex &index, QWidget *parent)
{
    const FileItem *found = m_model->itemAt(index);
    if (!found)
        return nullptr;
    const FileItem item = *found;
    const QList<FileRowPresenter::MenuEntry> entries =
        FileRowPresenter::menu(item, m_settings.systemSpecFolder());
    auto *menu = new QMenu(parent);
    for (const FileRowPresenter::MenuEntry &entry : entries) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(symbolIcon(entry.symbol), entry.title);
        if (!entry.shortcut.isEmpty())
            action->setShortcut(QKeySequence(entry.shortcut));
        const FileRowPresenter::Action what = entry.action;
        connect(action, &QAction::triggered, this, [this, what, item]() { runAction(what, item); });
    }
    return menu;
}

bool FileTreeView::openContextMenu(const QModelIndex &index, const QPoint &viewportPos)
{
    QMenu *menu = buildContextMenu(index, this);
    if (!menu)
        return false;
    menu->setObjectName(QStringLiteral("fileRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(viewportPos));
    return true;
}

std::optional<FileRowPresenter::Action> FileTreeView::rowShortcutEntry(const QModelIndex &index,
                                                                       const QKeySequence &key) const
{
    const FileItem *item = m_model->itemAt(index);
    if (!item || key.isEmpty())
        return std::nullopt;
    const QList<FileRowPresenter::MenuEntry> entries =
        FileRowPresenter::menu(*item, m_settings.systemSpecFolder());
    for (const FileRowPresenter::MenuEntry &entry : entries)
        if (!entry.separator && !entry.shortcut.isEmpty() && QKeySequence(entry.shortcut) == key)
            return entry.action;
    return std::nullopt;
}

bool FileTreeView::runShortcut(const QModelIndex &index, const QKeySequence &key)
{
    const std::optional<FileRowPresenter::Action> action = rowShortcutEntry(index, key);
    if (!action)
        return false;
    const FileItem item = *m_model->itemAt(index);
    runAction(*action, item);
    return true;
}

void FileTreeView::runAction(FileRowPresenter::Action action, const FileItem &item)
{
    using A = FileRowPresenter::Action;
    if (action == A::copyPath) {
        QGuiApplication::clipboard()->setText(item.url());
        return;
    }
    if (!m_actions)
        return;
    switch (action) {
    case A::addToGit: m_actions->addToGit(item); break;
    case A::rename: m_actions->renameFile(item); break;
    case A::revert: m_actions->revertFile(item); break;
    case A::remove: m_actions->deleteFile(item); break;
    case A::addToGitignore: m_actions->addToGitignore(item); break;
    case A::revealPlan: m_actions->revealPlan(item); break;
    case A::newSpec: m_actions->createNewSpec(item); break;
    case A::newFile: m_actions->createNewFile(item); break;
    case A::newFolder: m_actions->createNewFolder(item); break;
    case A::refreshFolder: m_actions->refreshFolder(item); break;
    case A::showInFileManager: m_actions->showInFileManager(item); break;
    case A::copyPath: break;
    }
}

void FileTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QTreeView's own event numbers the row among all rows, which this tree does not expose.
    QAbstractItemView::currentChanged(current, previous);
    if (allColumnsShowFocus())
        viewport()->update();
    ItemRowsAccessible::announceCurrent(this);
}

void FileTreeView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    ItemRowsAccessible::announceSelection(this, selected, deselected);
}

void FileTreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // The tree leaves the focused state to its current row: the reader is told of that row.
    ItemRowsAccessible::announceCurrent(this);
}

#include "moc_FileTreeView.cpp"
