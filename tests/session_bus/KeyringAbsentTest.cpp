// The system secret store on a private session bus where no keyring service runs, and none
// can be started: every call says so at once instead of reading as a missing key.
#include <Security/SecretStore.h>

#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(KeyringAbsent, EveryCallSaysNoKeyringServiceIsRunning)
{
    SecretStore &store = SecretStore::system();
    const struct {
        const char *name;
        std::function<SecretResult()> call;
        QString says;
    } calls[] = {
        {"read", [&] { return store.read("zeltoworks-test", "api-key"); },
         "Could not read the secret in the Secret Service keyring: no keyring service is running"},
        {"save", [&] { return store.write("zeltoworks-test", "api-key", "sk-ant-x"); },
         "Could not save the secret in the Secret Service keyring: no keyring service is running"},
        {"remove", [&] { return store.remove("zeltoworks-test", "api-key"); },
         "Could not remove the secret in the Secret Service keyring: no keyring service is running"},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.name);
        QElapsedTimer elapsed;
        elapsed.start();
        const SecretResult result = c.call();
        EXPECT_EQ(result.status, SecretResult::Status::Failed);
        EXPECT_EQ(result.error, c.says);
        EXPECT_LT(elapsed.elapsed(), LibSecretProbe::deadlineMs);
    }
}
