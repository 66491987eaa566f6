// A user action is asked about on the window's thread before any of its git runs: the programs
// its kinds of git work could let the repository run are gathered off that thread, the question
// is asked there, and the work gets a grant of the answer that never waits and refuses a run
// that would meet anything the question did not show.
#include "Pipeline/ProgramPlan.h"

#include "Git/GitRunRecorder.h"
#include "Git/Repository.h"
#include "Git/RepositoryActions.h"
#include "Platform/Background.h"

#include "support/GitOutcomeChecks.h"
#include "support/GitRepoFixture.h"
#include "support/Tripwire.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

/// A committed a.txt whose "x" filter's clean command is `command`, edited since, so that
/// committing it runs the filter; without a command, a plain edited a.txt.
void editedThroughFilter(GitRepoFixture &repo, const QString &command)
{
    if (!command.isEmpty())
        repo.write(".gitattributes", "a.txt filter=x\n");
    repo.write("a.txt", "one\n");
    repo.commitAll("initial");
    if (!command.isEmpty())
        repo.git({"config", "filter.x.clean", command});
    repo.write("a.txt", "two\n");
}

/// The runs of the action itself so far: every user run but the runner's configuration reads.
QStringList actionRuns(const GitRunRecorder &recorder)
{
    QStringList lines;
    for (const GitRunRecord &run : recorder.runs())
        if (run.userAction && !run.configurationRead)
            lines << run.commandLine();
    return lines;
}

/// The window's question as a test watches it: the thread each question is asked on, what it
/// lists, and the runs the runner had started by then; answered with `answer`, at once, or
/// (deferred) only when the test calls answerNow().
class WatchedQuestion final : public ProgramQuestion {
public:
    struct Asked {
        QThread *thread = nullptr;
        RepositoryPrograms programs;
        QList<GitRunRecord> runsBefore;
    };

    WatchedQuestion(const GitRunRecorder &recorder, ConsentAnswer answer, bool deferred = false)
        : m_recorder(recorder), m_answer(answer), m_deferred(deferred)
    {
    }

    ProgramConsent recorded() const override
    {
        return [](const RepositoryPrograms &) { return ConsentAnswer::cancelled(); };
    }
    void ask(const RepositoryPrograms &programs, std::function<void(ConsentAnswer)> answered) override
    {
        asked.append({QThread::currentThread(), programs, m_recorder.runs()});
        if (m_deferred)
            m_answered = std::move(answered);
        else
            answered(m_answer);
    }
    void answerNow()
    {
        if (m_answered)
            m_answered(m_answer);
    }

    QList<Asked> asked;

private:
    const GitRunRecorder &m_recorder;
    ConsentAnswer m_answer;
    bool m_deferred;
    std::function<void(ConsentAnswer)> m_answered;
};

/// Plans a commit of a.txt as a window does, runs `meanwhile` once the plan calls back (after the
/// answer, before the work starts), then commits off this thread with the repository granted.
GitOutcome<> plannedCommit(const Repository &repository, const std::function<void()> &meanwhile = {})
{
    QObject window;
    std::optional<GitOutcome<>> outcome;
    ProgramPlan::start(&window, repository, {GitAction::commit}, [&](Repository granted) {
        if (meanwhile)
            meanwhile();
        Background::run(
            &window,
            [granted]() mutable { return granted.actions().commit({granted.path() + "/a.txt"}, "change"); },
            [&outcome](const GitOutcome<> &done) { outcome = done; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000)) << "the commit never came back";
    return outcome.value_or(GitFailure{QStringLiteral("never came back"), {}});
}

} // namespace

TEST(ProgramPlan, TheQuestionIsAskedOnTheWindowsThreadBeforeAnyGitOfTheAction)
{
    const struct {
        const char *name;
        ConsentAnswer answer;
        bool committed;
        bool filterRan;
    } cases[] = {
        {"allowed", true, true, true},
        {"without them", false, true, false},
        {"cancelled", ConsentAnswer::cancelled(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        Tripwire filter;
        editedThroughFilter(repo, filter.script());
        const auto runner = std::make_shared<GitRunner>();
        Repository repository = openedAt(repo.path(), runner);
        GitRunRecorder recorder(*runner);
        const auto question = std::make_shared<WatchedQuestion>(recorder, c.answer);
        repository.setProgramQuestion(question);

        const GitOutcome<> committed = plannedCommit(repository);

        ASSERT_EQ(question->asked.size(), 1);
        const WatchedQuestion::Asked &asked = question->asked.at(0);
        EXPECT_EQ(asked.thread, QCoreApplication::instance()->thread());
        EXPECT_EQ(asked.programs.programs.value(0).setting, "filter.x.clean");
        // By then git had only read the configuration: nothing of the commit had run.
        EXPECT_FALSE(asked.runsBefore.isEmpty());
        for (const GitRunRecord &run : asked.runsBefore)
            EXPECT_TRUE(run.configurationRead) << run.commandLine().toStdString();

        EXPECT_EQ(committed.ok(), c.committed) << committed.text().toStdString();
        EXPECT_EQ(filter.ran(), c.filterRan);
        EXPECT_EQ(actionRuns(recorder).isEmpty(), !c.committed) << actionRuns(recorder).join('\n').toStdString();
        if (!c.committed) {
            EXPECT_TRUE(committed.failure().declined);
            EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}).out, "1\n");
        }
    }
}

