// The question before a user action names what that action can use, so what an action is
// must be told right from its command line, and each hook belongs to the actions that run it.
#include "Git/GitAction.h"

#include <gtest/gtest.h>

TEST(GitAction, IsToldByTheCommandAndWhetherPathsFollow)
{
    const struct {
        QStringList args;
        GitAction action;
    } cases[] = {
        {{"commit", "-m", "x"}, GitAction::commit},
        {{"-c", "core.editor=true", "push"}, GitAction::push},
        {{"fetch"}, GitAction::fetch},
        {{"pull", "--rebase"}, GitAction::pull},
        // Steps of what git stopped in are local: only a pull fetches.
        {{"-c", "commit.cleanup=verbatim", "rebase", "--continue"}, GitAction::join},
        {{"rebase", "--skip"}, GitAction::join},
        {{"merge", "--abort"}, GitAction::join},
        {{"cherry-pick", "--skip"}, GitAction::join},
        {{"revert", "--continue"}, GitAction::join},
        {{"am", "--skip"}, GitAction::join},
        {{"checkout", "main", "--"}, GitAction::checkout},
        {{"checkout", "-b", "topic", "--"}, GitAction::checkout},
        {{"switch", "--track", "origin/x"}, GitAction::checkout},
        {{"checkout", "HEAD", "--", "a.txt"}, GitAction::stage},
        {{"add", "--", "a.txt"}, GitAction::stage},
        {{"mv", "-v", "--", "a", "b"}, GitAction::stage},
        {{"rm", "--cached", "--", "a"}, GitAction::stage},
        {{"config", "--get", "core.bare"}, GitAction::other},
        {{}, GitAction::other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitActions::of(c.args), c.action) << c.args.join(' ').toStdString();
}

TEST(GitAction, EachActionRunsOnlyItsOwnHooks)
{
    EXPECT_TRUE(GitActions::runsHook(GitAction::commit, "pre-commit"));
    EXPECT_FALSE(GitActions::runsHook(GitAction::commit, "pre-push"));
    EXPECT_TRUE(GitActions::runsHook(GitAction::push, "pre-push"));
    // A push to a folder here, this repository included, runs the receiving side's hooks.
    EXPECT_TRUE(GitActions::runsHook(GitAction::push, "pre-receive"));
    EXPECT_FALSE(GitActions::runsHook(GitAction::push, "pre-commit"));
    EXPECT_TRUE(GitActions::runsHook(GitAction::stage, "post-index-change"));
    EXPECT_FALSE(GitActions::runsHook(GitAction::fetch, "post-checkout"));
    // A step of what git stopped in commits and applies patches here, and pushes nowhere.
    EXPECT_TRUE(GitActions::runsHook(GitAction::join, "pre-commit"));
    EXPECT_TRUE(GitActions::runsHook(GitAction::join, "applypatch-msg"));
    EXPECT_FALSE(GitActions::runsHook(GitAction::join, "pre-push"));
    EXPECT_FALSE(GitActions::reachesRemote(GitAction::join));
    // Anything else may run every hook; a name git does not run a hook by runs for nothing.
    EXPECT_TRUE(GitActions::runsHook(GitAction::other, "pre-push"));
    for (const GitAction action : {GitAction::commit, GitAction::fetch, GitAction::other})
        for (const char *name : {"my-tool", "pre-commit.sample", "Pre-Commit", ""})
            EXPECT_FALSE(GitActions::runsHook(action, name)) << name;
}
