/*
 * Runs the client's diff summary, risk list and commit message calls, and the commit dialog's
 * generator, against a fake HTTP server. A test first queues a reply on the server, then calls
 * run(), which starts one assistant and waits for its callback. What comes back is checked in the
 * returned Outcome, what was sent in the last request the server recorded. The reply has to be
 * queued before the call it answers, and one client serves the whole of a test, so its rows run in
 * sequence over shared preferences and a shared log.
 */
#include "AnthropicTestFixture.h"

#include <Services/AnthropicCommitMessageGenerator.h>

using namespace anthropic_test;

namespace {

// The quotes, line breaks and final newline are deliberate content: they have to survive JSON
// encoding in the request for the prompt comparison to hold.
const QString kDiff = QStringLiteral("diff --git a/x.c b/x.c\n@@ -1 +1 @@\n-int a;\n+int a = 0; // \"init\"\n");

// The expected prompts are written out here instead of being read from the client, so a change to
// the client's wording fails SendsTheFixedPromptsAroundTheDiff until both texts agree.
const QString kSummaryPrefix = "Please analyze this git diff and provide a concise summary of the changes:\n\n";
const QString kSummarySuffix = "\n\nProvide:\n1. A brief summary (1-2 sentences)\n2. Key changes listed as bullet points\n"
                               "3. Any potential risks or concerns";
const QString kRisksPrefix = "Analyze this git diff for potential risks or issues:\n\n";
const QString kRisksSuffix = "\n\nLook for:\n- Security vulnerabilities\n- Breaking changes\n- Performance issues\n"
                             "- Code quality concerns\n\nReturn a list of risks found, or an empty list if none.";
const QString kCommitPrefix = "Analyze this git diff and generate a comprehensive commit message that explains WHAT "
                              "changed and WHY it matters:\n\n";
// The bullets are the UTF-8 bytes of U+2022, hence fromUtf8. A space follows each one and also
// ends the hex escape, which would otherwise swallow a following hex digit such as the "A" of
// "Added". The two spaces after "display issues" are part of the compared text.
const QString kCommitSuffix = QString::fromUtf8(
    "\n\nInstructions:\n"
    "1. First, deeply understand what the changes accomplish functionally\n"
    "2. Identify the purpose and impact of the changes\n"
    "3. Look for patterns that indicate the type of change (bug fix, feature, refactor, etc.)\n"
    "\n"
    "Format your response as:\n"
    "- First line: <type>: <concise description of what was done and why>\n"
    "- Blank line\n"
    "- Detailed bullet points explaining:\n"
    "  \xe2\x80\xa2 The specific changes made\n"
    "  \xe2\x80\xa2 The reason for each change\n"
    "  \xe2\x80\xa2 The expected impact or benefit\n"
    "  \xe2\x80\xa2 Any important technical details\n"
    "\n"
    "Types: feat, fix, refactor, docs, style, test, perf, build, chore\n"
    "\n"
    "Example for a bug fix:\n"
    "fix: prevent crash when loading large files in editor\n"
    "\n"
    "\xe2\x80\xa2 Added proper nil checking in updateFileTreeModificationStatus\n"
    "\xe2\x80\xa2 Fixed double ScrollView nesting that caused display issues  \n"
    "\xe2\x80\xa2 Ensures text content is visible with proper color adaptation\n"
    "\xe2\x80\xa2 Resolves segmentation fault when selecting repository with complex file trees\n"
    "\n"
    "Be specific and technical. Explain the actual changes, not just file names.");

// Takes the content array as raw JSON, so a row can send no block, several blocks, or a block of
// another type.
QByteArray reply(const QByteArray &content)
{
    return okReply(1, 2, content);
}

enum class Assistant { summary, risks, commitMessage };

// Runs one assistant and waits for its callback; `text` is the summary or message, `risks` the list.
struct Outcome {
    // Set when the call failed, and then `text` and `risks` are both empty. On success it is empty
    // and the field that suits the assistant holds the result.
    std::optional<ApiError> error;
    QString text;
    QStringList risks;
};

// Turns the callback style of the client into a plain return value. The three calls differ only in
// their result type, so two share one callback and the risk list has its own.
Outcome run(AnthropicClient &client, Assistant assistant, const QString &diff)
{
    std::optional<Outcome> outcome;
    auto finishText = [&](const AnthropicResult<QString> &r) {
        outcome = r ? Outcome{std::nullopt, r.value(), {}} : Outcome{r.error(), {}, {}};
    };
    switch (assistant) {
    case Assistant::summary: client.generateDiffSummary(diff, nullptr, finishText); break;
    case Assistant::commitMessage: client.generateCommitMessage(diff, nullptr, finishText); break;
    case Assistant::risks:
        client.detectDiffRisks(diff, nullptr, [&](const AnthropicResult<QStringList> &r) {
            outcome = r ? Outcome{std::nullopt, {}, r.value()} : Outcome{r.error(), {}, {}};
        });
        break;
    }
    waitUntil([&] { return outcome.has_value(); });
    // If the wait ends without a callback, the caller gets a network error reading "test: no
    // callback", so a test that expects success fails on its assertion instead of reading an empty
    // optional.
    return outcome.value_or(Outcome{ApiError::networkError("test: no callback"), {}, {}});
}

class AnthropicDiffAssistantTest : public AnthropicFixture {
protected:
    std::unique_ptr<AnthropicClient> client;

