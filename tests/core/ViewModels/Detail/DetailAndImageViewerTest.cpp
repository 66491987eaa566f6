/*
 * Checks two models behind the detail pane without building a view. DetailViewModel turns a
 * selected path, the wish for a diff and the file's presence into a kind of content, tells
 * listeners when that changes, and holds a DiffViewModel while a diff is shown. Its tests count
 * signals as well as results, because a needless signal would rebuild the pane. ImageViewerModel
 * is tested for its zoom and fit arithmetic, and for how it rewrites or refuses SVG drawings
 * before they are shown.
 */
#include "ViewModels/Detail/DetailContent.h"
#include "ViewModels/Detail/DetailViewModel.h"
#include "ViewModels/Diff/DiffViewModel.h"
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/RepositoryViewModelFixture.h"
#include "ViewModels/Editor/ImageViewerModel.h"
#include <QBuffer>
#include <QTest>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

// The rows fix which rule wins. No file gives the empty state even if a diff was asked for, and a
// gone file stays gone with or without a diff. Next a wanted diff beats both deletion and file
// type, deletion beats file type, and the extension decides last, ignoring case. Extensions not
// treated as markdown or image, such as .gz and .icns, fall to code.
TEST(DetailViewModel, ChoosesTheViewPerFileKind)
{
    using K = DetailContentKind;
    // Lets the rows for gone files spell out !deleted, which is false: git has no deletion to show
    // for them.
    constexpr bool deleted = true;
    struct Row {
        std::optional<QString> file;
        bool showDiff;
        bool deleted;
        K expected;
        // Has a default so that rows about other files can leave it out.
        bool gone = false;
    };
    const Row rows[] = {
        {std::nullopt, false, false, K::emptyState}, {std::nullopt, true, false, K::emptyState},
        {"/r/README.MD", false, false, K::markdown},  {"/r/notes.markdown", false, false, K::markdown},
        {"/r/Photo.JPG", false, false, K::image},     {"/r/logo.svg", false, false, K::image},
        {"/r/icon.heic", false, false, K::image},     {"/r/Makefile", false, false, K::code},
        {"/r/archive.tar.gz", false, false, K::code}, {"/r/app.icns", false, false, K::code},
        {"/r/Photo.JPG", true, false, K::diff},       {"/r/README.md", true, false, K::diff},
        {"/r/v1.2/notes", false, false, K::code}, // a dot in a folder name is no extension
        // A deleted file has nothing to edit or view: it says so, and its diff shows what went.
        {"/r/old-notes.md", false, true, K::deleted}, {"/r/logo.png", false, true, K::deleted},
        {"/r/main.cpp", false, true, K::deleted},     {"/r/old-notes.md", true, true, K::diff},
        // Gone with nothing for git to show (an untracked file removed): a diff would read
        // "No Changes", so the pane says the file no longer exists, diff or not.
        {"/r/token.txt", false, !deleted, K::gone, true}, {"/r/token.txt", true, !deleted, K::gone, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file.value_or("(none)").toStdString());
        // gone is tested first, so it decides whatever the row's deleted flag says.
        const FilePresence presence = row.gone      ? FilePresence::gone
                                      : row.deleted ? FilePresence::deleted
                                                    : FilePresence::present;
        EXPECT_EQ(DetailViewModel::kindFor(row.file, row.showDiff, presence), row.expected);
    }
    EXPECT_EQ(DetailContent::goneTitle("/r/docs/token.txt"), "token.txt no longer exists");
    EXPECT_EQ(DetailContent::deletedTitle("/r/docs/old-notes.md"), "old-notes.md was deleted");
    EXPECT_EQ(DetailContent::deletedMessage(),
              "The file is no longer in the working tree, so there is nothing to open. Its diff shows what was removed.");
}

