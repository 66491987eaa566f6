/*
 * Checks how the diff of one file is loaded and how a summary of a diff is requested and shown.
 * DiffViewModel gets its diff from a function passed in, either over a real repository or a stub,
 * and reports through a signal that the tests wait for in the event loop. DiffSummaryModel sends
 * its requests through a backend of functions, and FakeAssistant keeps their callbacks so that a
 * test chooses when and how each is answered. The diff content has to be set before generate()
 * sends anything, and the risks are requested only after the summary has arrived.
 */
#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/ScratchFolder.h"

#include "Git/Repository.h"
#include "Services/AnthropicClient.h"
#include "ViewModels/Diff/DiffSummaryModel.h"
#include "ViewModels/Diff/DiffViewModel.h"

#include <QSignalSpy>
#include <Platform/Background.h>
#include <gtest/gtest.h>

namespace {

// The spy is connected before load() so the signal is recorded. wait() counts only signals that
// arrive while it runs, so the result has to be delivered through the event loop, not from inside
// load().
void waitLoaded(DiffViewModel &model)
{
    QSignalSpy loaded(&model, &DiffViewModel::loaded);
    model.load();
    ASSERT_TRUE(loaded.wait(10000));
}

} // namespace

TEST(DiffViewModel, ShowsTheDiffOfARealChangeWithItsCounts)
{
    GitRepoFixture repo;
    repo.write("a.txt", "one\ntwo\nthree\n");
    repo.commitAll("first");
    repo.write("a.txt", "one\nTWO\nthree\nfour\n");
    DiffViewModel model(repo.absolutePath("a.txt"), DiffViewModel::repositoryDiff(sharedOpenedAt(repo.path())));
    waitLoaded(model);
    EXPECT_EQ(model.presenter().body(), DiffViewPresenter::Body::diff);
    // "two" became "TWO", one removal and one addition, and "four" is a second addition.
    EXPECT_EQ(model.presenter().addedCount(), 2);
    EXPECT_EQ(model.presenter().removedCount(), 1);
    EXPECT_TRUE(model.showSideBySide());

    repo.write("b.txt", "same\n");
    repo.commitAll("second");
    // b.txt is committed exactly as it stands on disk, so its diff is empty.
    DiffViewModel unchanged(repo.absolutePath("b.txt"), DiffViewModel::repositoryDiff(sharedOpenedAt(repo.path())));
    waitLoaded(unchanged);
    EXPECT_EQ(unchanged.presenter().body(), DiffViewPresenter::Body::noChanges);
}

TEST(DiffViewModel, LoadingAgainFollowsTheFileAndSaysWhetherAnythingChanged)
{
    GitRepoFixture repo;
    repo.write("a.txt", "one\ntwo\n");
    repo.commitAll("first");
    DiffViewModel model(repo.absolutePath("a.txt"), DiffViewModel::repositoryDiff(sharedOpenedAt(repo.path())));
    // Set before the first load, so that the check further down covers a choice that has lived
    // through several loads.
    model.setShowSideBySide(false);
    QSignalSpy loaded(&model, &DiffViewModel::loaded);
    // Clearing the spy first makes first() the signal of this load, whose first argument says
    // whether anything changed. A failed EXPECT does not stop the lambda, so the empty case is
    // handled before first() is called.
    auto loadAgain = [&] {
        loaded.clear();
        model.load();
        EXPECT_TRUE(loaded.wait(10000));
        return loaded.isEmpty() ? false : loaded.first().first().toBool();
    };
    EXPECT_TRUE(loadAgain()) << "the first load always counts as a change";
    EXPECT_EQ(model.presenter().body(), DiffViewPresenter::Body::noChanges);
    EXPECT_FALSE(loadAgain()) << "nothing changed on disk";

    repo.write("a.txt", "one\nTWO!\n");
    EXPECT_TRUE(loadAgain());
    EXPECT_EQ(model.presenter().body(), DiffViewPresenter::Body::diff);
    EXPECT_EQ(model.presenter().addedCount(), 1);
    EXPECT_FALSE(model.showSideBySide()) << "the chosen mode stays across loads";

    repo.commitAll("second");
    // The file on disk is untouched here; only the commit it is compared with has moved. Comparing
    // file text alone would report no change.
    EXPECT_TRUE(loadAgain()) << "committed: the same text, but no diff any more";
    EXPECT_EQ(model.presenter().body(), DiffViewPresenter::Body::noChanges);
}

