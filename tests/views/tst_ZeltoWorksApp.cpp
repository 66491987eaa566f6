#include "Services/NotificationCenter.h"
#include "Services/Preferences.h"
#include "ZeltoWorksApp.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QAction *findAction(QMainWindow *window, const QString &text)
{
    for (QAction *menu : window->menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

bool isDark(QWidget *w) { return w->palette().color(QPalette::Window).lightness() < 128; }

} // namespace

class ZeltoWorksAppTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ZeltoWorksApp> app;
    QList<Notification> posted;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
                [this](const Notification &n) { posted << n; });
    }
    void init()
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs-%1.json").arg(QTest::currentTestFunction())));
        Preferences::setShared(prefs.get());
        // A returning user: the first-run question is a real modal dialog in the application.
        prefs->setValue(QStringLiteral("OperationMode"), QStringLiteral("Code Mode"));
        app = std::make_unique<ZeltoWorksApp>();
        posted.clear();
    }
    void cleanup()
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
        app.reset();
        Preferences::setShared(nullptr);
        prefs.reset();
    }

    void startSeedsPreferencesAndOpensOneMainWindow()
    {
        app->start({QStringLiteral("zeltoworks")});
        QCOMPARE(prefs->value(QStringLiteral("SUAutomaticallyUpdate")), QVariant(false));
        QCOMPARE(prefs->value(QStringLiteral("enableAutoSave")), QVariant(true));
        const auto windows = QApplication::topLevelWidgets();
        QMainWindow *main = nullptr;
        for (QWidget *w : windows)
            if (auto *m = qobject_cast<QMainWindow *>(w))
                main = m;
        QVERIFY(main);
        QCOMPARE(main->minimumSize(), QSize(800, 600));
        QVERIFY(main->property("windowID").value<QUuid>() != QUuid());
    }

    void menuBarCarriesEveryMenuWithItsShortcuts()
    {
        QMainWindow *window = app->newWindow();
        QStringList titles;
        for (QAction *menu : window->menuBar()->actions())
            titles << menu->text().remove(QLatin1Char('&'));
        QCOMPARE(titles, (QStringList{"File", "Edit", "Tools", "Debug", "Help"}));
        const std::pair<const char *, QKeySequence> shortcuts[] = {
            {"Open Repository...", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"Clone from GitHub...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
            {"Refresh", QKeySequence(Qt::CTRL | Qt::Key_R)},
            {"Revert Last Claude Session", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z)},
            {"Toggle Diff View", QKeySequence(Qt::CTRL | Qt::Key_D)},
            {"Zelto CLI", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
            {"Open Log Viewer", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
            {"Settings...", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        };
        for (const auto &[text, keys] : shortcuts) {
            QAction *action = findAction(window, QString::fromLatin1(text));
            QVERIFY2(action, text);
            QCOMPARE(action->shortcut(), keys);
        }
        QCOMPARE(findAction(window, QStringLiteral("Install Zelto CLI..."))->toolTip(),
                 QStringLiteral("Install the 'zelto' command to /usr/local/bin"));
    }

    void menuActionsReachTheNotificationsWithTheFocusedWindow()
    {
        QMainWindow *window = app->newWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        findAction(window, QStringLiteral("Refresh"))->trigger();
        findAction(window, QStringLiteral("About ZeltoWorks"))->trigger();
        QCOMPARE(posted.size(), 2);
        QCOMPARE(posted[0].name, QStringLiteral("refreshRepository"));
        QCOMPARE(posted[1].name, QStringLiteral("showAbout"));
        QCOMPARE(posted[1].userInfo.value(QStringLiteral("windowID")).value<QUuid>(),
                 window->property("windowID").value<QUuid>());

        // With only an auxiliary window focused, About addresses no one.
        QWidget *log = app->openLogViewer();
        QVERIFY(QTest::qWaitForWindowActive(log));
        findAction(window, QStringLiteral("About ZeltoWorks"))->trigger();
        QCOMPARE(posted.size(), 2);
    }

    void modifiedFilesOnlyStaysUnchecked()
    {
        QMainWindow *window = app->newWindow();
        QAction *action = findAction(window, QStringLiteral("Show Modified Files Only"));
        QVERIFY(action->isCheckable());
        action->trigger();
        QVERIFY(!action->isChecked());
    }

    void themeSwitchesEveryWindowAtOnce()
    {
        QMainWindow *first = app->newWindow();
        QMainWindow *second = app->newWindow();
        prefs->setValue(QStringLiteral("theme"), QStringLiteral("dark"));
        QTRY_VERIFY(isDark(first) && isDark(second));
        QCOMPARE(app->appliedColorScheme(), std::optional<ColorScheme>(ColorScheme::dark));
        prefs->setValue(QStringLiteral("theme"), QStringLiteral("light"));
        QTRY_VERIFY(!isDark(first) && !isDark(second));
        prefs->setValue(QStringLiteral("theme"), QStringLiteral("Dark"));
        QCOMPARE(app->appliedColorScheme(), std::nullopt);
    }

    void auxiliaryWindowsOpenOnePerUse()
    {
        QWidget *a = app->openLogViewer();
        QWidget *b = app->openLogViewer();
        QWidget *chat = app->openChatWindow();
        QVERIFY(a != b);
        QCOMPARE(a->windowTitle(), QStringLiteral("ZeltoWorks Log Viewer"));
        QCOMPARE(chat->windowTitle(), QStringLiteral("Zelto CLI"));
        QCOMPARE(a->size(), QSize(800, 600));
        QPointer<QWidget> closed = a;
        a->close();
        QTRY_VERIFY(closed.isNull());
        QVERIFY(b->isVisible());
    }

    void onlyCallbackURLsReachTheHandler()
    {
        QList<QUrl> received;
        app->setOAuthCallbackHandler([&](const QUrl &url) { received << url; });
        app->start({QStringLiteral("zeltoworks"), QStringLiteral("zeltoworks://oauth/callback?code=1")});
        app->handleURL(QStringLiteral("ZeltoWorks://oauth/callback"));
        app->handleURL(QStringLiteral("zeltoworks://elsewhere"));
        QCOMPARE(received, QList<QUrl>{QUrl(QStringLiteral("zeltoworks://oauth/callback?code=1"))});
    }
};

QTEST_MAIN(ZeltoWorksAppTest)
#include "tst_ZeltoWorksApp.moc"
