// The build a window says it is: the about sheet and the status bar show the number the build
// stamped into the program, not a constant.
#include "support/QtTestMain.h"
#include <ContentView.h>
#include "Services/AppLaunch.h"
#include "Services/Preferences.h"
#include "ViewModels/Help/AboutPresenter.h"
#include "ViewModels/MainWindow/MainWindowViewModel.h"
#include <WindowManagement/AppState.h>
#include <WindowManagement/WindowState.h>
#include <support/TestServices.h>

#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

class AboutBuildTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theAboutSheetAndTheStatusBarShowTheStampedBuild()
    {
        // This tree is a git checkout, so the build names a commit, never the default "1".
        const QString build = AppLaunch::buildNumber();
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9._+~-]+$")).match(build).hasMatch());
        QVERIFY2(build != QStringLiteral("1") && build != QStringLiteral("0"), qPrintable(build));

        TestServices services;
        services.prefs().setValue("OperationMode", "Code Mode");
        AppState app(services.prefs());
        ContentView view(app, services);
        view.show();
        const QString version = QCoreApplication::applicationVersion();
        QCOMPARE(view.findChild<QLabel *>("statusVersion")->text(),
                 QStringLiteral("v%1 (%2)").arg(version.isEmpty() ? QStringLiteral("1.1.0") : version, build));
        view.model().windowState().setShowingAbout(true);
        QLabel *line = nullptr;
        QTRY_VERIFY((line = view.findChild<QLabel *>("aboutVersion")) && line->isVisible());
        QCOMPARE(line->text(), AboutPresenter::versionLine(version, build));
        QVERIFY(line->text().endsWith(QStringLiteral("(") + build + QStringLiteral(")")));
    }
};

ZW_QTEST_MAIN(AboutBuildTest)
#include "tst_AboutBuild.moc"