TEST(DiffViewModel, GitsFailureIsShownNotTheFileAsUnchanged)
{
    ScratchFolder scratch;
    const QString path = scratch.write("a.txt", "x\n");
    // The stub stands in for git and fails at once, so the test needs no broken repository. Both
    // strings carry git's own message, and the check below holds whichever of them is shown.
    DiffViewModel model(path, [](const QString &) -> GitOutcome<FileDiff> {
        return GitFailure{"fatal: bad object HEAD", "git diff failed in /r: fatal: bad object HEAD"};
    });
    waitLoaded(model);
    EXPECT_EQ(model.presenter().body(), DiffViewPresenter::Body::error);
    EXPECT_TRUE(model.result().errorMessage->contains("fatal: bad object HEAD"));
    EXPECT_EQ(model.presenter().addedCount(), 0);

    // Without a repository there is nothing to compare with, which counts as no changes and not as
    // an error.
    DiffViewModel noRepository(path, DiffViewModel::repositoryDiff(nullptr));
    waitLoaded(noRepository);
    EXPECT_EQ(noRepository.presenter().body(), DiffViewPresenter::Body::noChanges);
}

TEST(DiffViewModel, AStaleLoadIsDropped)
{
    ScratchFolder scratch;
    const QString path = scratch.write("a.txt", "x\n");
    // Atomic because the loader can run on another thread than the test. The count also gives each
    // call its own diff text.
    std::atomic<int> calls{0};
    DiffViewModel model(path, [&calls](const QString &) -> QString {
        return ++calls == 1 ? QStringLiteral("@@ -1 +1 @@\n-first\n+x\n") : QStringLiteral("@@ -1 +1 @@\n-second\n+x\n");
    });
    QSignalSpy loaded(&model, &DiffViewModel::loaded);
    model.load();
    model.load();
    ASSERT_TRUE(loaded.wait(10000));
    // Both loads have run and whatever they sent is delivered before counting: a stale result
    // still on its way would otherwise be missed, and the count pass without the check.
    ASSERT_TRUE(Background::finish(10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Both loaders really ran, so the single signal below means that a finished result was
    // dropped, not that a load was never started.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(loaded.count(), 1) << "only the newest load is applied";
}

TEST(DiffViewModel, SettingsRedrawOnlyWhatTheyChange)
{
    // No load is started in this test, so the empty loader is never needed and each signal comes
    // from a setter.
    DiffViewModel model(QStringLiteral("/r/a.txt"), {});
    QSignalSpy display(&model, &DiffViewModel::displayChanged);
    QSignalSpy aiBar(&model, &DiffViewModel::aiBarChanged);
    using D = DiffViewPresenter::Display;

    // The display starts as minimal side by side. Enhanced is the first change and unified the
    // second; the next two calls alter nothing visible, and going back to side by side is the
    // third.
    model.setUseEnhancedSideBySide(true);
    EXPECT_EQ(model.presenter().display(), D::enhancedSideBySide);
    model.setShowSideBySide(false);
    EXPECT_EQ(display.count(), 2);
    model.setUseEnhancedSideBySide(false);
    EXPECT_EQ(display.count(), 2) << "the unified list looks the same with either side-by-side view";
    model.setShowSideBySide(false);
    EXPECT_EQ(display.count(), 2);
    model.setShowSideBySide(true);
    EXPECT_EQ(model.presenter().display(), D::minimalSideBySide) << "the choice made while unified holds";

    model.setAIAvailability(true, false);
    EXPECT_EQ(aiBar.count(), 0) << "no bar without a key";
    model.setAIAvailability(true, true);
    EXPECT_TRUE(model.presenter().showsAIBar());
    model.setAIAvailability(false, true);
    // The bar appeared with (true, true) and went away with (false, true), which makes two
    // signals. The first call left it hidden and sent none.
    EXPECT_EQ(aiBar.count(), 2);
    EXPECT_EQ(display.count(), 3);
}

namespace {

/// Records the requests and lets the test answer them later, like the network would.
struct FakeAssistant {
    // Callbacks are kept in the order of the requests, so summaries[1] answers the second summary
    // asked for, even when another model sent it.
    QList<AnthropicClient::Callback<QString>> summaries;
    QList<AnthropicClient::Callback<QStringList>> risks;
    QStringList sent;
    QList<QObject *> cancelled; ///< whose requests were ended

    // The functions hold a pointer to this object, so it has to outlive every call made through
    // the backend. The context passed with a request is ignored, which means a stored callback can
    // still be called after its model was cancelled or deleted. Copies of the backend record into
    // the same lists.
    DiffSummaryModel::Backend backend()
    {
        return {[this](const QString &diff, QObject *, AnthropicClient::Callback<QString> done) {
                    sent << "summary:" + diff;
                    summaries << done;
                },
                [this](const QString &diff, QObject *, AnthropicClient::Callback<QStringList> done) {
                    sent << "risks:" + diff;
                    risks << done;
                },
                [this](QObject *context) { cancelled << context; }};
    }
};

} // namespace

TEST(DiffSummaryModel, AsksForSummaryThenRisksOneAfterTheOther)
{
    FakeAssistant fake;
    DiffSummaryModel model(fake.backend());
    model.generate();
    EXPECT_TRUE(fake.sent.isEmpty()) << "nothing is sent without a diff";
    model.setDiffContent("D");
    EXPECT_TRUE(model.canGenerate());
    model.generate();
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.canGenerate());
    EXPECT_EQ(fake.sent, QStringList({"summary:D"}));
    // Answering runs the model's handler directly, so the risk request is already recorded when
    // the call returns and no event loop is needed.
    fake.summaries[0](AnthropicResult<QString>(QStringLiteral("Renames a thing")));
    EXPECT_EQ(fake.sent, QStringList({"summary:D", "risks:D"}));
    EXPECT_TRUE(model.summary().isEmpty()) << "nothing shows until both replies are in";
    fake.risks[0](AnthropicResult<QStringList>(QStringList{"Breaks callers"}));
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.isExpanded());
    EXPECT_EQ(model.summary(), "Renames a thing");
    EXPECT_EQ(model.risks(), QStringList({"Breaks callers"}));
}

