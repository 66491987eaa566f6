// User notifications against a notification service on a private session bus (the test runs
// under dbus-run-session with tests/support/session-bus.conf, which activates no real service).
#include <Services/DesktopNotifier.h>
#include <Services/NetworkActivityTracker.h>
#include <support/WaitUntil.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");

/// The fake service as a child process, holding the service's name while it lives.
class FakeService {
public:
    explicit FakeService(const QStringList &arguments) : m_log(m_dir.filePath(QStringLiteral("notifications.log")))
    {
        m_process.setProgram(QStringLiteral(ZW_FAKE_NOTIFICATIONS));
        m_process.setArguments(QStringList{QStringLiteral("--log"), m_log} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        ready = waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; })
                && m_process.readLine().trimmed() == "ready";
    }
    ~FakeService() { stop(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
        // The bus frees the name once it has seen the connection go.
        waitUntil([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(kServiceName); });
    }

    QList<QJsonObject> received() const
    {
        QList<QJsonObject> lines;
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    bool ready = false;

private:
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
};

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        QCoreApplication::setApplicationName(QStringLiteral("ZeltoWorks"));
    }

    std::unique_ptr<DesktopNotifier> notifier(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 5000)
    {
        return std::make_unique<DesktopNotifier>(
            DesktopNotifier::Options{.bus = bus, .statusLine = tracker, .replyTimeoutMs = timeoutMs});
    }

    QString statusLine() const { return tracker.lastCompletedMessage().value_or(QString()); }

    NetworkActivityTracker tracker;
};

TEST_F(DesktopNotifierTest, DeliversToTheServiceWithTheApplicationsIconAndEntryAndAPlainTextBody)
{
    // A file name that looks like markup: shown as typed, whether or not the service reads markup.
    const QString body = QStringLiteral("Successfully exported to <b>R&D</b>.pdf");
    const struct {
        const char *capabilities;
        QString sentBody;
    } cases[] = {
        {"body,body-markup", QStringLiteral("Successfully exported to &lt;b&gt;R&amp;D&lt;/b&gt;.pdf")},
        {"body", body},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.capabilities);
        FakeService service({QStringLiteral("--capabilities"), QString::fromLatin1(c.capabilities)});
        ASSERT_TRUE(service.ready);
        auto desktop = notifier();
        desktop->notify(QStringLiteral("PDF Exported"), body);
        desktop->notify(QStringLiteral("Command Copied"), QStringLiteral("Command copied to clipboard"));
        ASSERT_TRUE(waitUntil([&] { return service.received().size() == 2; }));
        const QJsonObject first = service.received().at(0);
        EXPECT_EQ(first.value("app_name").toString(), QStringLiteral("ZeltoWorks"));
        EXPECT_EQ(first.value("app_icon").toString(), QStringLiteral("zeltoworks"));
        EXPECT_EQ(first.value("desktop_entry").toString(), QStringLiteral("zeltoworks"));
        EXPECT_EQ(first.value("summary").toString(), QStringLiteral("PDF Exported"));
        EXPECT_EQ(first.value("body").toString(), c.sentBody);
        EXPECT_EQ(service.received().at(1).value("summary").toString(), QStringLiteral("Command Copied"));
        EXPECT_EQ(statusLine(), QString());
    }
}

TEST_F(DesktopNotifierTest, AServiceThatTakesOverTheNameIsAskedAfresh)
{
    const QString body = QStringLiteral("Exported <b>R&D</b>.pdf");
    auto desktop = notifier();
    {
        FakeService reader({QStringLiteral("--capabilities"), QStringLiteral("body,body-markup")});
        ASSERT_TRUE(reader.ready);
        desktop->notify(QStringLiteral("PDF Exported"), body);
        ASSERT_TRUE(waitUntil([&] { return reader.received().size() == 1; }));
        EXPECT_EQ(reader.received().at(0).value("body").toString(), QStringLiteral("Exported &lt;b&gt;R&amp;D&lt;/b&gt;.pdf"));
    }
    // Another service that reads no markup: the body goes as typed, not escaped for the first.
    FakeService plain({QStringLiteral("--capabilities"), QStringLiteral("body")});
    ASSERT_TRUE(plain.ready);
    desktop->notify(QStringLiteral("PDF Exported"), body);
    ASSERT_TRUE(waitUntil([&] { return plain.received().size() == 1; }));
    EXPECT_EQ(plain.received().at(0).value("body").toString(), body);
}

TEST_F(DesktopNotifierTest, WithoutAServiceTheStatusLineShowsItAndNotifyNeverWaitsForTheBus)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kServiceName).value());
    auto desktop = notifier();
    desktop->notify(QStringLiteral("Repository Created"), QStringLiteral("Successfully created lantern"));
    // The bus's answer comes through the event loop, never while notify() runs.
    EXPECT_EQ(statusLine(), QString());
    ASSERT_TRUE(waitUntil([&] { return !statusLine().isEmpty(); }));
    EXPECT_EQ(statusLine(), QStringLiteral("Repository Created: Successfully created lantern"));

    // A service that starts later in the session is used from then on.
    FakeService service({});
    ASSERT_TRUE(service.ready);
    desktop->notify(QStringLiteral("PDF Exported"), QStringLiteral("Successfully exported to a.pdf"));
    ASSERT_TRUE(waitUntil([&] { return service.received().size() == 1; }));

    // And one that goes away again falls back once more.
    service.stop();
    tracker.endAllOperations();
    desktop->notify(QStringLiteral("Command Copied"), QStringLiteral("Command copied to clipboard"));
    ASSERT_TRUE(waitUntil([&] { return statusLine().startsWith(QStringLiteral("Command Copied")); }));
}

TEST_F(DesktopNotifierTest, AServiceThatNeverAnswersFallsBackAfterTheTimeout)
{
    FakeService service({QStringLiteral("--silent")});
    ASSERT_TRUE(service.ready);
    auto desktop = notifier(QDBusConnection::sessionBus(), 300);
    desktop->notify(QStringLiteral("GitHub Authentication Successful"),
                    QStringLiteral("You are now authenticated with GitHub!"));
    ASSERT_TRUE(waitUntil([&] { return !statusLine().isEmpty(); }));
    EXPECT_EQ(statusLine(), QStringLiteral("GitHub Authentication Successful: You are now authenticated with GitHub!"));
    EXPECT_EQ(service.received().size(), 1);
}

TEST_F(DesktopNotifierTest, WithoutASessionBusTheStatusLineShowsItAtOnce)
{
    auto desktop = notifier(QDBusConnection(QStringLiteral("no-such-connection")));
    desktop->notify(QStringLiteral("Command Copied"), QStringLiteral("Command copied to clipboard"));
    EXPECT_EQ(statusLine(), QStringLiteral("Command Copied: Command copied to clipboard"));
}

} // namespace
