#include "ViewModels/Tree/ModifiedFileNavigator.h"
#include "ViewModels/MainWindow/SidebarPresenter.h"
#include "ViewModels/MainWindow/StatusBarPresenter.h"
#include "ViewModels/MainWindow/ToolbarPresenter.h"
#include "ViewModels/MainWindow/MenuCommands.h"

#include <gtest/gtest.h>

namespace {

FileItem file(const QString &url, bool modified)
{
    FileItem item;
    item.setUrl(url);
    item.isModified = modified;
    return item;
}

FileItem folder(const QString &url, bool modified, QList<FileItem> children)
{
    FileItem item = file(url, modified);
    item.isDirectory = true;
    item.children = std::move(children);
    return item;
}

const QStringList kFive = {"/r/a", "/r/b", "/r/c", "/r/d", "/r/e"};

} // namespace

TEST(ModifiedFileNavigator, CollectsModifiedFilesDepthFirstAndNeverFolders)
{
    const QList<FileItem> tree = {
        file("/r/top.txt", true),
        folder("/r/src", true, {file("/r/src/a.cpp", true), folder("/r/src/deep", false, {file("/r/src/deep/x.h", true)}),
                                file("/r/src/b.cpp", false)}),
        folder("/r/empty", true, {}),
        file("/r/z.txt", true),
    };
    EXPECT_EQ(ModifiedFileNavigator::collectModifiedFiles(tree),
              (QStringList{"/r/top.txt", "/r/src/a.cpp", "/r/src/deep/x.h", "/r/z.txt"}));
    // An untracked file carries its own mark in the tree, and counts as a change.
    FileItem untracked = file("/r/new.txt", false);
    untracked.fileStatus = FileStatus::untracked;
    FileItem clean = file("/r/old.txt", false);
    clean.fileStatus = FileStatus::unmodified;
    EXPECT_EQ(ModifiedFileNavigator::collectModifiedFiles({clean, untracked}), (QStringList{"/r/new.txt"}));
    EXPECT_TRUE(ModifiedFileNavigator::collectModifiedFiles({}).isEmpty());
}

TEST(ModifiedFileNavigator, RebuildPositionsOnTheSelectionOrBeforeTheFirstFile)
{
    struct Case {
        const char *name;
        int startIndex;
        QStringList files;
        std::optional<QString> selected;
        int expectedIndex;
        QString counter;
    };
    const QList<Case> cases = {
        {"selection in list", 0, kFive, QString("/r/c"), 2, "3/5"},
        {"selection not in list: no place, the next step goes to the first", 3, kFive, QString("/elsewhere"), -1,
         "\u2013/5"},
        {"no selection", 4, kFive, std::nullopt, -1, "\u2013/5"},
        {"empty list keeps the index (and shows no place)", 3, {}, QString("/r/c"), 3, "\u2013/0"},
    };
    for (const Case &c : cases) {
        ModifiedFileNavigator nav;
        nav.rebuild(kFive, kFive.at(c.startIndex));
        nav.rebuild(c.files, c.selected);
        EXPECT_EQ(nav.currentFileIndex(), c.expectedIndex) << c.name;
        EXPECT_EQ(nav.counterText(), c.counter) << c.name;
        // A screen reader hears words, not "3/5".
        EXPECT_EQ(nav.counterSpoken(), c.expectedIndex >= 0 && !c.files.isEmpty()
                                           ? QString("Changed file %1 of 5").arg(c.expectedIndex + 1)
                                           : QString("%1 changed files, none of them shown").arg(c.files.size()))
            << c.name;
        EXPECT_EQ(nav.isVisible(true), !c.files.isEmpty()) << c.name;
        EXPECT_FALSE(nav.isVisible(false)) << c.name;
    }
}