// A summary that does not come is not waited for forever: Cancel ends it and its request at
// once, the deadline at the latest, and a reply that comes after either is dropped.
TEST(DiffSummaryModel, CancelAndTheDeadlineEndAStalledSummary)
{
    FakeAssistant fake;
    DiffSummaryModel model(fake.backend());
    model.setDiffContent("D");
    model.cancel(); // nothing runs: nothing said
    EXPECT_TRUE(model.summary().isEmpty());
    model.generate();
    model.cancel();
    // The model passes itself as the context, which is how the backend can tell whose requests to
    // end.
    EXPECT_EQ(fake.cancelled, QList<QObject *>{&model});
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.canGenerate());
    EXPECT_EQ(model.summary(), "Summary cancelled.");
    fake.summaries[0](AnthropicResult<QString>(QStringLiteral("late")));
    EXPECT_EQ(fake.sent, QStringList({"summary:D"})) << "a cancelled run asks for nothing more";
    EXPECT_EQ(model.summary(), "Summary cancelled.");

    // Only the deadline differs in this copy. It still records into the same fake, so the timed
    // model's request is summaries[1] and its cancel is the second entry in the list.
    DiffSummaryModel::Backend quick = fake.backend();
    quick.deadline = std::chrono::milliseconds(0);
    DiffSummaryModel timed(quick);
    timed.setDiffContent("E");
    timed.generate();
    ASSERT_TRUE(timed.isLoading());
    // Connected after generate(), so the change waited for is the one the deadline makes. Even a
    // deadline of zero fires from the event loop, which is why the model is still loading above.
    QSignalSpy changed(&timed, &DiffSummaryModel::changed);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(timed.isLoading());
    EXPECT_TRUE(timed.summary().startsWith("Error generating summary: no answer within 0 seconds")) << timed.summary().toStdString();
    EXPECT_EQ(fake.cancelled, (QList<QObject *>{&model, &timed}));
    fake.summaries[1](AnthropicResult<QString>(QStringLiteral("late")));
    EXPECT_TRUE(timed.summary().startsWith("Error generating summary: no answer"));
}

