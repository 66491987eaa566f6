#pragma once

#include "ViewModels/MainWindow/RepositoryViewModel.h"
#include "Pipeline/RepositoryLoader.h"
#include "Services/Preferences.h"
#include "support/FakeClock.h"
#include "support/TestServices.h"

#include <Platform/Background.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

/// A window's repository model on its own preferences and a fake clock, and the waits its
/// tests share: a load, and a refresh that an action starts.
class RepositoryViewModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(prefsDir.filePath("preferences.json"));
        model = std::make_unique<RepositoryViewModel>(runner, TestServices::processLog(), *prefs, clock);
    }
    void TearDown() override
    {
        model.reset();
        Background::finish();
    }

    bool load(const QString &path)
    {
        QSignalSpy finished(&model->loader(), &RepositoryLoader::loadFinished);
        model->loadRepository(path);
        EXPECT_TRUE(finished.wait(20000)) << "load of " << path.toStdString() << " never finished";
        return !finished.isEmpty() && finished.first().first().toBool();
    }
    /// Runs `action`, which starts one refresh, and waits for it.
    template <typename Action>
    bool refreshedBy(Action action)
    {
        QSignalSpy finished(&model->loader(), &RepositoryLoader::refreshFinished);
        action();
        EXPECT_TRUE(finished.wait(20000));
        return !finished.isEmpty() && finished.first().first().toBool();
    }
    bool refresh()
    {
        return refreshedBy([this] { model->refresh(); });
    }
    /// How many announcements from now on change any of `parts`.
    std::shared_ptr<int> announcementsOf(RepositorySnapshot::Parts parts)
    {
        auto heard = std::make_shared<int>(0);
        model->whenChanged(parts, model.get(), [heard] { ++*heard; });
        return heard;
    }
    /// Waits until the window's error starts with `prefix`.
    bool errorShown(const QString &prefix)
    {
        return QTest::qWaitFor([&] { return model->errorMessage().startsWith(prefix); }, 20000);
    }

    QTemporaryDir prefsDir;
    std::unique_ptr<Preferences> prefs;
    FakeClock clock;
    /// What the model's repositories run git through: the test's own, whose deadlines and git it may set.
    std::shared_ptr<GitRunner> runner = std::make_shared<GitRunner>();
    std::unique_ptr<RepositoryViewModel> model;
};