TEST(DetailViewModel, DecidesTheKindAndTheDiffSourceOnceForThePane)
{
    DetailViewModel model;
    // The counters run through the whole test. rebuilt goes to 1 with markdown, stays there for
    // the repeated selection, and reaches 2 with deleted, 3 with the diff and 4 with the empty
    // path.
    int rebuilt = 0;
    int reopened = 0;
    QObject::connect(&model, &DetailViewModel::contentChanged, [&] { ++rebuilt; });
    QObject::connect(&model, &DetailViewModel::repositoryChanged, [&] { ++reopened; });
    EXPECT_EQ(model.kind(), DetailContentKind::emptyState);
    EXPECT_FALSE(model.diffSource()) << "no repository: nothing to compare";

    model.setSelection(QStringLiteral("/r/notes.md"), false, FilePresence::present);
    EXPECT_EQ(model.kind(), DetailContentKind::markdown);
    model.setSelection(QStringLiteral("/r/notes.md"), false, FilePresence::present);
    EXPECT_EQ(rebuilt, 1) << "the same selection again changes nothing";
    model.setSelection(QStringLiteral("/r/notes.md"), false, FilePresence::deleted);
    EXPECT_EQ(model.kind(), DetailContentKind::deleted) << "the file went: no editor on it";
    model.setSelection(QStringLiteral("/r/notes.md"), true, FilePresence::deleted);
    EXPECT_EQ(model.kind(), DetailContentKind::diff);
    model.setSelection(QString(), true, FilePresence::present);
    EXPECT_EQ(model.kind(), DetailContentKind::emptyState) << "an empty path is no selection";
    EXPECT_EQ(rebuilt, 4);

    GitRepoFixture repo;
    repo.write("a.txt", "one\n");
    repo.commitAll("base");
    // The committed line is "one" and the working tree has "two", which gives the diff one removed
    // and one added line.
    repo.write("a.txt", "two\n");
    model.setRepository(sharedOpenedAt(repo.path()));
    EXPECT_EQ(model.repositoryRoot(), repo.path());
    // Setting a repository sends both signals, even though nothing is selected at this point.
    EXPECT_EQ((std::pair{reopened, rebuilt}), (std::pair{1, 5}));
    const DiffSource diff = model.diffSource();
    ASSERT_TRUE(diff);
    // The source takes an absolute path. Only the end of the text is compared, so the header lines
    // of the diff do not matter here.
    EXPECT_TRUE(valueOf(diff(repo.absolutePath("a.txt"))).text.endsWith("-one\n+two\n"));
    // Loaded again (a refresh after a branch switch): the same tree, nothing to rebuild.
    model.setRepository(sharedOpenedAt(repo.path()));
    EXPECT_EQ((std::pair{reopened, rebuilt}), (std::pair{1, 5}));
    // Dropping the repository counts as a change of repository: both signals come once more, and
    // the diff source is empty again.
    model.setRepository(nullptr);
    EXPECT_EQ((std::pair{reopened, rebuilt}), (std::pair{2, 6}));
    EXPECT_FALSE(model.diffSource());
}

// The pane's model makes the diff's view model when a diff is selected, starts its load with no
// view built, and keeps it while that file stays selected: a refresh of the window's repository loads the same one again, so the
// open diff shows the new lines without a new view; another file, or leaving the diff, lets it go.
class DetailDiffFollowsRefreshes : public RepositoryViewModelFixture {};

