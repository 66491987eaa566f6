/*
 * Checks who is called, when and in what order as notifications are posted. Handlers run inside
 * post(), so the tests read the recorded calls right after it, with no event loop. A subscription
 * lasts until it is unsubscribed or its receiver is destroyed, and both can happen while a post is
 * under way.
 */
#include <Services/NotificationCenter.h>

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

TEST(NotificationCenter, DeliversSynchronouslyInSubscriptionOrderToMatchingNamesOnly)
{
    NotificationCenter center;
    QObject receiver;
    QStringList calls;
    center.subscribe("refresh", &receiver, [&](const Notification &n) {
        calls << "first:" + n.object.toString() + ":" + n.userInfo.value("path").toString();
    });
    center.subscribe("other", &receiver, [&](const Notification &) { calls << "other"; });
    center.subscribe("refresh", &receiver, [&](const Notification &) { calls << "second"; });
    QSignalSpy posted(&center, &NotificationCenter::posted);

    center.post("refresh", QString("window-1"), {{"path", "/r"}});

    EXPECT_EQ(calls, (QStringList{"first:window-1:/r", "second"}));
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.first().first().value<Notification>().name, "refresh");
}

TEST(NotificationCenter, SubscriptionsEndWithTheirReceiverOrOnUnsubscribe)
{
    NotificationCenter center;
    auto shortLived = std::make_unique<QObject>();
    QObject longLived;
    QStringList calls;
    center.subscribe("n", shortLived.get(), [&](const Notification &) { calls << "short"; });
    const quint64 id = center.subscribe("n", &longLived, [&](const Notification &) { calls << "long"; });
    // With a null receiver no object's end can cancel the subscription, so it is still called in
    // the second post, after the other two are gone.
    center.subscribe("n", nullptr, [&](const Notification &) { calls << "unbound"; });
    EXPECT_NE(id, 0u);

    shortLived.reset();
    center.post("n");
    center.unsubscribe(id);
    center.unsubscribe(987654); // unknown ids are ignored
    center.post("n");

    EXPECT_EQ(calls, (QStringList{"long", "unbound", "unbound"}));
}

TEST(NotificationCenter, ChangesMadeByAHandlerDuringAPost)
{
    NotificationCenter center;
    QObject receiver;
    auto doomed = std::make_unique<QObject>();
    QStringList calls;
    // The first handler needs an id that exists only after a later subscribe() call, so it
    // captures this variable by reference and reads it when the post runs.
    quint64 later = 0;
    center.subscribe("n", &receiver, [&](const Notification &) {
        calls << "a";
        center.unsubscribe(later);  // removed before its turn: not called
        doomed.reset();             // receiver destroyed before its turn: not called
        center.subscribe("n", &receiver, [&](const Notification &) { calls << "added"; });
        center.post("nested");      // a nested post is delivered at once
    });
    center.subscribe("n", doomed.get(), [&](const Notification &) { calls << "doomed"; });
    later = center.subscribe("n", &receiver, [&](const Notification &) { calls << "later"; });
    center.subscribe("nested", &receiver, [&](const Notification &) { calls << "nested"; });

    // Of the three handlers subscribed to "n", only the first gets its turn: it removes the other
    // two, and the one it adds must wait.
    center.post("n");
    EXPECT_EQ(calls, (QStringList{"a", "nested"})) << "a subscription made during a post starts with the next one";
}
