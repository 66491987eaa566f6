// The repository menu of a repository with thousands of branches stays on the screen.
#include "support/QtTestMain.h"
#include <Views/Tree/RepositoryDropdown.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QtTest>

class tst_RepositoryDropdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One column within the screen that scrolls: the last branch is reached and shown, and the
    // entries around the branches are all still there.
    void thousandsOfBranchesScrollWithinTheScreen()
    {
        RepositoryMenuModel::State state{.isOpen = true, .repositoryName = QStringLiteral("big"),
                                         .currentBranch = QStringLiteral("branch-0000")};
        for (int i = 0; i < 5000; ++i)
            state.availableBranches << QStringLiteral("branch-%1").arg(i, 4, 10, QLatin1Char('0'));
        RepositoryDropdown dropdown([state] { return state; }, [] { return std::optional<QStringList>(QStringList()); });
        dropdown.show();
        QMenu *menu = dropdown.menu();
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
        QVERIFY(last);
        QVERIFY2(titles.contains(QStringLiteral("branch-0000")) && titles.contains(QStringLiteral("Close Repository")),
                 qPrintable(titles.mid(0, 12).join(QStringLiteral(", "))));
        menu->setActiveAction(last);
        QVERIFY(menu->rect().intersects(menu->actionGeometry(last)));
        menu->hide();
    }
};

ZW_QTEST_MAIN(tst_RepositoryDropdown)
#include "tst_RepositoryDropdown.moc"