TEST_F(DetailDiffFollowsRefreshes, OneDiffViewModelPerSelectedDiffReloadedByEachRefresh)
{
    GitRepoFixture repo;
    repo.write("a.txt", "one\n");
    repo.write("b.txt", "bee\n");
    repo.commitAll("base");
    ASSERT_TRUE(load(repo.path()));
    // Built on the window's repository model, the pane has its root at once, without a call to
    // setRepository().
    DetailViewModel detail(*model);
    EXPECT_EQ(detail.repositoryRoot(), repo.path()) << "it follows the repository its window holds";
    EXPECT_EQ(detail.diff(), nullptr);

    const QString a = repo.absolutePath("a.txt");
    detail.setSelection(a, false, FilePresence::present);
    EXPECT_EQ(detail.diff(), nullptr) << "an editor is shown: no diff is loaded";
    int rebuilt = 0;
    // Connected after the first selection, so the count starts with the change from editor to
    // diff.
    QObject::connect(&detail, &DetailViewModel::contentChanged, [&] { ++rebuilt; });
    detail.setSelection(a, true, FilePresence::present);
    // Holding a shared pointer keeps this view model alive after the pane lets it go. A later one
    // therefore cannot get the same address, and the comparisons below really tell two objects
    // apart.
    const std::shared_ptr<DiffViewModel> diff = detail.diff();
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->filePath(), a);
    EXPECT_TRUE(diff->hasStarted()) << "choosing the diff loads it: no view is needed";
    // hasStarted() is true straight after the selection, but the result comes later, so the test
    // lets events run for up to 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return diff->hasLoaded(); }, 20000));
    // The file still equals the commit, so the diff loads with nothing to show.
    EXPECT_EQ(diff->presenter().body(), DiffViewPresenter::Body::noChanges);

    repo.write("a.txt", "one\ntwo\n");
    // The spy must exist before the refresh, or a load that ends early would go unseen.
    QSignalSpy loaded(diff.get(), &DiffViewModel::loaded);
    ASSERT_TRUE(refresh());
    // wait() returns true only for a signal sent after it is called, so the count is looked at
    // first in case the load has already ended.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(20000)) << "the refresh loads the open diff again";
    EXPECT_EQ(detail.diff(), diff) << "the same view model, so the same view";
    EXPECT_EQ(rebuilt, 1) << "nothing for the pane to rebuild";
    EXPECT_EQ(diff->presenter().body(), DiffViewPresenter::Body::diff);
    EXPECT_EQ(diff->presenter().addedCount(), 1);
    // The first argument of the first loaded signal tells whether the content differs from the
    // load before; here one line was added.
    EXPECT_TRUE(loaded.first().first().toBool()) << "the new lines count as a change";

    EXPECT_EQ(detail.kindAfter(a, true, FilePresence::deleted), std::nullopt)
        << "deleted under an open diff: nothing changes";
    // The presence changes but the kind stays diff, so the pane must keep the same view model.
    detail.setSelection(a, true, FilePresence::deleted);
    EXPECT_EQ(detail.diff(), diff);

    // Another file has a diff of its own; leaving the diff lets it go.
    const QString b = repo.absolutePath("b.txt");
    // The kind is diff before and after, so it is the new path alone that calls for another view
    // model.
    detail.setSelection(b, true, FilePresence::present);
    ASSERT_NE(detail.diff(), nullptr);
    EXPECT_NE(detail.diff(), diff);
    EXPECT_EQ(detail.diff()->filePath(), b);
    detail.setSelection(b, false, FilePresence::present);
    EXPECT_EQ(detail.diff(), nullptr);
    ASSERT_TRUE(refresh()) << "a refresh without an open diff loads nothing";
}

// The window asks the pane what it would move to, and asks its editor with that kind before
// the pane moves: nothing that stays as shown is asked about.
TEST(DetailViewModel, SaysWhatASelectionWouldShowBeforeItMoves)
{
    using K = DetailContentKind;
    DetailViewModel detail;
    // kindAfter() answers with the kind the pane would change to, or std::nullopt when it would
    // stay as it is.
    EXPECT_EQ(detail.kindAfter(QStringLiteral("/r/notes.md"), false, FilePresence::present), K::markdown);
    EXPECT_EQ(detail.kind(), K::emptyState) << "asking moves nothing";
    detail.setSelection(QStringLiteral("/r/notes.md"), false, FilePresence::present);
    EXPECT_EQ(detail.kindAfter(QStringLiteral("/r/notes.md"), false, FilePresence::present), std::nullopt);
    EXPECT_EQ(detail.kindAfter(QStringLiteral("/r/main.cpp"), true, FilePresence::present), K::diff);
    // An empty path wins over the wish for a diff, just as it does in setSelection().
    EXPECT_EQ(detail.kindAfter(QString(), true, FilePresence::present), K::emptyState);
    // After all the questions the pane still has its kind and file, and no diff view model was
    // made for the diff that was asked about.
    EXPECT_EQ(detail.kind(), K::markdown);
    EXPECT_EQ(detail.selectedFile(), "/r/notes.md");
    EXPECT_EQ(detail.diff(), nullptr);
}

