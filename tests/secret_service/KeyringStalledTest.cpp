// A keyring daemon that stops answering (stopped, hung, stuck behind a dialog): the store says
// so within its probe's deadline rather than after the bus's own timeouts (50 s for a read).
#include <Security/SecretStore.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// The process that holds the Secret Service's name on this (private) bus: the daemon the
// test's wrapper started.
pid_t secretServiceProcess()
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return 0;
    }
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return 0;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid_t(pid);
}

// Whether every thread of `pid` has stopped: kill() only queues SIGSTOP, and a daemon still
// running for a moment after it may answer the store's first question and then stall its
// second, which is not the keyring this test is about.
bool hasStopped(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString &thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // "tid (comm) S ...": the state follows the last ')', as comm may hold one.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size() || (line[close + 2] != 'T' && line[close + 2] != 't'))
            return false;
    }
    return true;
}

} // namespace

TEST(KeyringStalled, AStoppedDaemonIsSaidNotToAnswerWithinSeconds)
{
    SecretStore &store = SecretStore::system();
    ASSERT_EQ(store.write("zeltoworks-test", "stalled", "sk-ant-x").status, SecretResult::Status::Ok);
    const pid_t daemon = secretServiceProcess();
    ASSERT_GT(daemon, 0) << "the test runs under tests/support/with-keyring.sh";

    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    QElapsedTimer stopping;
    stopping.start();
    while (!hasStopped(daemon) && stopping.elapsed() < 30000)
        ::usleep(1000);
    ASSERT_TRUE(hasStopped(daemon)) << "the daemon never stopped";
    QElapsedTimer elapsed;
    elapsed.start();
    const SecretResult read = store.read("zeltoworks-test", "stalled");
    const qint64 took = elapsed.elapsed();
    ::kill(daemon, SIGCONT);

    EXPECT_EQ(read.status, SecretResult::Status::Failed);
    EXPECT_EQ(read.error.toStdString(), "Could not read the secret in the Secret Service keyring: the keyring did not "
                                        "answer within 3 seconds");
    EXPECT_LT(took, 2 * LibSecretProbe::deadlineMs);
    // Answering again, it is used again.
    EXPECT_EQ(store.read("zeltoworks-test", "stalled").value, "sk-ant-x");
    store.remove("zeltoworks-test", "stalled");
}
