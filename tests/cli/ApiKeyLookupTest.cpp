/*
 * Checks where the command line tool gets its API key and what it says when there is none, with an
 * in-memory secret store and a fake console in place of the real ones. The first test drives
 * lookupApiKey through a table of cases and compares the key, the error, the console output, the
 * number of reads and what the store holds afterwards. The second tests KeychainManager alone,
 * including the error kinds, and the third tells a keyring that fails from one that is empty.
 */
#include "ApiKeyLookup.h"
#include "FakeConsole.h"
#include "OutputHandler.h"
#include "Security/SecretStore.h"
#include "KeychainManager.h"
#include "Security/UnifiedKeychainManager.h"
#include "ToolError.h"

#include <gtest/gtest.h>

namespace {

// The tests write to and read from the store directly under these two names, so they must equal
// the ones KeychainManager uses, or a stored key would look missing.
const QString service = QStringLiteral("com.zeltoworks.zelto-cil");
const QString account = QStringLiteral("anthropic-api-key");

// The rows below fill these fields by position, so a new field belongs at the end, with a default.
// A row that sets error has to spell out secretReads and inputTerminal first.
struct Case {
    const char *name;
    // No value means the option was not given; an empty string means it was given without a key,
    // which has to be refused.
    std::optional<QString> option;
    // The value is handed to the lookup as a parameter, so the real environment of the test
    // process plays no part.
    std::optional<QByteArray> environment;
    std::optional<QByteArray> stored;
    // Applies while the lookup runs; the item is written before it and checked after it with the
    // store working.
    bool storeFails = false;
    OutputFormat format = OutputFormat::terminal;
    bool verbose = false;
    // The lines waiting on the fake input. An empty list at a prompt stands for end of input.
    QStringList typed;
    // expectations
    std::optional<QString> key; ///< nothing: the missing-key error
    // Prompt, notices and warnings, byte for byte. The final error is thrown, not printed, so it
    // is not part of this.
    QByteArray output;
    std::optional<QByteArray> storedAfter;
    // Compared with both read counters of the console: 1 where the prompt is shown, 0 where the
    // lookup must leave the input alone.
    int secretReads = 0;
    bool inputTerminal = true;
    /// The error said when no key is found; empty: the missing-key error.
    QString error = {};
};

} // namespace