// Names are matched exactly: "Claude-Code" differs from a known name by its capitals alone and
// still gives "Unknown", as does an empty name.
TEST(DetailContent, ProviderNames)
{
    EXPECT_EQ(DetailContent::providerName("zelto-cli"), "Zelto CLI");
    EXPECT_EQ(DetailContent::providerName("claude-code"), "Claude Code");
    EXPECT_EQ(DetailContent::providerName("grok-api"), "Grok API");
    EXPECT_EQ(DetailContent::providerName("Claude-Code"), "Unknown");
    EXPECT_EQ(DetailContent::providerName(""), "Unknown");
}

TEST(ImageViewerModel, ZoomLabelSequencesAreClamped)
{
    // Takes the zoom step as a pointer to member function and notes the label after every click,
    // so one helper serves both directions and shows the values on the way, not just the last one.
    auto clicks = [](ImageViewerModel &model, void (ImageViewerModel::*step)(), int n) {
        QStringList labels;
        for (int i = 0; i < n; ++i) {
            (model.*step)();
            labels << model.percentageText();
        }
        return labels.join(' ');
    };
    ImageViewerModel out;
    // Nine clicks lead from 100% to 10%; the last two show that the scale stops there.
    EXPECT_EQ(clicks(out, &ImageViewerModel::zoomOut, 11), "90% 80% 70% 60% 50% 40% 30% 20% 10% 10% 10%");
    out.actualSize();
    EXPECT_EQ(out.percentageText(), "100%");
    // From exactly 0.1, the floating-point steps show 89% and 99%.
    ImageViewerModel floor;
    // Twenty clicks are more than the nine needed, so the scale rests on its lower limit and not
    // on a sum of steps close to it.
    for (int i = 0; i < 20; ++i)
        floor.zoomOut();
    // The label cuts the fraction off instead of rounding it. A sum just below 0.9 therefore reads
    // 89%, and a change to rounding would alter this sequence.
    EXPECT_EQ(clicks(floor, &ImageViewerModel::zoomIn, 11), "20% 30% 40% 50% 60% 70% 80% 89% 99% 109% 120%");
    ImageViewerModel top;
    const QStringList toTop = clicks(top, &ImageViewerModel::zoomIn, 42).split(' ');
    // Skips 38 labels and looks at clicks 39 to 42. Forty steps of 10% from 100% end a hair below
    // 500%, shown as 499%; the next click reaches the limit and the last one stays there.
    EXPECT_EQ(toTop.mid(38), (QStringList{"489%", "499%", "500%", "500%"}));
}

