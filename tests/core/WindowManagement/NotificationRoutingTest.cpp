/*
 * Follows a notification from its plain name to the windows that hear it. The mapping decides
 * whether a name concerns one window and what its window form is; the router applies that mapping
 * when the preference is on and a window context is given, and adds the window's identifier.
 * WindowNotificationCenter does the posting and observing for one window on top of the shared
 * center. The last tests cover the context and focus objects, which announce a value when it
 * changes and not when it is set again.
 */
#include "Services/NotificationCenter.h"
#include "Services/Preferences.h"
#include "WindowManagement/FocusedValues.h"
#include "WindowManagement/NotificationMapping.h"
#include "WindowManagement/NotificationNames.h"
#include "WindowManagement/NotificationRouter.h"
#include "WindowManagement/WindowContext.h"
#include "WindowManagement/WindowFocusModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The two questions are separate: a name may be scoped to a window and still have no window form.
// Matching is by exact case, so "RefreshRepository" and "Window" are neither in the mapped set nor
// covered by the "window" prefix.
TEST(NotificationMappingTest, ScopesAndMapsNamesByTheirExactText)
{
    struct Row {
        const char *name;
        bool scoped;
        // nullopt means there is no window form, and the caller keeps the name it has.
        std::optional<QString> mapped;
    };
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
        // Scoped by the "window" prefix alone, with no further form: posted unchanged.
        {"windowRefresh", true, std::nullopt},
        {"windowAnything", true, std::nullopt},
        {"repositoryClosed", false, std::nullopt},
        {"showTerminal", false, std::nullopt},
        {"showHelp", false, std::nullopt},
        {"RefreshRepository", false, std::nullopt},
        {"Window", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NotificationMapping::isWindowScoped(row.name), row.scoped);
        EXPECT_EQ(NotificationMapping::mapToWindowNotification(row.name), row.mapped);
    }
}

class RoutingTest : public ::testing::Test {
protected:
    // Records what the center sends out, whoever is subscribed. The connection has no receiver
    // object and lasts until the center is destroyed.
    void SetUp() override
    {
        QObject::connect(&center, &NotificationCenter::posted, [this](const Notification &n) { posted.append(n); });
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    NotificationCenter center;
    QList<Notification> posted;
};

// The name changes when three things hold together: the preference is on, a context is given, and
// the name has a window form. In the fourth row all do, so "refreshRepository" goes out as
// "windowRefresh"; each other row misses at least one and passes through unchanged.
TEST_F(RoutingTest, PostsThePlainNameUnlessEveryConditionHolds)
{
    WindowContext context(center);
    const QVariantMap info{{QStringLiteral("k"), 1}};
    struct Row {
        bool preference;
        bool withContext;
        const char *name;
        const char *expectedName;
    };
    const Row rows[] = {
        {false, false, "refreshRepository", "refreshRepository"},
        {true, false, "refreshRepository", "refreshRepository"}, // the program's case: no context
        {false, true, "refreshRepository", "refreshRepository"},
        {true, true, "refreshRepository", "windowRefresh"},
        {true, true, "showSettings", "showSettings"},   // not window-scoped
        {true, true, "windowRefresh", "windowRefresh"}, // scoped, but no further form
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.preference ? " preference on" : " preference off")
                     + (row.withContext ? " with context" : " without context"));
        // Set anew for every row, as the router is handed the preferences with each post.
        prefs.setValue(NotificationRouter::useNewWindowSystemKey, row.preference);
        posted.clear();
        NotificationRouter::post(center, prefs, row.name, QStringLiteral("/repo"), info,
                                 row.withContext ? &context : nullptr);
        // One post in, one out: the window form replaces the plain name and is not sent in
        // addition to it. The list is cleared per row, so entry 0 belongs to this row.
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].name, row.expectedName);
        EXPECT_EQ(posted[0].object.toString(), QStringLiteral("/repo"));
        QVariantMap expectedInfo = info;
        // The window identifier is expected just when the name was translated. The last row,
        // already named "windowRefresh", therefore carries no identifier even with a context. The
        // caller's own entries are kept in both cases.
        if (QString::fromLatin1(row.expectedName) != QString::fromLatin1(row.name))
            expectedInfo.insert(NotificationNames::windowIDKey, QVariant::fromValue(context.id()));
        EXPECT_EQ(posted[0].userInfo, expectedInfo);
    }
}

