#pragma once

#include "Git/GitOutcome.h"
#include "Git/Repository.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

/// The value of an outcome the test expects to succeed; a failure is reported with git's detail.
template <typename T>
T valueOf(const GitOutcome<T> &outcome)
{
    EXPECT_TRUE(outcome.ok()) << outcome.detail().toStdString();
    return outcome.ok() ? outcome.value() : T{};
}

/// Whether the operation succeeded, with git's detail when it did not.
template <typename T>
::testing::AssertionResult succeeded(const GitOutcome<T> &outcome)
{
    if (outcome.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << outcome.detail().toStdString();
}

/// The user's text of an outcome the test expects to fail.
template <typename T>
QString failureText(const GitOutcome<T> &outcome)
{
    EXPECT_FALSE(outcome.ok()) << "the operation succeeded";
    return outcome.text();
}

/// The working tree at `path`, opened, running git through `runner` (one of its own when none
/// is given); a failure to open fails the test.
inline Repository openedAt(const QString &path, std::shared_ptr<GitRunner> runner = std::make_shared<GitRunner>())
{
    Repository repository(std::move(runner), path);
    EXPECT_TRUE(succeeded(repository.open()));
    return repository;
}

/// openedAt() held the way a window holds its repository.
inline std::shared_ptr<Repository> sharedOpenedAt(const QString &path,
                                                  std::shared_ptr<GitRunner> runner = std::make_shared<GitRunner>())
{
    return std::make_shared<Repository>(openedAt(path, std::move(runner)));
}

/// `status` by name, for a failing comparison.
inline std::string statusName(FileStatus status)
{
    switch (status) {
    case FileStatus::unmodified: return "unmodified";
    case FileStatus::modified: return "modified";
    case FileStatus::added: return "added";
    case FileStatus::deleted: return "deleted";
    case FileStatus::renamed: return "renamed";
    case FileStatus::untracked: return "untracked";
    case FileStatus::conflicted: return "conflicted";
    }
    return "?";
}

/// Sorted and readable, so a failing comparison shows what differs.
inline std::map<std::string, std::string> readableStatuses(const QHash<QString, FileStatus> &map)
{
    std::map<std::string, std::string> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out[it.key().toStdString()] = statusName(it.value());
    return out;
}