TEST(ImageViewerModel, FitArithmetic)
{
    struct Row {
        QSizeF image, area;
        // Left empty where no fit is possible; then the label alone is checked.
        std::optional<double> scale;
        const char *label;
    };
    // The fit is nine tenths of the smaller side ratio, with that ratio held to at most 1. For
    // 4000 × 1000 in 1000 × 800 the ratios are 0.25 and 0.8, so the scale is 0.25 × 0.9 = 0.225,
    // shown as 22%. For 100 × 50 the ratios are 10 and 16, both held to 1, which gives 0.9. A zero
    // side in the image or the area leaves the scale at 100%.
    const Row rows[] = {
        {{4000, 1000}, {1000, 800}, 0.225, "22%"},
        {{20000, 1000}, {1000, 800}, 0.045, "4%"},
        {{100, 50}, {1000, 800}, 0.9, "90%"}, // never enlarged
        {{100, 50}, {0, 800}, std::nullopt, "100%"},
        {{0, 50}, {1000, 800}, std::nullopt, "100%"},
    };
    for (const Row &row : rows) {
        ImageViewerModel model;
        model.setLoaded(row.image);
        model.setVisibleArea(row.area);
        model.fitToView();
        if (row.scale) {
            EXPECT_DOUBLE_EQ(model.scale(), *row.scale);
        }
        EXPECT_EQ(model.percentageText(), row.label);
    }
    // A tiny fit is below the zoom floor; one zoom-out click enlarges it to 10%.
    ImageViewerModel huge;
    huge.setLoaded({20000, 1000});
    huge.setVisibleArea({1000, 800});
    huge.fitToView();
    // The fit is 0.045, and a step of 0.1 down would go below zero, so the lower limit of 0.1
    // applies.
    huge.zoomOut();
    EXPECT_EQ(huge.percentageText(), "10%");
}

TEST(ImageViewerModel, ErrorsClearTheImageButZoomStillWorks)
{
    ImageViewerModel model;
    // Fractional sizes lose their fraction in the label: 640.7 reads 640.
    model.setLoaded({640.7, 480.2});
    EXPECT_EQ(model.sizeText(), "640 × 480");
    model.startLoading();
    model.setError(ImageViewerModel::unsupportedFormatMessage());
    EXPECT_EQ(model.sizeText(), "");
    EXPECT_EQ(model.errorMessage(), "Unsupported image format or corrupted file");
    model.fitToView(); // nothing without an image
    // The label goes from 100% to 110%, which shows that the fit before it changed nothing.
    model.zoomIn();
    EXPECT_EQ(model.percentageText(), "110%");
}

TEST(ImageViewerModel, DrawingsLoseEveryReferenceOutsideThemselves)
{
    // Makes a real one-pixel PNG in memory, so the embedded picture that must be kept is a valid
    // one and needs no file.
    const QByteArray png = [] {
        QImage dot(1, 1, QImage::Format_RGB32);
        dot.fill(Qt::red);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        dot.save(&buffer, "PNG");
        return buffer.data().toBase64();
    }();
    // A drawing that names a file itself. Embedded in another drawing, it would carry that
    // reference in where the outer text does not show it.
    const QByteArray innerDrawing = QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><image href='/tmp/fifo'/></svg>").toBase64();
    struct Row {
        const char *name;
        QByteArray svg;
        QStringList kept;    // substrings of the rewritten drawing
        QStringList dropped; // substrings it no longer holds
    };
    const QByteArray open = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                            "width='8' height='8'>";
    // References go but their elements stay, so "<image" and the width survive. In the third row
    // the second picture is labelled PNG but holds a drawing, and both are dropped: the label does
    // not decide. In the last row the entity is replaced by its value, giving fill="red", before
    // its declaration goes. The kept pieces have double quotes although the input has single ones,
    // because the drawing is written anew.
    const Row rows[] = {
        {"files, devices and addresses named by pictures",
         open + "<image xlink:href='/tmp/fifo' width='8' height='8'/><image href='file:///dev/zero'/>"
                "<image xlink:href=' http://127.0.0.1:9/x.png'/><use xlink:href='other.svg#a'/></svg>",
         {"<image", "width=\"8\""},
         {"fifo", "/dev/zero", "127.0.0.1", "other.svg"}},
        {"references inside the drawing and pictures written into it",
         open + "<defs><rect id='a' width='2' height='2'/></defs><use xlink:href='#a'/>"
                "<image xlink:href='data:image/png;base64," + png + "'/></svg>",
         {"xlink:href=\"#a\"", "data:image/png;base64,"},
         {}},
        {"a picture that is itself a drawing",
         open + "<image href='data:image/svg+xml;base64," + innerDrawing + "'/>"
                "<image href='data:image/png;base64," + innerDrawing + "'/></svg>",
         {"<image"},
         {"data:"}},
        {"style sheets by address, and the document type with its entities",
         "<?xml version='1.0'?><?xml-stylesheet type='text/css' href='/etc/passwd'?>"
         "<!DOCTYPE svg [<!ENTITY colour 'red'>]>" + open + "<rect fill='&colour;' width='8' height='8'/></svg>",
         {"fill=\"red\""},
         {"stylesheet", "/etc/passwd", "DOCTYPE", "ENTITY"}},
    };
    for (const Row &row : rows) {
        const std::optional<QByteArray> inert = ImageViewerModel::svgWithoutExternalReferences(row.svg);
        // Must be fatal, since the checks below dereference the result.
        ASSERT_TRUE(inert.has_value()) << row.name;
        for (const QString &piece : row.kept)
            EXPECT_TRUE(inert->contains(piece.toUtf8())) << row.name << ": lost " << qPrintable(piece) << "\n"
                                                         << inert->constData();
        for (const QString &piece : row.dropped)
            EXPECT_FALSE(inert->contains(piece.toUtf8())) << row.name << ": kept " << qPrintable(piece) << "\n"
                                                          << inert->constData();
    }
}

