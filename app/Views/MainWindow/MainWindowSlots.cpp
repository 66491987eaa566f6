#include "MainWindowSlots.h"

#include "Views/Detail/DetailView.h"
#include "Views/Tree/FileTreeView.h"

#include <Services/NetworkActivityTracker.h>
#include <ViewModels/FileRowActions.h>

#include <Services/Preferences.h>

#include <Services/Icons.h>

#include <Views/NetworkActivityView.h>
#include <ViewModels/MainWindowViewModel.h>
#include <ViewModels/RepositoryViewModel.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// ---- stand-ins: small views that later, fuller ones replace --------------------------------

class FileTreeStandIn : public QTreeWidget {
public:
    FileTreeStandIn(MainWindowViewModel &model, QWidget *parent)
        : QTreeWidget(parent)
        , m_model(model)
    {
        setObjectName(QStringLiteral("fileTree"));
        setHeaderHidden(true);
        setFrameShape(QFrame::NoFrame);
        connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
            if (item && !m_syncing)
                m_model.setSelectedFile(item->data(0, Qt::UserRole).toString());
        });
        connect(&model, &MainWindowViewModel::changed, this, &FileTreeStandIn::sync);
        sync();
    }

private:
    void add(const QList<FileItem> &items, QTreeWidgetItem *parentItem)
    {
        for (const FileItem &item : items) {
            auto *row = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
            row->setText(0, item.name);
            row->setData(0, Qt::UserRole, item.url);
            if (item.isModified)
                row->setForeground(0, QColor(0xD9, 0x8C, 0x1E));
            m_rows.insert(item.url, row);
            if (item.children)
                add(*item.children, row);
        }
    }

    void sync()
    {
        m_syncing = true;
        const QList<FileItem> tree = m_model.repositoryViewModel().filteredFileTree();
        QStringList urls;
        std::function<void(const QList<FileItem> &)> walk = [&](const QList<FileItem> &items) {
            for (const FileItem &i : items) {
                urls.append(i.url + (i.isModified ? QStringLiteral("*") : QString()));
                if (i.children)
                    walk(*i.children);
            }
        };
        walk(tree);
        if (urls != m_shown) {
            m_shown = urls;
            clear();
            m_rows.clear();
            add(tree, nullptr);
            if (tree.size() < 30)
                expandToDepth(0);
        }
        const std::optional<QString> selected = m_model.selectedFile();
        QTreeWidgetItem *row = selected ? m_rows.value(*selected) : nullptr;
        if (row != currentItem())
            setCurrentItem(row);
        m_syncing = false;
    }

    MainWindowViewModel &m_model;
    QStringList m_shown;
    QHash<QString, QTreeWidgetItem *> m_rows;
    bool m_syncing = false;
};

class ChangeSummaryStandIn : public QLabel {
public:
    ChangeSummaryStandIn(MainWindowViewModel &model, QWidget *parent)
        : QLabel(parent)
        , m_model(model)
    {
        setObjectName(QStringLiteral("changeSummary"));
        setWordWrap(true);
        connect(&model, &MainWindowViewModel::changed, this, &ChangeSummaryStandIn::sync);
        sync();
    }

private:
    void sync()
    {
        const std::optional<FileChangeSummary> s = m_model.repositoryViewModel().fileChangeSummary();
        if (!s)
            return;
        setText(QStringLiteral("<b>Repository Changes Detected</b><br>%1 Modified · %2 New · %3 Untracked · %4 Deleted")
                    .arg(s->modifiedFiles.size())
                    .arg(s->newFiles.size())
                    .arg(s->untrackedFiles.size())
                    .arg(s->deletedFiles.size()));
    }
    MainWindowViewModel &m_model;
};

