// A question about the repository's programs stays on screen as long as the user reads it, and the
// repository's files can be written meanwhile. What git runs is what the question showed: a value
// shown whole, and what was asked read again once answered, with any difference asked again.
#include "Git/Repository.h"
#include "Git/RepositoryActions.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/Tripwire.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

namespace {

/// A committed a.txt filtered by "x", whose clean command the repository sets to `command`;
/// a.txt then edited, so that staging it runs the filter.
void filteredRepository(GitRepoFixture &repo, const QString &command)
{
    repo.write(".gitattributes", "a.txt filter=x\n");
    repo.write("a.txt", "one\n");
    repo.commitAll("initial");
    repo.git({"config", "filter.x.clean", command});
    repo.write("a.txt", "two\n");
}

/// Each question as the user saw it: the programs it listed, one line each.
struct QuestionsShown {
    QList<QStringList> shown;
    /// What the user does while question n (from 0) is on screen, and answers.
    std::function<ConsentAnswer(int)> answer;

    ProgramConsent consent()
    {
        return [this](const RepositoryPrograms &programs) {
            QStringList lines;
            for (const RepositoryProgram &program : programs.programs)
                lines << program.description();
            shown << lines;
            return answer(int(shown.size()) - 1);
        };
    }
};

void addHookNamed(const GitRepoFixture &repo, const QString &name, const QString &script)
{
    QDir().mkpath(repo.absolutePath(".git/hooks"));
    const QString path = repo.absolutePath(".git/hooks/" + name);
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(script, path));
}

} // namespace

TEST(AskedBeforeEveryRun, WhatChangedWhileTheQuestionWasOnScreenIsAskedAgain)
{
    const struct {
        const char *name;
        // Done while the first question is on screen.
        std::function<void(GitRepoFixture &, const Tripwire &later)> meanwhile;
        const char *askedAgainAbout;
    } cases[] = {
        {"the filter's command rewritten",
         [](GitRepoFixture &repo, const Tripwire &later) { repo.git({"config", "filter.x.clean", later.script()}); },
         "filter.x.clean"},
        {"a hook the question did not name added",
         [](GitRepoFixture &repo, const Tripwire &later) { addHookNamed(repo, "post-index-change", later.script()); },
         "post-index-change hook"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        Tripwire shown;
        Tripwire later;
        filteredRepository(repo, shown.script());
        Repository repository = openedAt(repo.path());
        QuestionsShown questions;
        // Allow what the first question showed; the second, about what changed, is cancelled.
        questions.answer = [&](int n) {
            if (n > 0)
                return ConsentAnswer::cancelled();
            c.meanwhile(repo, later);
            return ConsentAnswer(true);
        };
        repository.setProgramConsent(questions.consent());

        const GitOutcome<> committed =
            repository.actions().commit({repo.absolutePath("a.txt")}, "change", RepositoryActions::Coverage::every);
        EXPECT_FALSE(failureText(committed).isEmpty());
        EXPECT_FALSE(later.ran()) << "ran what nobody was shown: " << later.log().toStdString();
        ASSERT_EQ(questions.shown.size(), 2);
        EXPECT_TRUE(questions.shown.at(1).join('\n').contains(c.askedAgainAbout)) << questions.shown.at(1).join('\n').toStdString();
        EXPECT_EQ(repo.git({"cat-file", "blob", ":a.txt"}).out, "one\n");
        EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}).out, "1\n");
    }
}

TEST(AskedBeforeEveryRun, AYesToWhatWasShownRunsWhatWasShown)
{
    GitRepoFixture repo;
    Tripwire shown;
    filteredRepository(repo, shown.script());
    Repository repository = openedAt(repo.path());
    QuestionsShown questions;
    questions.answer = [](int) { return ConsentAnswer(true); };
    repository.setProgramConsent(questions.consent());

    EXPECT_TRUE(succeeded(repository.actions().add({repo.absolutePath("a.txt")})));
    EXPECT_TRUE(shown.ran());
    // Asked once: reading it again found what the question showed.
    EXPECT_EQ(questions.shown.size(), 1);
}

TEST(AskedBeforeEveryRun, AValueIsShownWholeOrTheActionIsRefused)
{
    Tripwire tail;
    const QString hidden = "git-lfs clean -- %f" + QString(200, ' ') + "; " + tail.script() + "; cat";
    const struct {
        const char *name;
        QString value;
        bool asked;
    } cases[] = {
        {"a tail after 200 spaces", hidden, true},
        {"longer than a question shows", "cat " + QString(RepositoryProgram::kMaxShownValue, 'x'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        filteredRepository(repo, c.value);
        Repository repository = openedAt(repo.path());
        QuestionsShown questions;
        questions.answer = [](int) { return ConsentAnswer::cancelled(); };
        repository.setProgramConsent(questions.consent());

        const GitOutcome<> added = repository.actions().add({repo.absolutePath("a.txt")});
        EXPECT_FALSE(failureText(added).isEmpty());
        EXPECT_EQ(questions.shown.size(), c.asked ? 1 : 0);
        if (c.asked)
            EXPECT_TRUE(questions.shown.at(0).join('\n').contains(c.value)) << questions.shown.at(0).join('\n').toStdString();
        else
            EXPECT_TRUE(failureText(added).contains("more than a question can show whole")) << failureText(added).toStdString();
        EXPECT_FALSE(tail.ran());
    }
}