// The order is option, environment, store, prompt. An unusable option ends the lookup at once,
// while an unusable environment value lets the later sources have their turn and is named in the
// error only if they give no key either.
TEST(ApiKeyLookup, TakesTheFirstSourceThatHasAKey)
{
    const QByteArray prompt = "No API key found. Please enter your Anthropic API key:\n"
                              "(It will be saved securely in your Secret Service keyring)\n";
    // Cleaning differs by source. A typed "  sk-typed \t" is trimmed to "sk-typed", but an
    // environment value of " env " is used with its spaces. "sk-env\n" loses its one line end and
    // becomes "sk-env", whereas "sk-1\nsk-2" has a break inside and is no key, so that row falls
    // through to "stored".
    const Case cases[] = {
        {"option wins over everything", QStringLiteral("opt"), "env", "stored", false, OutputFormat::terminal, true, {},
         QStringLiteral("opt"), "", "stored"},
        {"an empty option is refused, not sent, and nothing else is used", QString(), "env", "stored", false,
         OutputFormat::json, false, {}, std::nullopt, "", "stored", 0, true,
         "The --api-key option holds no usable key: it is empty. Give the key itself, or leave the option out"},
        {"a blank option is refused", QStringLiteral(" "), "env", "stored", false, OutputFormat::terminal, false, {},
         std::nullopt, "", "stored", 0, true,
         "The --api-key option holds no usable key: it is blank. Give the key itself, or leave the option out"},
        {"an option with a line break inside is refused", QStringLiteral("sk-1\nsk-2"), "env", "stored", false,
         OutputFormat::terminal, false, {}, std::nullopt, "", "stored", 0, true,
         "The --api-key option holds no usable key: it holds a line break. Give the key itself, or leave the option "
         "out"},
        {"an option's one line end after the key is dropped", QStringLiteral("opt\n"), "env", "stored", false,
         OutputFormat::terminal, false, {}, QStringLiteral("opt"), "", "stored"},
        {"an environment value with one line end after the key", std::nullopt, "sk-env\n", "stored", false,
         OutputFormat::app, false, {}, QStringLiteral("sk-env"), "", "stored"},
        {"an environment value with a line break inside is no key", std::nullopt, "sk-1\nsk-2", "stored", false,
         OutputFormat::app, false, {}, QStringLiteral("stored"), "", "stored"},
        {"an environment value that is no key, and nothing stored: the variable is named, not called unset",
         std::nullopt, "sk-1\nsk-2", std::nullopt, false, OutputFormat::json, false, {}, std::nullopt, "", std::nullopt,
         0, true,
         "ANTHROPIC_API_KEY is set, but its value is no usable key: it holds a line break. Set it to the key alone, "
         "unset it, or use --api-key option"},
        {"a blank environment value, an unreadable keyring: the variable is named", std::nullopt, "  ", "stored", true,
         OutputFormat::json, false, {}, std::nullopt, "", "stored", 0, true,
         "ANTHROPIC_API_KEY is set, but its value is no usable key: it is blank. Set it to the key alone, unset it, "
         "or use --api-key option"},
        {"a blank environment value, a blank answer at the prompt", std::nullopt, " ", std::nullopt, false,
         OutputFormat::terminal, false, {QStringLiteral(" ")}, std::nullopt, prompt, std::nullopt, 1, true,
         "ANTHROPIC_API_KEY is set, but its value is no usable key: it is blank. Set it to the key alone, unset it, "
         "or use --api-key option"},
        {"environment before the store", std::nullopt, " env ", "stored", false, OutputFormat::app, true, {},
         QStringLiteral(" env "), "", "stored"},
        {"an empty environment value is as good as unset", std::nullopt, "", "stored", false, OutputFormat::terminal,
         false, {}, QStringLiteral("stored"), "", "stored"},
        {"an empty environment value and nothing stored", std::nullopt, "", std::nullopt, false, OutputFormat::json,
         false, {}, std::nullopt, "", std::nullopt, 0},
        {"stored key, quiet", std::nullopt, std::nullopt, "stored", false, OutputFormat::app, false, {},
         QStringLiteral("stored"), "", "stored"},
        {"stored key, verbose says where it came from", std::nullopt, std::nullopt, "stored", false,
         OutputFormat::terminal, true, {}, QStringLiteral("stored"), "Loaded API key from keychain\n", "stored"},
        {"verbose in json: the notice is a JSON object", std::nullopt, std::nullopt, "stored", false, OutputFormat::json,
         true, {}, QStringLiteral("stored"), R"({"type":"info","message":"Loaded API key from keychain"})" "\n", "stored"},
        {"no key in json: fails without reading input", std::nullopt, std::nullopt, std::nullopt, false,
         OutputFormat::json, false, {QStringLiteral("typed")}, std::nullopt, "", std::nullopt, 0},
        {"no key in app: fails without reading input", std::nullopt, std::nullopt, std::nullopt, false,
         OutputFormat::app, false, {QStringLiteral("typed")}, std::nullopt, "", std::nullopt, 0},
        {"prompt: typed key trimmed, saved and used", std::nullopt, std::nullopt, std::nullopt, false,
         OutputFormat::terminal, false, {QStringLiteral("  sk-typed \t")}, QStringLiteral("sk-typed"),
         prompt + "API key saved to keychain\n", "sk-typed", 1},
        {"prompt: blank answer", std::nullopt, std::nullopt, std::nullopt, false, OutputFormat::terminal, false,
         {QStringLiteral("   ")}, std::nullopt, prompt, std::nullopt, 1},
        {"prompt: end of input", std::nullopt, std::nullopt, std::nullopt, false, OutputFormat::terminal, false, {},
         std::nullopt, prompt, std::nullopt, 1},
        {"no terminal on standard input: no prompt, piped input is not taken as a key", std::nullopt, std::nullopt,
         std::nullopt, false, OutputFormat::terminal, false, {QStringLiteral("piped text")}, std::nullopt, "",
         std::nullopt, 0, false},
        {"unusable store: prompt, warn, still use the key", std::nullopt, std::nullopt, "unreadable", true,
         OutputFormat::terminal, false, {QStringLiteral("sk-typed")}, QStringLiteral("sk-typed"),
         prompt + "Warning: Failed to save API key to keychain: The secret store is unavailable.\n", "unreadable", 1},
        {"an empty stored item is no key: the prompt replaces it", std::nullopt, std::nullopt, "", false,
         OutputFormat::terminal, false, {QStringLiteral("sk-typed")}, QStringLiteral("sk-typed"),
         prompt + "API key saved to keychain\n", "sk-typed", 1},
        {"an empty stored item is no key: json fails as missing", std::nullopt, std::nullopt, "", false,
         OutputFormat::json, false, {}, std::nullopt, "", "", 0},
        {"stored data that is not UTF-8 is ignored", std::nullopt, std::nullopt, QByteArray("\xff\xfe", 2), false,
         OutputFormat::json, false, {}, std::nullopt, "", QByteArray("\xff\xfe", 2), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row, so a key saved at one row's prompt cannot satisfy the next.
        InMemorySecretStore store;
        if (c.stored)
            store.write(service, account, *c.stored);
        // Set after the write above, because the item has to be in the store before it starts to
        // fail.
        store.setFailing(c.storeFails);
        KeychainManager keychain(store);
        FakeConsole console(c.typed, false, c.inputTerminal);
        // The handler writes to the same console that supplies the input, so prompts and notices
        // end up together in console.output, in order.
        const auto output = OutputHandler::create(c.format, console);
        GlobalOptions options;
        options.apiKey = c.option;
        options.outputFormat = c.format;
        options.verbose = c.verbose;

        // Stays without a value when the lookup throws, which is what the rows that expect an
        // error compare against.
        std::optional<QString> key;
        try {
            key = lookupApiKey(options, c.environment, keychain, console, *output);
        } catch (const ToolError &error) {
            EXPECT_EQ(error.description(),
                      !c.error.isEmpty()
                          ? c.error
                          : QStringLiteral(
                                "API key not found. Set ANTHROPIC_API_KEY environment variable or use --api-key option"));
            // Blank values are left out because the check would mean nothing for them: a single
            // space occurs in any sentence.
            if (c.environment && !c.environment->trimmed().isEmpty()) {
                // Only the first line is searched for, so a message quoting just part of the value
                // is caught as well: for "sk-1\nsk-2" it must not contain "sk-1". A new row's
                // value must not be a word of the message itself, such as "key".
                EXPECT_FALSE(error.description().contains(QString::fromUtf8(c.environment->split('\n').first())))
                    << "the value itself is never shown";
            }
        }
        // This also catches a lookup that returns a key where an error was due, since the error
        // text is compared only when something is thrown.
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(console.output, c.output);
        EXPECT_EQ(console.secretReads, c.secretReads);
        EXPECT_EQ(console.reads, c.secretReads);
        // The store has to work again for the check. In the row with the failed save, it shows
        // that the old item "unreadable" was left as it was.
        store.setFailing(false);
        const SecretResult after = store.read(service, account);
        // A missing item and an empty one stay distinct here: the json row with an empty stored
        // item expects "" afterwards, not nothing.
        EXPECT_EQ(after.ok() ? std::optional<QByteArray>(after.value) : std::nullopt, c.storedAfter);
    }
}

TEST(ApiKeyLookup, KeychainItemUsesTheToolsOwnServiceAndAccount)
{
    InMemorySecretStore store;
    KeychainManager keychain(store);
    // Keys already saved are found by this pair, so changing either name would leave them behind.
    EXPECT_EQ(keychain.service(), service);
    EXPECT_EQ(keychain.account(), account);
    // A missing item is a successful load without a value, not an error; lookupApiKey can so tell
    // it from a keyring that fails.
    EXPECT_EQ(keychain.loadAPIKey().value(), std::nullopt);
    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("first")));
    // The second save has to replace the first. The accented letter takes two bytes in UTF-8, so
    // the raw comparison below would show any other encoding.
    ASSERT_TRUE(keychain.saveAPIKey(QStringLiteral("second \u00e9")));
    EXPECT_EQ(store.read(service, account).value, QStringLiteral("second \u00e9").toUtf8());
    EXPECT_EQ(keychain.loadAPIKey().value(), QStringLiteral("second \u00e9"));

    ASSERT_TRUE(keychain.deleteAPIKey());
    EXPECT_TRUE(store.read(service, account).notFound());
    ASSERT_TRUE(keychain.deleteAPIKey()) << "removing a missing item is no error";

    // An item that is not text, and a store that cannot be used, fail with the store's kinds.
    store.write(service, account, QByteArray("\xff\xfe", 2));
    // The bytes FF and FE never occur in UTF-8. KeychainManager reports them as an error, while
    // the last row of the table above expects the lookup to treat such an item as a missing key.
    EXPECT_EQ(keychain.loadAPIKey().error().kind, KeychainError::Kind::dataConversionFailed);
    store.setFailing(true);
    // The undecodable item is still stored, yet the kind is now loadFailed, because the read fails
    // before there is anything to decode.
    EXPECT_EQ(keychain.loadAPIKey().error().kind, KeychainError::Kind::loadFailed);
    EXPECT_EQ(keychain.saveAPIKey(QStringLiteral("k")).error().kind, KeychainError::Kind::saveFailed);
    EXPECT_EQ(keychain.deleteAPIKey().error().kind, KeychainError::Kind::deleteFailed);
}