TEST_F(RoutingTest, WithoutAContextEveryWindowHearsThePlainNameWhateverThePreference)
{
    FocusedValues focused; // what the program's focused window publishes: no context
    // The absent value has to come first: nothing removes the key between rounds, so after the
    // first stored value that case could no longer be tested.
    for (const QVariant &stored : {QVariant(), QVariant(false), QVariant(true), QVariant(QStringLiteral("yes"))}) {
        SCOPED_TRACE(stored.toString().toStdString());
        if (stored.isValid())
            prefs.setValue(NotificationRouter::useNewWindowSystemKey, stored);
        // The subscribers and the counter live for one round. The handlers capture the counter by
        // reference, so a subscription must not outlast its subscriber.
        QObject first, second;
        int heard = 0;
        center.subscribe(NotificationNames::refreshRepository, &first, [&](const Notification &) { ++heard; });
        center.subscribe(NotificationNames::refreshRepository, &second, [&](const Notification &) { ++heard; });
        posted.clear();
        NotificationRouter::post(center, prefs, NotificationNames::refreshRepository, {}, {}, focused.windowContext);
        // Both subscribers hear the one post. Without a context there is no window to single out,
        // even with the preference on.
        EXPECT_EQ(heard, 2);
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].name, NotificationNames::refreshRepository);
        EXPECT_TRUE(posted[0].userInfo.isEmpty());
    }
}

// The variables the handlers write to are declared outside the inner block, because they are read
// again after the poster has gone.
TEST_F(RoutingTest, WindowPosterReplacesAnyWindowIDAndEndsItsSubscriptionsWithIt)
{
    const QUuid own = QUuid::createUuid();
    QObject other;
    int otherHeard = 0;
    center.subscribe(NotificationNames::windowRefresh, &other, [&](const Notification &) { ++otherHeard; });
    QVariantMap received;
    int ownHeard = 0;
    {
        // Its lifetime is the point of the block: the observers registered through it must end
        // when it is destroyed.
        WindowNotificationCenter poster(own, center);
        poster.observe(NotificationNames::windowRefresh, [&](const Notification &n) {
            received = n.userInfo;
            ++ownHeard;
        });
        poster.observe(NotificationNames::windowSaveRequested, [&](const Notification &) { ++ownHeard; });
        EXPECT_EQ(poster.observers().size(), 2);

        // A caller might pass on the user info of another window's notification. The poster must
        // overwrite that identifier with its own, or the wrong window would react; the unrelated
        // entry "x" passes through.
        const QUuid foreign = QUuid::createUuid();
        poster.post(NotificationNames::windowRefresh, {},
                    {{NotificationNames::windowIDKey, QVariant::fromValue(foreign)}, {QStringLiteral("x"), 2}});
        EXPECT_EQ(received.value(NotificationNames::windowIDKey).value<QUuid>(), own);
        EXPECT_EQ(received.value(QStringLiteral("x")).toInt(), 2);
        // One, not two: the save observer shares the counter but listens to another name.
        EXPECT_EQ(ownHeard, 1);
    }
    // Posted straight to the center after the poster is gone. Neither may raise ownHeard, while
    // the other subscriber reaches 2: one from the poster's post, one from here.
    center.post(NotificationNames::windowRefresh);
    center.post(NotificationNames::windowSaveRequested);
    EXPECT_EQ(ownHeard, 1);
    EXPECT_EQ(otherHeard, 2); // someone else's subscription to the same name stays
}

// State is replaced as a whole, so three changed fields make one signal, and an equal state set
// again makes none.
TEST(WindowContextTest, StateChangesAreAnnouncedOnceAndEachContextHasItsOwnIdentifier)
{
    NotificationCenter center;
    WindowContext first(center), second(center);
    EXPECT_NE(first.id(), second.id());
    // The context's notification poster must carry the same identifier, since receivers tell
    // windows apart by it.
    EXPECT_EQ(first.notifications().windowID(), first.id());
    EXPECT_EQ(first.state(), WindowContextState{});

    QSignalSpy spy(&first, &WindowContext::stateChanged);
    WindowContextState state;
    state.selectedFileURL = QStringLiteral("/repo/a.md");
    state.isEditorFocused = true;
    state.editorContent = QStringLiteral("# a");
    first.setState(state);
    first.setState(state);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(first.state().selectedFileURL, QStringLiteral("/repo/a.md"));
    EXPECT_EQ(second.state(), WindowContextState{});
}

// Three calls give two entries: gaining focus and losing it. The repeated identifier is dropped,
// and nullopt means that no window has the focus.
TEST(WindowFocusModelTest, AnnouncesOnlyChangesOfTheFocusedWindow)
{
    WindowFocusModel focus;
    EXPECT_EQ(focus.focusedWindowID(), std::nullopt);
    QList<std::optional<QUuid>> seen;
    QObject::connect(&focus, &WindowFocusModel::focusedWindowIDChanged,
                     [&](const std::optional<QUuid> &id) { seen.append(id); });
    const QUuid window = QUuid::createUuid();
    focus.setFocusedWindowID(window);
    focus.setFocusedWindowID(window);
    focus.setFocusedWindowID(std::nullopt);
    EXPECT_EQ(seen, (QList<std::optional<QUuid>>{window, std::nullopt}));
}

} // namespace
