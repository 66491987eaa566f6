// What a git run is given besides its arguments, decided before git starts: which transports it
// may reach, what its environment carries whatever the caller adds, the configuration values
// put on top of every file, and the arguments that keep it out of submodules.
#include "Git/GitRunEnvironment.h"
#include "Git/GitRunner.h"

#include <gtest/gtest.h>

namespace {

// Sets the three options that the transport rules are tried with; the others keep their defaults.
GitRunner::Options runOptions(bool userAction, QStringList extraTransports = {}, bool noRepository = false)
{
    GitRunner::Options options;
    options.userAction = userAction;
    options.extraTransports = std::move(extraTransports);
    options.noRepository = noRepository;
    return options;
}

} // namespace

TEST(GitRunEnvironment, OnlyAUserActionThatReachesARemoteGetsTheNetworkAndAFolderOnlyAfterAYes)
{
    // The expected text is a colon-separated list, the form GIT_ALLOW_PROTOCOL takes. A user
    // action that reaches a remote starts from https:ssh:git and its extra transports follow.
    // "file" is held back unless there was a yes or the run has no repository: fetch with file and
    // http but no yes ends as https:ssh:git:http. Commit, checkout and stage get none of the
    // network list, and a yes adds nothing to them, so commit keeps just its http. An automatic
    // run gets its extras alone, whatever the yes or the action.
    const struct {
        const char *name;
        GitRunner::Options options;
        bool localYes;
        std::optional<GitAction> action;
        QString allowed;
    } cases[] = {
        {"automatic read", runOptions(false), false, std::nullopt, ""},
        {"automatic read standing in for a terminal", runOptions(false, {"file"}), false, std::nullopt, "file"},
        {"automatic read, a yes counts for nothing", runOptions(false), true, GitAction::push, ""},
        {"push", runOptions(true), false, GitAction::push, "https:ssh:git"},
        {"fetch to a folder without a yes", runOptions(true, {"file", "http"}), false, GitAction::fetch,
         "https:ssh:git:http"},
        {"pull after a yes that named a folder", runOptions(true), true, GitAction::pull, "https:ssh:git:file"},
        {"clone into a folder the user chose", runOptions(true, {"file"}, true), false, std::nullopt,
         "https:ssh:git:file"},
        {"commit", runOptions(true, {"http"}), true, GitAction::commit, "http"},
        {"checkout", runOptions(true), false, GitAction::checkout, ""},
        {"stage", runOptions(true), true, GitAction::stage, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitRunEnvironment::allowedTransports(c.options, c.localYes, c.action), c.allowed) << c.name;
}

TEST(GitRunEnvironment, WhatTheCallerAddsNeverWidensTheTransportsNorBringsBackAPrompt)
{
    for (const bool userAction : {false, true}) {
        GitRunner::Options options = runOptions(userAction);
        // The action does not narrow the list at this stage: a commit by the user still gets
        // https:ssh:git from base, while allowedTransports leaves it none of these.
        options.action = GitAction::commit;
        options.background = !userAction;
        // The caller's list is replaced, not merged: neither ext, fd nor file is left in either
        // round.
        options.extraEnv.insert("GIT_ALLOW_PROTOCOL", "ext:fd:file");
        options.extraEnv.insert("SSH_ASKPASS", "/usr/bin/asker");
        options.extraEnv.insert("GLIBC_TUNABLES", "glibc.malloc.arena_max=2");
        const QProcessEnvironment env = GitRunEnvironment::base(options);
        // Before any question: an automatic run reaches nothing, a user action no folder here.
        EXPECT_EQ(env.value("GIT_ALLOW_PROTOCOL"), userAction ? "https:ssh:git" : "") << userAction;
        EXPECT_EQ(env.contains("SSH_ASKPASS"), userAction) << userAction;
        // The user action and the background flag change together here, so this check does not
        // tell which of them turns the locks off. An unset variable reads as empty too.
        EXPECT_EQ(env.value("GIT_OPTIONAL_LOCKS"), userAction ? "" : "0") << userAction;
        // Tunables are joined by colons, so the caller's setting stays in front and the padding is
        // added behind it.
        EXPECT_EQ(env.value("GLIBC_TUNABLES"), "glibc.malloc.arena_max=2:glibc.malloc.top_pad=4194304") << userAction;
    }

    GitRunner::Options padded;
    padded.extraEnv.insert("GLIBC_TUNABLES", "glibc.malloc.top_pad=1");
    // A caller that sets top_pad itself keeps its value, and no second one is added.
    EXPECT_EQ(GitRunEnvironment::base(padded).value("GLIBC_TUNABLES"), "glibc.malloc.top_pad=1");
    const QProcessEnvironment plain = GitRunEnvironment::base(GitRunner::Options());
    // These hold with default options. The locale keeps git's messages untranslated, the prompt
    // setting makes git fail instead of waiting at a terminal, and literal pathspecs make a file
    // name with a star or a leading colon mean that very file.
    EXPECT_EQ(plain.value("LC_ALL"), "C.UTF-8");
    EXPECT_EQ(plain.value("GIT_TERMINAL_PROMPT"), "0");
    EXPECT_EQ(plain.value("GIT_LITERAL_PATHSPECS"), "1");
}

TEST(GitRunEnvironment, ConfigurationValuesFollowTheCallersOwnAndABadCountCountsNone)
{
    const QList<GitRunner::ConfigOverride> ours{{"core.fsmonitor", "false"}, {"core.hooksPath", "/dev/null"}};
    // Git reads the pairs numbered from 0 up to the count. With two already there, ours take 2 and
    // 3 and the count becomes 4, so the caller's stay and ours, being later, win for a key that
    // holds one value. A count that is no number or is negative is taken as 0, giving pairs 0 and
    // 1 and a count of 2.
    const struct {
        const char *name;
        const char *count; ///< GIT_CONFIG_COUNT before; null: unset
        int first;         ///< index our first value takes
    } cases[] = {
        {"none before", nullptr, 0},
        {"two of the caller's", "2", 2},
        {"not a number", "two", 0},
        {"negative", "-3", 0},
    };
    for (const auto &c : cases) {
        QProcessEnvironment env;
        if (c.count)
            env.insert("GIT_CONFIG_COUNT", c.count);
        GitRunEnvironment::appendConfigOverrides(env, ours);
        EXPECT_EQ(env.value("GIT_CONFIG_COUNT"), QString::number(c.first + 2)) << c.name;
        // The key of the first pair and the value of the second are checked, which covers both
        // positions.
        EXPECT_EQ(env.value(QString("GIT_CONFIG_KEY_%1").arg(c.first)), "core.fsmonitor") << c.name;
        EXPECT_EQ(env.value(QString("GIT_CONFIG_VALUE_%1").arg(c.first + 1)), "/dev/null") << c.name;
    }
}

TEST(GitRunEnvironment, SubmoduleArgumentsFollowTheCommandWhateverOptionsComeBefore)
{
    const QString outside = GitRunner::kOutsideSubmodules;
    const QString noRecursion = GitRunner::kNoSubmoduleRecursion;
    // The added argument goes right behind the command, so it stays ahead of any "--", after which
    // git would read it as a path. Finding the command means stepping over the values of -c and
    // -C: in "-C fetch diff-index HEAD", fetch is a folder and diff-index the command. A later
    // word that looks like a command, such as the message "push" or the path "status", changes
    // nothing. A lone -c has no command after it and comes back as it was.
    const struct {
        QStringList args;
        QStringList read; ///< as an automatic read runs them
    } cases[] = {
        {{"status", "-z"}, {"status", outside, "-z"}},
        {{"-c", "diff.noprefix=true", "diff", "--", "status"}, {"-c", "diff.noprefix=true", "diff", outside, "--", "status"}},
        {{"-C", "fetch", "diff-index", "HEAD"}, {"-C", "fetch", "diff-index", outside, "HEAD"}},
        {{"--no-pager", "diff-files"}, {"--no-pager", "diff-files", outside}},
        {{"log", "--", "status"}, {"log", "--", "status"}},
        {{"fetch", "origin"}, {"fetch", noRecursion, "origin"}},
        {{"-c", "a=b", "checkout", "main"}, {"-c", "a=b", "checkout", noRecursion, "main"}},
        {{"read-tree", "-u", "HEAD"}, {"read-tree", noRecursion, "-u", "HEAD"}},
        {{"commit", "-m", "push"}, {"commit", "-m", "push"}},
        {{"-c"}, {"-c"}},
    };
    // Both steps run on each list, yet a command here gains one argument at most: the comparing
    // ones get the first constant, and fetch, checkout and read-tree the second.
    for (const auto &c : cases)
        EXPECT_EQ(GitRunEnvironment::outOfSubmoduleWorkTrees(GitRunEnvironment::withoutSubmoduleRecursion(c.args)),
                  c.read)
            << c.args.join(' ').toStdString();
}