// A keyring that could not be read is said as such, in its own words, where no prompt can ask
// for the key; a keyring that holds no key still says the key is missing.
TEST(ApiKeyLookup, AKeyringThatCannotBeReadIsNotTakenForAMissingKey)
{
    // Both rounds have no key anywhere and differ only in whether the store works, so a difference
    // in the message can come only from that.
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "keyring failing" : "nothing stored");
        InMemorySecretStore store;
        store.setFailing(failing);
        KeychainManager keychain(store);
        // The last argument says that input is not a terminal. Without it the terminal format
        // would lead to the prompt instead of straight to the error.
        FakeConsole console({}, false, false);
        const auto output = OutputHandler::create(OutputFormat::terminal, console);
        GlobalOptions options;
        // Stays empty if nothing is thrown, so a lookup that wrongly succeeds fails the comparison
        // below.
        QString said;
        try {
            lookupApiKey(options, std::nullopt, keychain, console, *output);
        } catch (const ToolError &error) {
            said = error.description();
        }
        // The failing case has to carry the store's own sentence, "The secret store is
        // unavailable.", inside the message, and both cases end with the same advice on how to
        // supply a key.
        EXPECT_EQ(said, failing ? QStringLiteral("API key not found, because the keyring could not be read: The secret "
                                                 "store is unavailable. Set ANTHROPIC_API_KEY environment variable or "
                                                 "use --api-key option")
                                : QStringLiteral("API key not found. Set ANTHROPIC_API_KEY environment variable or use "
                                                 "--api-key option"));
    }
}