TEST(ImageViewerModel, DrawingsTooLargeToDrawOrBrokenAreRefused)
{
    // Ten levels of ten copies of the level below: ten billion rectangles from a few hundred bytes.
    QByteArray fanOut = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'><defs>"
                        "<rect id='l0' width='1' height='1'/>";
    // Level 1 points ten times at the rectangle l0, level 2 ten times at level 1, and so on.
    // Drawing l10 once would mean 10 to the power of 10 rectangles.
    for (int level = 1; level <= 10; ++level) {
        fanOut += "<g id='l" + QByteArray::number(level) + "'>";
        for (int i = 0; i < 10; ++i)
            fanOut += "<use xlink:href='#l" + QByteArray::number(level - 1) + "'/>";
        fanOut += "</g>";
    }
    fanOut += "</defs><use xlink:href='#l10'/></svg>";
    // Group a uses b and b uses a, so following the references would never end. It is written with
    // plain href, where the drawing above has xlink:href.
    const QByteArray loop = "<svg xmlns='http://www.w3.org/2000/svg'><g id='a'><use href='#b'/></g>"
                            "<g id='b'><use href='#a'/></g></svg>";
    // 5000 groups inside one another, with no reference and nothing to draw: the depth alone must
    // be enough for a refusal.
    const QByteArray deep = "<svg xmlns='http://www.w3.org/2000/svg'>" + QByteArray("<g>").repeated(5000)
        + QByteArray("</g>").repeated(5000) + "</svg>";
    struct Row {
        const char *name;
        QByteArray svg;
        QString message;
    };
    // The message depends on the reason. Well-formed drawings that are too much to draw are called
    // too complex, while text that does not parse, or is empty, gets the message for unsupported
    // files.
    const Row rows[] = {
        {"copies of copies", fanOut, ImageViewerModel::drawingTooComplexMessage()},
        {"a loop of references", loop, ImageViewerModel::drawingTooComplexMessage()},
        {"nesting without end", deep, ImageViewerModel::drawingTooComplexMessage()},
        {"not XML", "<svg><rect></svg>", ImageViewerModel::unsupportedFormatMessage()},
        {"empty", "", ImageViewerModel::unsupportedFormatMessage()},
    };
    for (const Row &row : rows) {
        QString refusal;
        // The second argument receives the reason for the refusal. It can be left out, as in the
        // test above, where a drawing is expected back.
        EXPECT_EQ(ImageViewerModel::svgWithoutExternalReferences(row.svg, &refusal), std::nullopt) << row.name;
        EXPECT_EQ(refusal, row.message) << row.name;
    }
}