    // The base set-up runs first because clientWithKey() builds on the fixture's own state.
    void SetUp() override
    {
        AnthropicFixture::SetUp();
        client = clientWithKey();
    }

    // Needs at least one recorded request, so call it after run(). A body that is not JSON gives
    // an empty object, and the checks on its values then fail.
    QJsonObject lastBody() const { return QJsonDocument::fromJson(server.requests().last().body).object(); }
};

} // namespace

// Each assistant sends one user message: its fixed prompt around the diff, unchanged.
TEST_F(AnthropicDiffAssistantTest, SendsTheFixedPromptsAroundTheDiff)
{
    struct Row {
        const char *name;
        Assistant assistant;
        QString diff;
        QString prompt;
        qint64 maxTokens;
        const char *logLine; // nullptr: none of its own
    };
    // The last two rows pin the edges: an empty diff is still sent, with the prefix directly
    // followed by the suffix, and white space around a diff is kept. The token limit depends on
    // the assistant: 500 for a summary, 300 for the others.
    const Row rows[] = {
        {"summary", Assistant::summary, kDiff, kSummaryPrefix + kDiff + kSummarySuffix, 500, "Generating diff summary"},
        {"risks", Assistant::risks, kDiff, kRisksPrefix + kDiff + kRisksSuffix, 300, nullptr},
        {"commit message", Assistant::commitMessage, kDiff, kCommitPrefix + kDiff + kCommitSuffix, 300,
         "Generating commit message"},
        {"empty diff", Assistant::commitMessage, QString(), kCommitPrefix + kCommitSuffix, 300, "Generating commit message"},
        {"untrimmed diff", Assistant::summary, "\n  x  \n", kSummaryPrefix + "\n  x  \n" + kSummarySuffix, 500,
         "Generating diff summary"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows expect the same log line, so an entry left from an earlier row would
        // satisfy a later one.
        logger.clearEntries();
        // "ok" suits all three assistants: for the risks it holds no "- " line, which gives an
        // empty list and not an error.
        server.enqueue(FakeHttpServer::json(200, textReply("ok")));
        ASSERT_FALSE(run(*client, row.assistant, row.diff).error);

        const QJsonObject body = lastBody();
        EXPECT_EQ(body.value("model").toString(), "claude-3-haiku-20240307");
        EXPECT_EQ(body.value("max_tokens").toInteger(), row.maxTokens);
        // The instructions travel inside the user message, so no separate system prompt is
        // expected.
        EXPECT_FALSE(body.contains("system"));
        const QJsonArray messages = body.value("messages").toArray();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].toObject().value("role").toString(), "user");
        EXPECT_EQ(messages[0].toObject().value("content").toString(), row.prompt);

        // Lets pending events run before the log is read, so that entries delivered through the
        // event loop are counted.
        QCoreApplication::processEvents();
        bool logged = false;
        for (const LogEntry &e : logger.entries()) {
            // The pointer is tested before the comparison, so the risks row never compares a
            // message with nullptr.
            if (e.level == LogLevel::debug && e.category == LogCategory::api && row.logLine && e.message == row.logLine)
                logged = true;
        }
        EXPECT_EQ(logged, row.logLine != nullptr);
    }
}

// The model is read from the preferences at every call.
TEST_F(AnthropicDiffAssistantTest, ModelFollowsThePreference)
{
    // An invalid QVariant stands for a preference that is not set. The number 42 also gives the
    // default model: a stored value that is not a string is not converted to "42". A string is
    // passed on without checking it against known models.
    const std::pair<QVariant, QString> rows[] = {
        {QVariant(), "claude-3-haiku-20240307"},
        {QVariant("claude-3-opus-20240229"), "claude-3-opus-20240229"},
        {QVariant("any string at all"), "any string at all"},
        {QVariant(42), "claude-3-haiku-20240307"},
    };
    for (const auto &[stored, sent] : rows) {
        SCOPED_TRACE(sent.toStdString());
        if (stored.isValid())
            prefs.setValue("claudeModel", stored);
        else
            prefs.remove("claudeModel");
        server.enqueue(FakeHttpServer::json(200, textReply("ok")));
        ASSERT_FALSE(run(*client, Assistant::risks, kDiff).error);
        EXPECT_EQ(lastBody().value("model").toString(), sent);
    }
}