// The user answered about what the repository held then; what it holds when the work starts is
// what git would meet. A program the question did not show refuses the run, before git starts.
TEST(ProgramPlan, WhatChangedBetweenTheAnswerAndTheRunIsRefusedBeforeGitStarts)
{
    const struct {
        const char *name;
        bool filtered;  // something to ask about at first
        bool idleHook;  // a pre-commit hook there from the start, not executable: git would not run it
        std::function<void(GitRepoFixture &, const Tripwire &later)> meanwhile;
    } cases[] = {
        {"a hook made executable", true, true,
         [](GitRepoFixture &repo, const Tripwire &) {
             QFile::setPermissions(repo.absolutePath(".git/hooks/pre-commit"),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         }},
        {"a key added", true, false,
         [](GitRepoFixture &repo, const Tripwire &later) {
             repo.write(".gitattributes", "a.txt filter=y\n");
             repo.git({"config", "filter.y.clean", later.script()});
         }},
        {"a hook where there was nothing to ask", false, false,
         [](GitRepoFixture &repo, const Tripwire &later) {
             ASSERT_TRUE(QFile::link(later.script(), repo.absolutePath(".git/hooks/pre-commit")));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GitRepoFixture repo;
        Tripwire shown;
        Tripwire later;
        editedThroughFilter(repo, c.filtered ? shown.script() : QString());
        QDir().mkpath(repo.absolutePath(".git/hooks"));
        const QString idle = repo.absolutePath(".git/hooks/pre-commit");
        if (c.idleHook) {
            ASSERT_TRUE(QFile::copy(later.script(), idle));
            ASSERT_TRUE(QFile::setPermissions(idle, QFile::ReadOwner | QFile::WriteOwner));
        }
        const auto runner = std::make_shared<GitRunner>();
        Repository repository = openedAt(repo.path(), runner);
        GitRunRecorder recorder(*runner);
        const auto question = std::make_shared<WatchedQuestion>(recorder, true);
        repository.setProgramQuestion(question);

        const GitOutcome<> committed = plannedCommit(repository, [&] { c.meanwhile(repo, later); });

        // Nothing to ask goes on at once.
        EXPECT_EQ(question->asked.size(), c.filtered ? 1 : 0);
        EXPECT_TRUE(failureText(committed).contains("changed after you were asked about them"))
            << committed.text().toStdString();
        EXPECT_FALSE(committed.failure().declined);
        EXPECT_TRUE(actionRuns(recorder).isEmpty()) << actionRuns(recorder).join('\n').toStdString();
        EXPECT_FALSE(later.ran()) << later.log().toStdString();
        EXPECT_FALSE(shown.ran());
        EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}).out, "1\n");
        EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}).out, "");
    }
}

// A window closed while its question is gathered, or on screen, starts nothing of the action.
TEST(ProgramPlan, AWindowClosedBeforeTheAnswerStartsNothing)
{
    GitRepoFixture repo;
    Tripwire filter;
    editedThroughFilter(repo, filter.script());
    const auto runner = std::make_shared<GitRunner>();
    Repository repository = openedAt(repo.path(), runner);
    GitRunRecorder recorder(*runner);
    const auto question = std::make_shared<WatchedQuestion>(recorder, true, true);
    repository.setProgramQuestion(question);
    bool started = false;

    // Closed while the programs are gathered: nobody is asked.
    auto window = std::make_unique<QObject>();
    ProgramPlan::start(window.get(), repository, {GitAction::commit}, [&](Repository) { started = true; });
    window.reset();
    Background::finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(question->asked.isEmpty());

    // Closed while the question is on screen: its answer reaches nobody.
    window = std::make_unique<QObject>();
    ProgramPlan::start(window.get(), repository, {GitAction::commit}, [&](Repository) { started = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question->asked.isEmpty(); }, 20000));
    window.reset();
    question->answerNow();
    EXPECT_FALSE(started);
    EXPECT_TRUE(actionRuns(recorder).isEmpty());
}
