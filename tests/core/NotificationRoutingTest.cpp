/*
 * Checks how a posted name is turned into its window form and when that happens. The first test
 * covers the pure name rules with a table. The fixture tests then post through the router or a
 * window context into a local center, whose posted signal fills a list that the checks read
 * straight after each call. A rename needs the preference on, a context and a mapped name all at
 * once, and it brings the context's id along in the info.
 */
#include <Services/NotificationCenter.h>
#include <Services/Preferences.h>
#include <WindowManagement/NotificationMapping.h>
#include <WindowManagement/NotificationNames.h>
#include <WindowManagement/NotificationRouter.h>
#include <WindowManagement/WindowContext.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(NotificationMapping, ScopesAndMapsNames)
{
    struct Row {
        const char *name;
        bool scoped;
        std::optional<QString> mapped;
    };
    // Being scoped and having a mapped form are separate answers. A null mapped value means there
    // is no other name to post under, which is the case for every unscoped row and for names
    // already in window form.
    const Row rows[] = {
        {"refreshRepository", true, "windowRefresh"},
        {"saveFile", true, "windowSaveRequested"},
        {"selectFileInTree", true, "windowFileChanged"},
        {"repositorySelected", true, "windowRepositoryChanged"},
        {"toggleDiffView", true, "windowToggleDiffView"},
        {"revertLastSession", true, "windowRevertLastSession"},
        {"cloneRepository", true, "windowCloneRepository"},
        {"showSettings", false, std::nullopt},
        {"showAbout", false, std::nullopt},
        {"tokenUsageUpdated", false, std::nullopt},
        {"EditorFontChanged", false, std::nullopt},
        // scoped by the "window" prefix, yet with no further form
        {"windowRefresh", true, std::nullopt},
        {"windowAnything", true, std::nullopt},
        {"repositoryClosed", false, std::nullopt},
        {"showTerminal", false, std::nullopt},
        {"RefreshRepository", false, std::nullopt}, // names compare exactly
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NotificationMapping::isWindowScoped(row.name), row.scoped);
        EXPECT_EQ(NotificationMapping::mapToWindowNotification(row.name), row.mapped);
    }
}

namespace {

// Members are destroyed in reverse order, so the preferences object goes before the temporary
// directory that holds its file path.
class Routing : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.filePath("prefs.json"));
        // Recording every post, whatever its name, lets a test see both a wrong name and a
        // duplicate. The lambda writes into the fixture's own list.
        QObject::connect(&center, &NotificationCenter::posted,
                         [this](const Notification &n) { posted.append(n); });
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    NotificationCenter center;
    QList<Notification> posted;
};

} // namespace

TEST_F(Routing, PostsThePlainNameUnlessEveryConditionHolds)
{
    WindowContext context(&center);
    const QVariantMap info{{"k", 1}};
    struct Row {
        bool preference;
        bool withContext;
        const char *name;
        const char *expectedName;
    };
    const Row rows[] = {
        {false, false, "refreshRepository", "refreshRepository"},
        {true, false, "refreshRepository", "refreshRepository"},
        {false, true, "refreshRepository", "refreshRepository"},
        {true, true, "refreshRepository", "windowRefresh"},
        {true, true, "showSettings", "showSettings"},   // not window-scoped
        {true, true, "windowRefresh", "windowRefresh"}, // scoped, but no mapped form
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.preference ? " pref on" : " pref off") +
                     (row.withContext ? " with context" : " without context"));
        // The preference is written anew for each row because one Preferences object serves the
        // whole table; otherwise a row would inherit the value of the row before.
        prefs->setValue(NotificationRouter::useNewWindowSystemKey, row.preference);
        posted.clear();
        NotificationRouter::post(row.name, QStringLiteral("/repo"), info, row.withContext ? &context : nullptr,
                                 prefs.get(), &center);
        // The size check must stop the test on failure, since the lines below index the first
        // element.
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].name, row.expectedName);
        EXPECT_EQ(posted[0].object.toString(), "/repo");
        // A changed name is the sign of routing. Row four turns refreshRepository into
        // windowRefresh, so windowID is expected; the last row posts windowRefresh unchanged, so
        // its info must stay exactly as given despite the context and the preference.
        const bool routed = QString::fromLatin1(row.expectedName) != QString::fromLatin1(row.name);
        QVariantMap expectedInfo = info;
        if (routed)
            expectedInfo.insert("windowID", QVariant::fromValue(context.id()));
        EXPECT_EQ(posted[0].userInfo, expectedInfo);
    }
}

TEST_F(Routing, UsesTheSharedPreferencesByDefault)
{
    WindowContext context(&center);
    Preferences::setShared(prefs.get());
    prefs->setValue("useNewWindowSystem", true);
    NotificationRouter::post(NotificationNames::saveFile, {}, {}, &context, nullptr, &center);
    // The shared pointer is cleared before the assertion, which may return early. The fixture owns
    // the object and destroys it after the test, so a pointer left behind would dangle in later
    // tests.
    Preferences::setShared(nullptr);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].name, "windowSaveRequested");
}

TEST_F(Routing, WindowPosterReplacesAnyWindowIDAndReachesSubscribers)
{
    WindowContext context(&center);
    QObject receiver;
    QVariantMap received;
    // If the subscriber is never called, the map stays empty and both checks below fail, so they
    // prove delivery as well as content.
    center.subscribe("windowRefresh", &receiver, [&](const Notification &n) { received = n.userInfo; });

    // A fresh id stands for some other window. The poster must overwrite it with its own context's
    // id while leaving the unrelated key x alone.
    const QUuid foreign = QUuid::createUuid();
    context.notifications().post("windowRefresh", {}, {{"windowID", QVariant::fromValue(foreign)}, {"x", 2}});

    EXPECT_EQ(received.value("windowID").value<QUuid>(), context.id());
    EXPECT_EQ(received.value("x").toInt(), 2);
}