class DetailStandIn : public QWidget {
public:
    DetailStandIn(MainWindowViewModel &model, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
    {
        setObjectName(QStringLiteral("detailArea"));
        auto *layout = new QVBoxLayout(this);
        m_label = new QLabel(this);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        m_terminal = new QPlainTextEdit(this);
        m_terminal->setObjectName(QStringLiteral("terminalPanel"));
        m_terminal->setReadOnly(true);
        m_terminal->setMaximumHeight(160);
        layout->addWidget(m_label, 1);
        layout->addWidget(m_terminal);
        connect(&model, &MainWindowViewModel::changed, this, &DetailStandIn::sync);
        sync();
    }

private:
    void sync()
    {
        const std::optional<QString> file = m_model.selectedFile();
        if (!m_model.repositoryPath())
            m_label->setText(QStringLiteral("Open a repository to get started"));
        else if (!file)
            m_label->setText(QStringLiteral("Select a file in the sidebar"));
        else
            m_label->setText((m_model.showDiffView() ? QStringLiteral("Changes of ") : QString()) +
                             QDir::toNativeSeparators(*file));
        m_terminal->setVisible(m_model.showTerminal());
    }
    MainWindowViewModel &m_model;
    QLabel *m_label = nullptr;
    QPlainTextEdit *m_terminal = nullptr;
};

class BreadcrumbStandIn : public QLabel {
public:
    BreadcrumbStandIn(MainWindowViewModel &model, QWidget *parent)
        : QLabel(parent)
        , m_model(model)
    {
        setObjectName(QStringLiteral("breadcrumbBar"));
        setContentsMargins(8, 4, 8, 4);
        connect(&model, &MainWindowViewModel::changed, this, &BreadcrumbStandIn::sync);
        sync();
    }

private:
    void sync()
    {
        const std::optional<QString> root = m_model.repositoryPath();
        const std::optional<QString> file = m_model.selectedFile();
        if (!root || !file) {
            setText(root ? QDir(*root).dirName() : QString());
            return;
        }
        setText(QDir(*root).dirName() + QStringLiteral(" › ") +
                QDir(*root).relativeFilePath(*file).replace(QLatin1Char('/'), QStringLiteral(" › ")));
    }
    MainWindowViewModel &m_model;
};

QDialog *standInSheet(const QString &title, const QString &text, QWidget *parent, QSize size = {})
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(text, dialog);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (size.isValid())
        dialog->resize(size);
    return dialog;
}

QDialog *specLibrarySheet(MainWindowViewModel &model, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Create New Spec"));
    auto *form = new QFormLayout(dialog);
    auto *name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("specName"));
    auto *focus = new QPlainTextEdit(dialog);
    focus->setObjectName(QStringLiteral("specFocus"));
    form->addRow(QStringLiteral("Task name"), name);
    form->addRow(QStringLiteral("Focus"), focus);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton *create = buttons->addButton(QStringLiteral("Create Spec"), QDialogButtonBox::AcceptRole);
    create->setEnabled(false);
    QObject::connect(name, &QLineEdit::textChanged, create, [create](const QString &t) { create->setEnabled(!t.trimmed().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [&model, dialog, name, focus] {
        model.createSpecFromTemplate(name->text().trimmed(), focus->toPlainText(), QStringLiteral("default"), false);
        dialog->accept();
    });
    form->addRow(buttons);
    return dialog;
}

} // namespace