TEST(DiffSummaryModel, AFailedRiskRequestShowsOnlyTheError)
{
    FakeAssistant fake;
    DiffSummaryModel model(fake.backend());
    model.setDiffContent("D");
    model.generate();
    fake.summaries[0](AnthropicResult<QString>(QStringLiteral("fine")));
    // The summary itself had arrived, but a run counts as a whole: the error takes the place of
    // "fine" and no risks are listed.
    fake.risks[0](AnthropicResult<QStringList>(ApiError::of(ApiError::Kind::rateLimitExceeded)));
    EXPECT_EQ(model.summary(), "Error generating summary: Rate limit exceeded");
    EXPECT_TRUE(model.risks().isEmpty());
    EXPECT_TRUE(model.isExpanded());
    EXPECT_FALSE(model.isLoading());

    // Generating again clears the earlier text at once.
    model.generate();
    EXPECT_TRUE(model.summary().isEmpty());
    EXPECT_TRUE(model.isLoading());
}

// The reply is Markdown: the bar shows it formatted through the preview's converter, which
// escapes every character of it, and an error as the plain sentence it is.
TEST(DiffSummaryModel, TheSummaryIsShownFormattedAndAnErrorAsPlainText)
{
    FakeAssistant fake;
    DiffSummaryModel model(fake.backend());
    model.setDiffContent("D");
    model.generate();
    fake.summaries[0](AnthropicResult<QString>(QStringLiteral(
        "## Summary\nThe **rename** of `old_name` to *new*.\n- one <b>bold</b> claim\n<img src=\"/etc/passwd\">")));
    // An empty list is a successful reply. It is needed because the summary stays hidden until the
    // risks are in.
    fake.risks[0](AnthropicResult<QStringList>(QStringList{}));
    const QString html = model.summaryHtml();
    for (const char *part : {"<h2>Summary</h2>", "<strong>rename</strong>", "<code>old_name</code>", "<em>new</em>",
                             "<li>one &lt;b&gt;bold&lt;/b&gt; claim</li>", "&lt;img src=&quot;/etc/passwd&quot;&gt;"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(part))) << part << "\n" << html.toStdString();
    // None of the Markdown signs may be left over, and the reply's own tags may appear only in
    // escaped form.
    for (const char *raw : {"##", "**", "`", "<img", "<b>"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(raw))) << raw << "\n" << html.toStdString();

    model.generate();
    // The second run is answered through index 1. A failed summary ends the run by itself, so no
    // risk reply is given before the text is read.
    fake.summaries[1](AnthropicResult<QString>(ApiError::networkError(QStringLiteral("reset **twice** <b>"))));
    const QString error = model.summaryHtml();
    EXPECT_TRUE(error.startsWith("<p>Error generating summary: ")) << error.toStdString();
    // The asterisks stay as they are because an error is not read as Markdown, while the tag is
    // still escaped.
    EXPECT_TRUE(error.contains("reset **twice** &lt;b&gt;")) << error.toStdString();
}

TEST(DiffSummaryModel, RepliesAfterTheModelIsGoneAreDropped)
{
    FakeAssistant fake;
    // Created with new so that it can be destroyed in the middle of a run, while the fake still
    // holds its callback.
    auto *model = new DiffSummaryModel(fake.backend());
    model->setDiffContent("D");
    model->generate();
    delete model; // the file was closed while the request ran
    // The callback is called after the delete, so it has to notice that its model is gone before
    // using it.
    fake.summaries[0](AnthropicResult<QString>(QStringLiteral("late")));
    EXPECT_TRUE(fake.risks.isEmpty()) << "no second request for a closed file";
}
