// The repository menu of a repository with thousands of branches stays on the screen.
#include "support/QtTestMain.h"
#include <Views/Tree/RepositoryDropdown.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QtTest>

// Each test feeds a RepositoryDropdown two callables, one returning a prepared menu state and the
// other an optional list of strings, then reads back the result through the button, its QMenu and
// their accessibility interfaces. The two tests that measure or read the menu as displayed pop it
// up first; the accessibility tree test leaves it closed. Every test builds its own state and
// dropdown, so they share nothing and can run in any order.
class tst_RepositoryDropdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One column within the screen that scrolls: the last branch is reached and shown, and the
    // entries around the branches are all still there.
    void thousandsOfBranchesScrollWithinTheScreen()
    {
        RepositoryMenuModel::State state{.isOpen = true, .repositoryName = QStringLiteral("big"),
                                         .currentBranch = QStringLiteral("branch-0000")};
        // The number is zero-padded to four digits, so 7 gives "branch-0007" and the final pass
        // gives "branch-4999", the title searched for below.
        for (int i = 0; i < 5000; ++i)
            state.availableBranches << QStringLiteral("branch-%1").arg(i, 4, 10, QLatin1Char('0'));
        // The lambda copies the state, so the branch list has to be complete by now: a later
        // append would not reach the dropdown. The second callable returns an optional that holds
        // an empty list, which is not the same as an empty optional.
        RepositoryDropdown dropdown([state] { return state; }, [] { return std::optional<QStringList>(QStringList()); });
        dropdown.show();
        QMenu *menu = dropdown.menu();
        // popup() returns at once, where exec() would block here until the menu closed.
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QRect screen = menu->screen()->availableGeometry();
        QVERIFY2(menu->width() <= screen.width() && menu->height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(menu->width()).arg(menu->height()).arg(screen.width()).arg(screen.height())));

        QStringList titles;
        QAction *last = nullptr;
        for (QAction *action : menu->actions()) {
            titles << action->text();
            if (action->text() == QLatin1String("branch-4999"))
                last = action;
        }
        // Still null if no action had that title, so this must pass before the action is used
        // below.
        QVERIFY(last);
        QVERIFY2(titles.contains(QStringLiteral("branch-0000")) && titles.contains(QStringLiteral("Close Repository")),
                 qPrintable(titles.mid(0, 12).join(QStringLiteral(", "))));
        menu->setActiveAction(last);
        // actionGeometry() is in the menu's own coordinates, so a row still scrolled out of view
        // would miss the menu's rectangle. A partly visible row is enough.
        QVERIFY(menu->rect().intersects(menu->actionGeometry(last)));
        menu->hide();
    }

    // Names from the repository show their controls and invisible characters, so no branch
    // poses as another; one too long for the menu is cut in the middle, whole in its tool tip,
    // and the reader hears what the screen shows.
    void branchNamesShowWhatTheyHoldAndALongOneIsCut()
    {
        // U+202E makes the text after it run right to left, so unescaped this name would be drawn
        // as "main".
        const QString fake = QStringLiteral("\u202eniam");
        const QString zeroWidth = QStringLiteral("release\u200b");
        const QString longName(241, QLatin1Char('b'));
        const RepositoryMenuModel::State state{.isOpen = true, .repositoryName = QStringLiteral("demo"),
                                               .currentBranch = fake,
                                               .availableBranches = {QStringLiteral("main"), fake, zeroWidth, longName}};
        RepositoryDropdown dropdown([state] { return state; }, [] { return std::optional<QStringList>(QStringList()); });
        dropdown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dropdown));
        // The doubled backslash makes the expected text spell out the escape as six visible
        // characters, not the control character itself.
        QCOMPARE(dropdown.text(), QStringLiteral("demo (\\u202eniam)"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&dropdown)->text(QAccessible::Name), dropdown.text());
        QCOMPARE(dropdown.toolTip(), dropdown.text());

        QMenu *menu = dropdown.menu();
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QStringList titles;
        // A hash keeps one action per title, so duplicates would vanish here; the list beside it
        // keeps them for the count of "main".
        QHash<QString, QAction *> byTitle;
        for (QAction *action : menu->actions()) {
            titles << action->text();
            byTitle.insert(action->text(), action);
        }
        QCOMPARE(titles.count(QStringLiteral("main")), 1);
        QVERIFY(!byTitle.value(QStringLiteral("main"))->isChecked());
        QVERIFY(byTitle.contains(QStringLiteral("\\u202eniam")));
        QVERIFY(byTitle.value(QStringLiteral("\\u202eniam"))->isChecked());
        QVERIFY(byTitle.contains(QStringLiteral("release\\u200b")));
        // Goes over every entry, not just the branches, so neither raw character may turn up
        // anywhere in the menu.
        for (const QString &title : titles)
            QVERIFY2(!title.contains(QChar(0x202e)) && !title.contains(QChar(0x200b)), qPrintable(title));

        // 29 characters, the ellipsis and 30 more make 60; of the 241 in the name, the middle 182
        // are dropped.
        const QString cut = QString(29, QLatin1Char('b')) + QChar(0x2026) + QString(30, QLatin1Char('b'));
        QVERIFY2(byTitle.contains(cut), qPrintable(titles.join(QStringLiteral(", "))));
        QCOMPARE(byTitle.value(cut)->toolTip(), longName);
        const QRect screen = menu->screen()->availableGeometry();
        QVERIFY(menu->width() <= screen.width());

        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(menu);
        QStringList heard;
        for (int i = 0; i < reader->childCount(); ++i)
            heard << reader->child(i)->text(QAccessible::Name);
        // The match is on the whole accessible name, so the escaped and shortened forms must be
        // heard exactly as displayed.
        for (const QString &title : {QStringLiteral("\\u202eniam"), QStringLiteral("release\\u200b"), cut})
            QVERIFY2(heard.contains(title), qPrintable(heard.join(QStringLiteral(", "))));
        menu->hide();
    }

    // A screen reader finds the menu under its button whether or not it is open, with each
    // entry named as the screen shows it, its enabled state and its check mark.
    void theMenuAndItsEntriesAreOnTheAccessibilityTree()
    {
        const RepositoryMenuModel::State state{.isOpen = true, .repositoryName = QStringLiteral("lantern"),
                                               .currentBranch = QStringLiteral("main"),
                                               .availableBranches = {QStringLiteral("main"), QStringLiteral("topic")}};
        RepositoryDropdown dropdown([state] { return state; },
                                    [] { return std::optional<QStringList>(QStringList{QStringLiteral("/tmp/elsewhere")}); });
        dropdown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dropdown));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(&dropdown);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::ButtonMenu);
        QVERIFY2(button->text(QAccessible::Name).contains(QStringLiteral("lantern")),
                 qPrintable(button->text(QAccessible::Name)));
        QCOMPARE(button->childCount(), 1);
        QAccessibleInterface *menu = button->child(0);
        QVERIFY(menu);
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        // Parent and child must agree: the index the button reports for the menu is the one it was
        // fetched by.
        QCOMPARE(button->indexOfChild(menu), 0);

        QHash<QString, QAccessibleInterface *> entries;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface *entry = menu->child(i);
            // An accessible name may carry more after a tab, such as a shortcut; only the part
            // before it becomes the key. A name without a tab is kept whole.
            entries.insert(entry->text(QAccessible::Name).section(QLatin1Char('\t'), 0, 0), entry);
        }
        // value() on a missing key would give a null pointer, so the names are confirmed before
        // any state is read.
        for (const QString &name : {QStringLiteral("Open Repository..."), QStringLiteral("Create Repository..."),
                                    QStringLiteral("Close Repository"), QStringLiteral("main"), QStringLiteral("topic")})
            QVERIFY2(entries.contains(name), qPrintable(QStringList(entries.keys()).join(QStringLiteral(", "))));
        QVERIFY(!entries.value(QStringLiteral("Close Repository"))->state().disabled);
        QVERIFY(entries.value(QStringLiteral("main"))->state().checked);
        QVERIFY(!entries.value(QStringLiteral("topic"))->state().checked);
    }
};

ZW_QTEST_MAIN(tst_RepositoryDropdown)
#include "tst_RepositoryDropdown.moc"
