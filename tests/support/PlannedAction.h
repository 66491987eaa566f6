#pragma once

#include "Git/Repository.h"
#include "Pipeline/ProgramPlan.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

/// The repository a user action's work gets once the action was planned as a window plans it
/// (ProgramPlan::start): what `kinds` can use gathered off this thread, then `question` asked
/// here about it. Waits for the grant; a plan that never calls back fails the test.
inline Repository plannedBy(std::shared_ptr<ProgramQuestion> question, Repository repository,
                            const QList<GitAction> &kinds)
{
    repository.setProgramQuestion(std::move(question));
    QObject window;
    std::optional<Repository> granted;
    ProgramPlan::start(&window, repository, kinds, [&granted](Repository planned) { granted = std::move(planned); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return granted.has_value(); }, 20000)) << "the plan never called back";
    return granted.value_or(repository);
}