// With no block, the summary and the commit message fall back to fixed texts while the risks
// become an empty list. With blocks, the text of the first is used whatever its type, and is not
// trimmed for the summary or the message.
TEST_F(AnthropicDiffAssistantTest, RepliesAreReducedToTheFirstBlock)
{
    struct Row {
        const char *name;
        Assistant assistant;
        QByteArray body;
        QString text;
        QStringList risks;
    };
    const QByteArray twoBlocks = R"([{"type":"text","text":"- first\n"},{"type":"text","text":"- second"}])";
    // In the "risk lines" row, "- Unchecked input" and the indented "  - Slower start" lose their
    // indent and dash, while "Risks:" and "1. not this" are dropped because they do not start with
    // a dash.
    const Row rows[] = {
        {"summary, no block", Assistant::summary, reply("[]"), "No summary available", {}},
        {"risks, no block", Assistant::risks, reply("[]"), {}, {}},
        {"commit message, no block", Assistant::commitMessage, reply("[]"), "Update code", {}},
        {"summary kept untrimmed", Assistant::summary, textReply("  Summary.\n"), "  Summary.\n", {}},
        {"commit message kept as sent", Assistant::commitMessage, textReply("feat: x\n\n\u2022 y\n"), "feat: x\n\n\u2022 y\n", {}},
        {"only the first block counts", Assistant::risks, reply(twoBlocks), {}, {"first"}},
        {"first block of any type", Assistant::summary, reply(R"([{"type":"thinking","text":"hmm"}])"), "hmm", {}},
        {"risk lines", Assistant::risks, textReply("Risks:\n- Unchecked input\n  - Slower start\n1. not this"), {},
         {"Unchecked input", "Slower start"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.enqueue(FakeHttpServer::json(200, row.body));
        const Outcome outcome = run(*client, row.assistant, kDiff);
        // The streamed text is evaluated only when the assertion fails, which is when the error is
        // set and may be dereferenced.
        ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
        EXPECT_EQ(outcome.text, row.text);
        EXPECT_EQ(outcome.risks, row.risks);
    }
}

// A failed call must not be covered by the fallback texts for empty replies. The "{}" bodies carry
// no error object, so the kind of error has to come from the HTTP status.
TEST_F(AnthropicDiffAssistantTest, FailuresPassThroughUnchanged)
{
    for (const Assistant assistant : {Assistant::summary, Assistant::risks, Assistant::commitMessage}) {
        server.enqueue(FakeHttpServer::json(401, "{}"));
        const Outcome unauthorised = run(*client, assistant, kDiff);
        ASSERT_TRUE(unauthorised.error);
        EXPECT_EQ(unauthorised.error->kind(), ApiError::Kind::invalidAPIKey);
        EXPECT_TRUE(unauthorised.text.isEmpty());

        server.enqueue(FakeHttpServer::json(429, "{}"));
        const Outcome limited = run(*client, assistant, kDiff);
        ASSERT_TRUE(limited.error);
        EXPECT_EQ(limited.error->description(), "Rate limit exceeded");
    }
}

// The commit dialog's generator: the message, or the error text its alert shows.
TEST_F(AnthropicDiffAssistantTest, CommitDialogGeneratorHandsBackMessageOrErrorText)
{
    AnthropicCommitMessageGenerator generator(*client);
    EXPECT_TRUE(generator.isAuthenticated());

    // The outer optional is empty if no callback came. Inside it, the first value is the message,
    // or nullopt on failure, and the second is the error text.
    const auto generate = [&] {
        std::optional<std::pair<std::optional<QString>, QString>> outcome;
        // Declared outside the wait, so the context object lives until the callback has been
        // delivered.
        QObject context;
        generator.generateCommitMessage(kDiff, &context, [&](const std::optional<QString> &message, const QString &error) {
            outcome.emplace(message, error);
        });
        waitUntil([&] { return outcome.has_value(); });
        return outcome;
    };

    server.enqueue(FakeHttpServer::json(200, textReply("fix: guard empty input")));
    const auto generated = generate();
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->first, QStringLiteral("fix: guard empty input"));
    EXPECT_TRUE(generated->second.isEmpty());

    server.enqueue(FakeHttpServer::json(402, "{}"));
    const auto refused = generate();
    ASSERT_TRUE(refused);
    // A failure hands back no message at all, which is distinct from an empty one.
    EXPECT_FALSE(refused->first);
    EXPECT_EQ(refused->second, QStringLiteral("Insufficient credits"));
}
