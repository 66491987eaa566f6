#include "RepositoryDropdown.h"

#include "ViewModels/MainWindow/MenuCommands.h"
#include "Extensions/PlainToolTip.h"
#include "Views/Common/AccessibleFactory.h"
#include "Views/Common/SymbolIcon.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QMenu>
#include <QWidgetAction>
#include <QLabel>

namespace {

constexpr char kDropdownMarker[] = "repositoryDropdownAccessible";

/// Qt's own interface for a button that only opens a menu lists no children, so a screen reader
/// walking the window never reaches the branches, the recent folders or Close Repository: here
/// the menu is the button's one child, open or not.
class DropdownInterface final : public QAccessibleWidget {
public:
    explicit DropdownInterface(QToolButton *button) : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return QString(button()->text()).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.hasPopup = true;
        s.expandable = true;
        s.expanded = button()->menu() && button()->menu()->isVisible();
        return s;
    }

    int childCount() const override { return button()->menu() ? 1 : 0; }

    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && button()->menu() ? QAccessible::queryAccessibleInterface(button()->menu()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && button()->menu() && child->object() == button()->menu() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction(), showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        // Queued: the menu runs its own loop, which must not run inside the reader's call.
        if (name == pressAction() || name == showMenuAction())
            QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QToolButton *button() const { return static_cast<QToolButton *>(widget()); }
};

QAccessibleInterface *dropdownFactory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QToolButton *>(object);
    return button && isMarkedForAccessibleFactory(button, kDropdownMarker) ? new DropdownInterface(button) : nullptr;
}

} // namespace

RepositoryDropdown::RepositoryDropdown(std::function<RepositoryMenuModel::State()> state,
                                       std::function<std::optional<QStringList>()> loadRecent, QWidget *parent)
    : QToolButton(parent), m_loadRecent(std::move(loadRecent)), m_state(std::move(state))
{
    setObjectName(QStringLiteral("repositoryDropdown"));
    serveWithAccessibleFactory(this, kDropdownMarker, &dropdownFactory);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(symbolIcon(QStringLiteral("folder")));
    auto *menu = new QMenu(this);
    // Thousands of branches would otherwise spread the menu over columns wider than the
    // screen: it keeps one column of the screen's height and scrolls, every entry reachable.
    menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    // A name cut to fit is whole in its tool tip.
    menu->setToolTipsVisible(true);
    setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &RepositoryDropdown::rebuildMenu);

    // The entries that carry keys are the same action objects every time the menu is built,
    // and they live on this button, so their keys act whether or not the menu was ever opened.
    using A = RepositoryMenuModel::Action;
    const auto makeAction = [this](A action) {
        auto *qaction = new QAction(this);
        connect(qaction, &QAction::triggered, this, [this, action] { trigger(action, QString()); });
        addAction(qaction);
        return qaction;
    };
    m_openAction = makeAction(A::openRepository);
    m_createAction = makeAction(A::createRepository);
    m_closeAction = makeAction(A::closeRepository);
    for (const RepositoryMenuModel::Entry &entry :
         RepositoryMenuModel::entries(RepositoryMenuModel::State{.isOpen = true})) {
        QAction *action = windowAction(entry.action);
        if (!action)
            continue;
        action->setIcon(symbolIcon(entry.symbol));
        const QKeySequence key(entry.shortcut);
        if (key == MenuCommands::shortcut(MenuCommands::Command::openRepository)) {
            // The menu bar owns this key; the entry only names it.
            action->setText(entry.title + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
        } else {
            action->setText(entry.title);
            action->setShortcut(key);
        }
    }
    reloadRecent();
    refresh();
}

QAction *RepositoryDropdown::windowAction(RepositoryMenuModel::Action action) const
{
    using A = RepositoryMenuModel::Action;
    switch (action) {
    case A::openRepository: return m_openAction;
    case A::createRepository: return m_createAction;
    case A::closeRepository: return m_closeAction;
    default: return nullptr;
    }
}

void RepositoryDropdown::refresh()
{
    refreshLabel();
    // An open menu is not rebuilt under the pointer (that would close it); it is rebuilt as
    // it next opens.
    if (m_built != currentState() && !menu()->isVisible())
        rebuildMenu();
}

void RepositoryDropdown::reloadRecent()
{
    if (const std::optional<QStringList> recent = m_loadRecent())
        m_recent = *recent;
}

RepositoryMenuModel::State RepositoryDropdown::currentState() const
{
    RepositoryMenuModel::State state = m_state ? m_state() : RepositoryMenuModel::State{};
    state.recentRepositories = m_recent;
    return state;
}

void RepositoryDropdown::refreshLabel()
{
    const RepositoryMenuModel::State state = currentState();
    const QString branch = RepositoryMenuModel::labelBranchText(state);
    setText(branch.isEmpty() ? RepositoryMenuModel::labelTitle(state)
                             : RepositoryMenuModel::labelTitle(state) + QLatin1Char(' ') + branch);
    // What the reader says is what the screen shows, whole where the button cut it.
    const QString whole = RepositoryMenuModel::labelWhole(state);
    setToolTip(plainToolTip(whole));
    setAccessibleName(whole);
}

void RepositoryDropdown::rebuildMenu()
{
    refreshLabel();
    const RepositoryMenuModel::State state = currentState();
    m_built = state;
    QMenu *m = menu();
    m->clear();
    // A key of an absent entry does nothing.
    m_closeAction->setEnabled(false);
    using K = RepositoryMenuModel::Entry::Kind;
    for (const RepositoryMenuModel::Entry &entry : RepositoryMenuModel::entries(state)) {
        if (QAction *action = windowAction(entry.action)) {
            action->setEnabled(true);
            m->addAction(action);
            continue;
        }
        switch (entry.kind) {
        case K::separator:
            m->addSeparator();
            break;
        case K::header:
            m->addSection(entry.title);
            break;
        case K::item: {
            QAction *action = m->addAction(entry.symbol.isEmpty() ? QIcon() : symbolIcon(entry.symbol), entry.title);
            if (entry.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            if (!entry.shortcut.isEmpty())
                action->setShortcut(QKeySequence(entry.shortcut));
            if (!entry.whole.isEmpty()) {
                action->setToolTip(plainToolTip(entry.whole));
                action->setStatusTip(entry.whole);
            }
            if (entry.accent) {
                QFont bold = action->font();
                bold.setBold(true);
                action->setFont(bold);
            }
            const auto what = entry.action;
            const QString argument = entry.argument;
            connect(action, &QAction::triggered, this, [this, what, argument]() { trigger(what, argument); });
            break;
        }
        }
    }
}

void RepositoryDropdown::trigger(RepositoryMenuModel::Action action, const QString &argument)
{
    using A = RepositoryMenuModel::Action;
    switch (action) {
    case A::none:
        break;
    case A::openOnGitHub:
        if (const std::optional<QUrl> url = RepositoryMenuModel::webURL(argument))
            QDesktopServices::openUrl(*url);
        break;
    case A::switchBranch:
        Q_EMIT switchBranchRequested(argument);
        break;
    case A::trackRemoteBranch:
        Q_EMIT trackRemoteBranchRequested(argument);
        break;
    case A::createBranch:
        Q_EMIT createBranchRequested();
        break;
    case A::openRecent:
        Q_EMIT recentRepositoryChosen(argument);
        break;
    case A::openRepository:
        Q_EMIT openRepositoryRequested();
        break;
    case A::createRepository:
        Q_EMIT createRepositoryRequested();
        break;
    case A::closeRepository:
        Q_EMIT closeRepositoryRequested();
        break;
    }
}

#include "moc_RepositoryDropdown.cpp"