namespace MainWindowSlots {

QWidget *createFileTreeArea(MainWindowViewModel &model, QWidget *parent)
{
    auto *view = new FileTreeView(Preferences::shared(), parent);
    view->setObjectName(QStringLiteral("fileTree"));
    RepositoryViewModel *repo = &model.repositoryViewModel();
    FileRowActions::Hooks hooks;
    hooks.repository = [repo]() -> std::optional<Repository> {
        if (const std::shared_ptr<Repository> open = repo->repository())
            return *open;
        return std::nullopt;
    };
    hooks.refresh = [repo] { repo->refresh(); };
    hooks.setErrorMessage = [repo](const QString &text) { repo->setErrorMessage(text); };
    hooks.revealPlanForSpec = [repo](const QString &spec) { repo->revealPlanForSpec(spec); };
    hooks.startOperation = [](const QString &description, FileRowActions::ActivityType type) {
        return NetworkActivityTracker::shared().startOperation(
            description, type == FileRowActions::ActivityType::github ? NetworkActivityTracker::OperationType::github
                                                                      : NetworkActivityTracker::OperationType::general);
    };
    hooks.endOperation = [](const QUuid &id, bool success, const QString &message) {
        NetworkActivityTracker::shared().endOperation(id, success, message.isEmpty() ? std::nullopt
                                                                                     : std::optional<QString>(message));
    };
    view->setActions(new FileRowActions(std::move(hooks), Clock::system(), view));
    // The view model publishes a new list on every refresh; only a new list (or mode) rebuilds the tree.
    auto shown = std::make_shared<std::pair<QList<FileItem>, bool>>();
    auto sync = [&model, view, shown] {
        const QList<FileItem> tree = model.repositoryViewModel().filteredFileTree();
        const bool modifiedOnly = model.repositoryViewModel().showModifiedOnly();
        if (tree.constData() != shown->first.constData() || tree.size() != shown->first.size()
            || modifiedOnly != shown->second) {
            *shown = {tree, modifiedOnly};
            view->setItems(tree, modifiedOnly);
        }
        view->setSelectedPath(model.selectedFile().value_or(QString()));
    };
    QObject::connect(&model, &MainWindowViewModel::changed, view, sync);
    QObject::connect(view, &FileTreeView::fileSelected, &model,
                     [&model](const QString &path) { model.setSelectedFile(path); });
    sync();
    return view;
}

QWidget *createChangeSummaryArea(MainWindowViewModel &model, QWidget *parent)
{
    return new ChangeSummaryStandIn(model, parent);
}

QWidget *createDetailArea(MainWindowViewModel &model, QWidget *parent)
{
    auto *view = new DetailView(parent);
    auto sync = [&model, view] {
        view->setRepositoryRoot(model.repositoryPath().value_or(QString()));
        view->setSelection(model.selectedFile().value_or(QString()), model.showDiffView());
        view->setShowTerminal(model.showTerminal());
    };
    QObject::connect(&model, &MainWindowViewModel::changed, view, sync);
    QObject::connect(view, &DetailView::hideTerminalRequested, &model, [&model] { model.setShowTerminal(false); });
    sync();
    return view;
}

QWidget *createBreadcrumbBar(MainWindowViewModel &model, QWidget *parent) { return new BreadcrumbStandIn(model, parent); }

QWidget *createRepositoryMenu(MainWindowViewModel &model, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("repositoryMenu"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *menu = new QMenu(button);
    menu->addAction(QStringLiteral("Open Repository..."), &model, &MainWindowViewModel::openRepository);
    QAction *close = menu->addAction(QStringLiteral("Close Repository"), &model, &MainWindowViewModel::closeRepository);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Create Repository..."), &model,
                    [&model] { model.setShowingCreateRepositoryDialog(true); });
    QAction *branch = menu->addAction(QStringLiteral("Create New Branch..."), &model,
                                      &MainWindowViewModel::showCreateBranchDialog);
    button->setMenu(menu);
    auto sync = [&model, button, close, branch] {
        const std::optional<QString> root = model.repositoryPath();
        const QString branchName = model.repositoryViewModel().currentBranch();
        button->setText(root ? QDir(*root).dirName() + (branchName.isEmpty() ? QString() : QStringLiteral(" · ") + branchName)
                             : QStringLiteral("No Repository"));
        close->setEnabled(root.has_value());
        branch->setEnabled(root.has_value());
    };
    QObject::connect(&model, &MainWindowViewModel::changed, button, sync);
    sync();
    return button;
}

QWidget *createActivityIndicator(QWidget *parent) { return new NetworkActivityView(parent); }

QWidget *createZeltoModeView(MainWindowViewModel &model, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("zeltoModeView"));
    label->setAlignment(Qt::AlignCenter);
    auto sync = [&model, label] {
        const std::optional<QString> root = model.repositoryPath();
        label->setText(root ? QStringLiteral("Zelto Mode · %1").arg(QDir(*root).dirName()) : QStringLiteral("Zelto Mode"));
    };
    QObject::connect(&model, &MainWindowViewModel::changed, label, sync);
    sync();
    return label;
}

QDialog *createSheet(Sheet sheet, MainWindowViewModel &model, QWidget *parent)
{
    switch (sheet) {
    case Sheet::settings:
        return standInSheet(QStringLiteral("Settings"), QStringLiteral("Application settings."), parent, {800, 700});
    case Sheet::about:
        return standInSheet(QStringLiteral("About ZeltoWorks"), QStringLiteral("ZeltoWorks"), parent, {400, 500});
    case Sheet::help:
        return standInSheet(QStringLiteral("ZeltoWorks Help"), QStringLiteral("Help"), parent);
    case Sheet::tipOfTheDay:
        return standInSheet(QStringLiteral("Tip of the Day"), QStringLiteral("Tip of the Day"), parent);
    case Sheet::zeltoDriveSettings:
        return standInSheet(QStringLiteral("ZeltoDrive Settings"), QStringLiteral("ZeltoDrive"), parent, {600, 500});
    case Sheet::clone:
        return standInSheet(QStringLiteral("Clone Repository"), QStringLiteral("Clone a repository."), parent);
    case Sheet::specLibrary:
        return specLibrarySheet(model, parent);
    case Sheet::createRepository:
        return standInSheet(QStringLiteral("Create Repository"), QStringLiteral("Create a repository."), parent);
    }
    return nullptr;
}

} // namespace MainWindowSlots