TEST(ModifiedFileNavigator, StepsStopAtBothEndsWithoutWrapping)
{
    ModifiedFileNavigator nav;
    nav.rebuild(kFive, QString("/r/c"));
    EXPECT_EQ(nav.previous(), QString("/r/b"));
    EXPECT_EQ(nav.counterText(), "2/5");
    EXPECT_EQ(nav.previous(), QString("/r/a"));
    EXPECT_FALSE(nav.canGoPrevious());
    EXPECT_EQ(nav.previous(), std::nullopt);
    EXPECT_EQ(nav.currentFileIndex(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(nav.next().has_value());
    EXPECT_EQ(nav.counterText(), "5/5");
    EXPECT_FALSE(nav.canGoNext());
    EXPECT_EQ(nav.next(), std::nullopt);
    EXPECT_EQ(nav.counterText(), "5/5");

    // The selection left the list when it was rebuilt: the first step goes to the first file.
    nav.rebuild(kFive, QString("/not/modified"));
    EXPECT_FALSE(nav.canGoPrevious());
    EXPECT_EQ(nav.next(), QString("/r/a"));
    EXPECT_EQ(nav.next(), QString("/r/b"));

    // A selection outside the list leaves the position alone; one inside moves it.
    nav.selectionChanged(QString("/nowhere"));
    EXPECT_EQ(nav.currentFileIndex(), 1);
    nav.selectionChanged(QString("/r/e"));
    EXPECT_EQ(nav.currentFileIndex(), 4);

    nav.reset();
    EXPECT_EQ(nav.previous(), std::nullopt);
    EXPECT_EQ(nav.next(), std::nullopt);
}

TEST(ModifiedFileNavigator, SidebarStepsFollowTheSelectionInAFreshList)
{
    struct Case {
        const char *name;
        QStringList files;
        std::optional<QString> selected;
        std::optional<QString> previous;
        std::optional<QString> next;
    };
    const QList<Case> cases = {
        {"no selection", kFive, std::nullopt, std::nullopt, std::nullopt},
        {"selection not modified", kFive, QString("/r/other"), std::nullopt, std::nullopt},
        {"first", kFive, QString("/r/a"), std::nullopt, QString("/r/b")},
        {"middle", kFive, QString("/r/c"), QString("/r/b"), QString("/r/d")},
        {"last", kFive, QString("/r/e"), QString("/r/d"), std::nullopt},
        {"only one", {"/r/a"}, QString("/r/a"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ModifiedFileNavigator::previousOf(c.files, c.selected), c.previous) << c.name;
        EXPECT_EQ(ModifiedFileNavigator::nextOf(c.files, c.selected), c.next) << c.name;
        EXPECT_EQ(ModifiedFileNavigator::canNavigateToPrevious(c.files, c.selected), c.previous.has_value()) << c.name;
        EXPECT_EQ(ModifiedFileNavigator::canNavigateToNext(c.files, c.selected), c.next.has_value()) << c.name;
    }
}

TEST(ToolbarPresenter, PresenceAndEnabledStateFollowRepositoryProviderAndMode)
{
    struct Case {
        const char *name;
        bool hasRepository;
        QString provider;
        QStringList storedKeys;   // accounts holding a non-empty key
        bool zeltoMode;
        bool aiBlock;
        int providerIndex;
        bool console;
        bool newSpec;
    };
    const QList<Case> cases = {
        {"no repository", false, "claude-code", {}, false, false, 0, false, false},
        {"claude code needs no key", true, "claude-code", {}, false, true, 0, true, true},
        {"zelto cli needs no key", true, "zelto-cli", {}, false, true, 4, true, true},
        {"anthropic without its key", true, "anthropic-api", {}, false, true, 1, false, true},
        {"anthropic with only the app key", true, "anthropic-api", {"anthropicAPIKey"}, false, true, 1, true, true},
        {"anthropic with its key", true, "anthropic-api", {"anthropicZeltoAPIKey"}, false, true, 1, true, true},
        {"openai with key", true, "openai-api", {"openAIAPIKey"}, false, true, 2, true, true},
        {"grok without key", true, "grok-api", {"openAIAPIKey"}, false, true, 3, false, true},
        {"unknown provider", true, "gpt-9", {"anthropicZeltoAPIKey", "openAIAPIKey", "grokAPIKey"}, false, true, -1, false, true},
        {"empty provider", true, "", {}, false, true, -1, false, true},
        {"zelto mode keeps the block", true, "claude-code", {}, true, true, 0, true, true},
    };
    for (const Case &c : cases) {
        ToolbarPresenter::Input in;
        in.hasRepository = c.hasRepository;
        in.provider = c.provider;
        in.zeltoMode = c.zeltoMode;
        in.providerConfigured = ToolbarPresenter::hasGPTConfiguration(
            c.provider, [&](const QString &account) { return c.storedKeys.contains(account); });
        const ToolbarPresenter::State s = ToolbarPresenter::present(in);
        EXPECT_EQ(s.aiBlockVisible, c.aiBlock) << c.name;
        EXPECT_EQ(s.providerIndex, c.providerIndex) << c.name;
        EXPECT_EQ(s.consoleEnabled, c.console) << c.name;
        // A disabled button says why, never the help of what it would do.
        EXPECT_EQ(s.consoleHelp == ToolbarPresenter::helpTexts().console, c.console) << c.name;
        EXPECT_FALSE(s.consoleHelp.isEmpty()) << c.name;
        EXPECT_EQ(s.newSpecEnabled, c.newSpec) << c.name;
        EXPECT_EQ(s.codeGroupVisible, !c.zeltoMode) << c.name;
        EXPECT_EQ(s.zeltoGroupVisible, c.zeltoMode) << c.name;
        EXPECT_EQ(s.logo, c.zeltoMode ? "zelto" : "code") << c.name;
    }
}

TEST(ToolbarPresenter, DisabledConsoleSaysWhereTheKeyGoesOrWhatTheKeyringDid)
{
    ToolbarPresenter::Input in;
    in.hasRepository = true;
    in.provider = QStringLiteral("anthropic-api");
    EXPECT_EQ(ToolbarPresenter::present(in).consoleHelp,
              "No Anthropic API key is saved: enter one in Settings \u25b8 CLI Tools or Settings \u25b8 Claude AI");
    in.providerProblem = ToolbarPresenter::missingKeyHelp(in.provider, false, true);
    EXPECT_TRUE(ToolbarPresenter::present(in).consoleHelp.startsWith("The keyring did not give the Anthropic API key"));
    in.hasRepository = false;
    EXPECT_EQ(ToolbarPresenter::present(in).consoleHelp, "Open a repository first");
}

TEST(ToolbarPresenter, CodeModeGroupFollowsRefreshSelectionNavigationAndSessions)
{
    ModifiedFileNavigator nav;
    ToolbarPresenter::Input in;
    in.hasRepository = true;
    in.navigation = &nav;

    ToolbarPresenter::State s = ToolbarPresenter::present(in);
    EXPECT_TRUE(s.refreshEnabled);
    EXPECT_EQ(s.refreshTitle, "Refresh");
    EXPECT_FALSE(s.showDiffEnabled);
    EXPECT_FALSE(s.navigationVisible);
    EXPECT_FALSE(s.revertEnabled);

    in.isRefreshing = true;
    in.hasSelectedFile = true;
    in.hasClaudeChanges = true;
    in.showDiffView = true;   // but the list is empty
    s = ToolbarPresenter::present(in);
    EXPECT_FALSE(s.refreshEnabled);
    EXPECT_EQ(s.refreshTitle, "Refreshing...");
    EXPECT_TRUE(s.showDiffEnabled);
    EXPECT_FALSE(s.navigationVisible);
    EXPECT_TRUE(s.revertEnabled);

    nav.rebuild(kFive, QString("/r/a"));
    s = ToolbarPresenter::present(in);
    EXPECT_TRUE(s.navigationVisible);
    EXPECT_FALSE(s.previousEnabled);
    EXPECT_TRUE(s.nextEnabled);
    EXPECT_EQ(s.counterText, "1/5");

    in.showDiffView = false;
    EXPECT_FALSE(ToolbarPresenter::present(in).navigationVisible);

    // Zelto mode: refresh always enabled, no code-mode controls.
    in.zeltoMode = true;
    s = ToolbarPresenter::present(in);
    EXPECT_TRUE(s.refreshEnabled);
    EXPECT_EQ(s.refreshHelp, "Refresh the project to see latest changes (Ctrl+R)");
    EXPECT_FALSE(s.navigationVisible);

    in = {};
    in.hasRepository = true;
    in.useVurorOdodo = true;
    in.showTerminal = true;
    s = ToolbarPresenter::present(in);
    EXPECT_EQ(s.optimisationSymbol, "doc.text.magnifyingglass");
    EXPECT_EQ(s.optimisationHelp, "VurorOdodo context optimization enabled");
    EXPECT_EQ(s.consoleSymbol, "terminal.fill");
}

// Each toolbar control whose action has a key says which one, as the menus show it.
TEST(ToolbarPresenter, EveryHelpTextNamesTheKeyOfItsAction)
{
    const ToolbarPresenter::HelpTexts h = ToolbarPresenter::helpTexts();
    const std::pair<QString, const char *> rows[] = {
        {h.console, "Toggle CLI Console (Ctrl+T)"},
        {h.newSpec, "Create a new spec file (Ctrl+N)"},
        // The desktops take their workspace keys: the key that reaches the window comes first.
        {h.previous, "Previous modified file (Alt+Up or Ctrl+Alt+Left)"},
        {h.next, "Next modified file (Alt+Down or Ctrl+Alt+Right)"},
    };
    for (const auto &[shown, expected] : rows)
        EXPECT_EQ(shown.toStdString(), expected);
    using Command = MenuCommands::Command;
    for (const auto &[shown, command] : {std::pair{h.newSpec, Command::newSpec}, std::pair{h.showDiff, Command::toggleDiffView},
                                         std::pair{h.settings, Command::settings}}) {
        const QString key = MenuCommands::shortcut(command).toString(QKeySequence::NativeText);
        ASSERT_FALSE(key.isEmpty());
        EXPECT_TRUE(shown.endsWith(" (" + key + ")")) << shown.toStdString();
    }
}

TEST(SidebarPresenter, BlocksFollowRepositorySummaryAndViewSwitch)
{
    FileChangeSummary changes;
    changes.untrackedFiles = {"/r/new.txt"};
    FileChangeSummary renameOnly;
    renameOnly.renamedFiles = {"/r/after.txt"};
    const FileChangeSummary empty;

    struct Case {
        const char *name;
        bool hasRepository;
        bool modifiedOnly;
        std::optional<FileChangeSummary> summary;
        bool sessions;
        bool placeholder;
        bool summaryVisible;
        bool changesBlock;
        bool sessionsVisible;
    };
    const QList<Case> cases = {
        {"no repository", false, false, changes, true, true, false, false, false},
        {"all files with changes", true, false, changes, false, false, true, false, false},
        {"all files, empty summary", true, false, empty, false, false, false, false, false},
        {"all files, only a rename", true, false, renameOnly, false, false, true, false, false},
        {"all files, no summary", true, false, std::nullopt, true, false, false, false, true},
        {"changes view hides the summary", true, true, changes, true, false, false, true, true},
    };
    for (const Case &c : cases) {
        SidebarPresenter::Input in;
        in.hasRepository = c.hasRepository;
        in.showModifiedOnly = c.modifiedOnly;
        in.summary = c.summary;
        in.hasSessions = c.sessions;
        const SidebarPresenter::State s = SidebarPresenter::present(in);
        EXPECT_EQ(s.placeholderVisible, c.placeholder) << c.name;
        EXPECT_EQ(s.summaryVisible, c.summaryVisible) << c.name;
        EXPECT_EQ(s.changesBlockVisible, c.changesBlock) << c.name;
        EXPECT_EQ(s.sessionsVisible, c.sessionsVisible) << c.name;
    }
}

TEST(SidebarPresenter, CommitNeedsASelectionRunningGitWorkDisablesItsButtonAndNavigationFollowsTheFile)
{
    SidebarPresenter::Input in;
    in.hasRepository = true;
    in.showModifiedOnly = true;
    in.modifiedFiles = kFive;
    SidebarPresenter::State s = SidebarPresenter::present(in);
    EXPECT_FALSE(s.commitEnabled);
    EXPECT_TRUE(s.pushEnabled);
    EXPECT_FALSE(s.previousEnabled);
    EXPECT_FALSE(s.nextEnabled);

    EXPECT_TRUE(s.updateEnabled);

    in.hasCommitSelection = true;
    in.selectedFile = "/r/e";
    in.isPushing = true;
    in.isUpdating = true;
    s = SidebarPresenter::present(in);
    EXPECT_TRUE(s.commitEnabled);
    EXPECT_FALSE(s.pushEnabled);
    EXPECT_FALSE(s.updateEnabled);
    EXPECT_TRUE(s.previousEnabled);
    EXPECT_FALSE(s.nextEnabled);
}

TEST(StatusBarPresenter, FileLabelVersionAndGitUser)
{
    StatusBarPresenter::State s = StatusBarPresenter::present(std::nullopt, std::nullopt, "", "");
    EXPECT_EQ(s.fileLabel, "No file selected");
    EXPECT_TRUE(s.fileToolTip.isEmpty());
    EXPECT_EQ(s.versionText, "v1.1.0 (1)");
    EXPECT_FALSE(s.gitUserVisible);

    s = StatusBarPresenter::present(QString("/home/u/repo/src/main.cpp"), QString("Ada"), "2.3.4", "17");
    EXPECT_EQ(s.fileLabel, "/home/u/repo/src/main.cpp");
    EXPECT_EQ(s.fileToolTip, "/home/u/repo/src/main.cpp");
    EXPECT_EQ(s.versionText, "v2.3.4 (17)");
    EXPECT_TRUE(s.gitUserVisible);
    EXPECT_EQ(s.gitUserName, "Ada");
}

// A step's button is named for what git does: --skip leaves out the one commit (or patch) git
// stopped at and goes on, so it is never called skipping the operation.
TEST(StatusBarPresenter, EachStepIsNamedForWhatGitDoes)
{
    struct Case {
        GitOperation operation;
        OperationStep step;
        const char *name;
    };
    const Case cases[] = {
        {GitOperation::rebase, OperationStep::skip, "Skip this commit (git rebase --skip)"},
        {GitOperation::cherryPick, OperationStep::skip, "Skip this commit (git cherry-pick --skip)"},
        {GitOperation::revert, OperationStep::skip, "Skip this commit (git revert --skip)"},
        {GitOperation::am, OperationStep::skip, "Skip this patch (git am --skip)"},
        {GitOperation::rebase, OperationStep::continueIt, "Continue the rebase (git rebase --continue)"},
        {GitOperation::merge, OperationStep::abort, "Abort the merge (git merge --abort)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusBarPresenter::stepName(c.operation, c.step), QString::fromUtf8(c.name));
}

TEST(StatusBarPresenter, TheBranchAgainstItsUpstreamInCountsAndWords)
{
    const struct {
        std::optional<UpstreamState> state;
        const char *counts;
        const char *words;
        bool advisesMerging;
    } cases[] = {
        {std::nullopt, "", "The branch has no upstream branch.", false},
        {UpstreamState{"main", "origin/main", 0, 0}, "✓", "'main' is up to date with 'origin/main'.", false},
        {UpstreamState{"main", "origin/main", 1, 0}, "↑1", "'main' is 1 commit ahead of 'origin/main'.", false},
        {UpstreamState{"main", "origin/main", 0, 2}, "↓2", "'main' is 2 commits behind 'origin/main'.", true},
        {UpstreamState{"dev", "up/dev", 3, 1}, "↑3 ↓1", "'dev' is 3 commits ahead of and 1 behind 'up/dev'.", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(StatusBarPresenter::upstreamCounts(c.state), QString::fromUtf8(c.counts));
        EXPECT_EQ(StatusBarPresenter::upstreamDescription(c.state), c.words);
        const QString fetched = StatusBarPresenter::fetchedText(c.state);
        EXPECT_TRUE(fetched.startsWith(QStringLiteral("Fetched from the remote. ") + c.words)) << fetched.toStdString();
        EXPECT_EQ(fetched.contains("not in your branch yet"), c.advisesMerging) << fetched.toStdString();
    }
}
