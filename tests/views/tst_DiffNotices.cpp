// What the diff view says when the lines cannot say it all: binary files, merge conflicts,
// text that is not UTF-8, special files. Each is a real repository, never "No Changes".
#include "support/QtTestMain.h"
#include <support/GitRepoFixture.h>
#include <support/LoadingDiff.h>
#include <support/ScratchFolder.h>
#include <ViewModels/Diff/DiffDisplayOptions.h>
#include "Services/Preferences.h"
#include "ViewModels/Diff/DiffViewModel.h"
#include <Views/Diff/DiffView.h>

#include <QLabel>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Opens the repository before handing it out, so one that cannot open is reported here with its
// path rather than later as a diff that does not load.
std::shared_ptr<Repository> opened(const QString &path)
{
    auto repository = std::make_shared<Repository>(std::make_shared<GitRunner>(), path);
    if (!repository->open())
        GitRepoFixture::fail(QStringLiteral("cannot open ") + path);
    return repository;
}

} // namespace

// Each test makes its repository on disk, shows a DiffView over one file of it, waits for
// displayUpdated, and only then reads the presenter's body and the notice label.
class tst_DiffNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Test mode points QStandardPaths at separate test locations, which keeps the user's own
    // settings and data out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The notice column holds only a part of the text, since the test matches it with contains().
    // The file names have to be ones the test below writes.
    void eachChangeShowsItsNoticeAboveTheDiff_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("notice");
        QTest::newRow("binary") << "image.png" << "Binary file differs";
        QTest::newRow("Latin-1") << "latin.txt" << "shown as Latin-1";
        QTest::newRow("conflict") << "conflict.txt" << "unresolved merge conflicts";
        QTest::newRow("staged rename") << "renamed.txt" << "Renamed from original.txt, with its content unchanged.";
    }
    void eachChangeShowsItsNoticeAboveTheDiff()
    {
        QFETCH(QString, file);
        QFETCH(QString, notice);
        ScratchFolder scratch;
        // The notices are the subject here; no AI client is set up.
        scratch.prefs().setValue("enableAIFeatures", false);
        DiffDisplayOptions options(scratch.prefs(), {});
        GitRepoFixture repo;
        // The length is given because the bytes include a NUL: without it the array would end
        // after "PNG", and the two versions of the image would be the same.
        repo.write("image.png", QByteArray("\x89PNG\0\1", 6));
        // A lone 0xE9 followed by a newline is not valid UTF-8, but in Latin-1 it is a letter.
        repo.write("latin.txt", "caf\xe9\n");
        repo.write("conflict.txt", "base\n");
        repo.write("original.txt", "one\ntwo\nthree\n");
        repo.commitAll("base");
        // The merge runs on a clean tree. The edits and the staged rename come after it, because
        // git refuses to merge over staged changes.
        QVERIFY(repo.mergeWithConflictOn("conflict.txt"));
        repo.write("image.png", QByteArray("\x89PNG\0\2", 6));
        repo.write("latin.txt", "cr\xe8me\n");
        repo.git({"mv", "--", "original.txt", "renamed.txt"});

        DiffView view(loadingDiff(repo.absolutePath(file), DiffViewModel::repositoryDiff(opened(repo.path()))), options);
        // wait() counts only signals that arrive while it runs, so the test relies on the load
        // finishing through the event loop after show().
        QSignalSpy updated(&view, &DiffView::displayUpdated);
        view.resize(800, 500);
        view.show();
        QVERIFY(updated.wait(20000));
        // The notice stands above a diff that is still shown, not in its place.
        QCOMPARE(view.viewModel()->presenter().body(), DiffViewPresenter::Body::diff);
        auto *label = view.findChild<QLabel *>(QStringLiteral("diffNotice"));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        QVERIFY2(label->text().contains(notice), qPrintable(label->text()));
    }

    void aFifoSaysWhatItIsInsteadOfBlocking()
    {
        ScratchFolder scratch;
        // The notices are the subject here; no AI client is set up.
        scratch.prefs().setValue("enableAIFeatures", false);
        DiffDisplayOptions options(scratch.prefs(), {});
        GitRepoFixture repo;
        // Opening a FIFO to read blocks until a writer comes, and none does here. A load that read
        // the file would run into the timeout below.
        QVERIFY(::mkfifo(QFile::encodeName(repo.absolutePath("pipe")).constData(), 0644) == 0);
        DiffView view(loadingDiff(repo.absolutePath("pipe"), DiffViewModel::repositoryDiff(opened(repo.path()))), options);
        QSignalSpy updated(&view, &DiffView::displayUpdated);
        view.show();
        QVERIFY(updated.wait(20000));
        QCOMPARE(view.viewModel()->presenter().body(), DiffViewPresenter::Body::error);
        QVERIFY(view.viewModel()->result().errorMessage->contains("named pipe"));
    }

    void aPlainDiffHasNoNotice()
    {
        ScratchFolder scratch;
        // The notices are the subject here; no AI client is set up.
        scratch.prefs().setValue("enableAIFeatures", false);
        DiffDisplayOptions options(scratch.prefs(), {});
        GitRepoFixture repo;
        repo.write("a.txt", "one\n");
        repo.commitAll("base");
        repo.write("a.txt", "uno\n");
        DiffView view(loadingDiff(repo.absolutePath("a.txt"), DiffViewModel::repositoryDiff(opened(repo.path()))), options);
        QSignalSpy updated(&view, &DiffView::displayUpdated);
        view.show();
        QVERIFY(updated.wait(20000));
        // The label is part of the view even without a notice, so its visibility is checked and
        // not its absence.
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("diffNotice"))->isVisible());
    }
};

ZW_QTEST_MAIN(tst_DiffNotices)
#include "tst_DiffNotices.moc"
