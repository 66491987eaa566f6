#include <Services/Preferences.h>
#include <ViewModels/FileChangeSummaryPresenter.h>
#include <Views/Tree/FileChangeSection.h>
#include <Views/Tree/FileChangeSummaryView.h>

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList countTexts(const QWidget &panel)
{
    QStringList texts;
    for (const QLabel *label : panel.findChildren<QLabel *>("count"))
        texts << label->text();
    return texts;
}
QStringList sectionTitles(const QWidget &panel)
{
    QStringList titles;
    for (const FileChangeSection *s : panel.findChildren<FileChangeSection *>())
        titles << s->title();
    return titles;
}
} // namespace

class FileChangeSummaryViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsOnlyNonEmptyKindsAndFollowsNewSummaries()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        FileChangeSummaryView panel(prefs);
        panel.show();
        FileChangeSummary summary;
        summary.untrackedFiles = {"/r/a.txt", "/r/docs/b.md"};
        panel.setSummary(summary);
        QCOMPARE(countTexts(panel), QStringList{"2 Untracked"});
        QCOMPARE(sectionTitles(panel), QStringList{"Untracked Files"});

        summary.modifiedFiles = {"/r/m.c"};
        summary.deletedFiles = {"/r/d.c"};
        summary.untrackedFiles.clear();
        panel.setSummary(summary);
        QCOMPARE(countTexts(panel), (QStringList{"1 Modified", "1 Deleted"}));
        QCOMPARE(sectionTitles(panel), (QStringList{"Modified Files", "Deleted Files"}));
        QCOMPARE(panel.listHeight(), 200);
    }

    void collapseIsRememberedAndSectionsGoAway()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        FileChangeSummary summary;
        summary.modifiedFiles = {"/r/m.c"};
        {
            FileChangeSummaryView panel(prefs);
            panel.setSummary(summary);
            panel.show();
            QVERIFY(panel.isExpanded());
            panel.toggleExpanded();
            QVERIFY(!panel.isExpanded());
            QVERIFY(sectionTitles(panel).isEmpty());
        }
        QCOMPARE(prefs.value(FileChangeSummaryPresenter::expandedKey()).toBool(), false);
        FileChangeSummaryView reopened(prefs);
        reopened.setSummary(summary);
        reopened.show();
        QVERIFY(!reopened.isExpanded());
    }

    void sharedHeightFollowsThePreference()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        FileChangeSummaryView a(prefs), b(prefs);
        a.show();
        b.show();
        prefs.setValue(FileChangeSummaryPresenter::heightKey(), 320.0);
        QCOMPARE(a.listHeight(), 320);
        QCOMPARE(b.listHeight(), 320);
    }

    void onlyTheUntrackedSectionOffersActionsAndRowsSelect()
    {
        FileChangeSection untracked("Untracked Files", "questionmark.circle.fill", Qt::blue, {"/r/a.txt"}, nullptr);
        FileChangeSection almost("untracked files", "questionmark.circle.fill", Qt::blue, {"/r/a.txt"}, nullptr);
        std::unique_ptr<QMenu> menu(untracked.buildRowMenu("/r/a.txt", nullptr));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QString("Add to Git"));
        QCOMPARE(menu->actions()[1]->text(), QString("Add to .gitignore"));
        QVERIFY(!almost.buildRowMenu("/r/a.txt", nullptr));

        QSignalSpy selected(&almost, &FileChangeSection::fileSelected);
        almost.clickFile("/r/a.txt");
        QCOMPARE(selected.count(), 1);
        QCOMPARE(almost.selectedFile(), QString("/r/a.txt"));
    }
};

QTEST_MAIN(FileChangeSummaryViewTest)
#include "tst_FileChangeSummaryView.moc"
