/*
 * Checks how a presenter turns the state of a conversation and of one send at a time into what an
 * input view shows. Each test wires a real Conversation to a fake Host, which records the text it
 * is given and keeps the completion callback. The test then ends a send by calling that callback,
 * with an error text or with nullopt, so the states in between can be examined without timing or a
 * network.
 */
#include <ZeltoKit/Conversation.h>
#include <ZeltoKit/ConversationPresenter.h>

#include <gtest/gtest.h>

namespace {

// A host whose sends stay open until the test finishes them.
struct Host {
    QStringList sent;
    // Callbacks in the order of their sends, so takeFirst() ends the oldest one still open.
    QList<std::function<void(const std::optional<QString> &)>> pending;
    ConversationPresenter::SendOperation operation()
    {
        // Captures this Host, which must therefore outlive the presenter; the tests declare it
        // first.
        return [this](const QString &text, std::function<void(const std::optional<QString> &)> finished) {
            sent << text;
            pending << std::move(finished);
        };
    }
};

} // namespace

TEST(ConversationPresenter, SendsTrimmedTextOnlyWhenThereIsSome)
{
    const std::pair<const char *, const char *> cases[] = {
        {"  word \n", "word"}, {"a b", "a b"}, {" \n\t ", ""}, {"", ""},
    };
    for (const auto &[input, sendable] : cases) {
        SCOPED_TRACE(input);
        Conversation conversation;
        Host host;
        ConversationPresenter presenter(conversation, host.operation());
        // The first character of an empty C string is its terminator, so this is true exactly when
        // some text is left to send.
        EXPECT_EQ(presenter.canSend(QString::fromUtf8(input)), *sendable != 0);
        EXPECT_EQ(presenter.send(QString::fromUtf8(input)), *sendable != 0);
        EXPECT_EQ(host.sent, *sendable ? QStringList{QString::fromUtf8(sendable)} : QStringList());
    }
}

TEST(ConversationPresenter, ShowsWhatTheSendAndTheStreamAreDoing)
{
    Conversation conversation;
    Host host;
    ConversationPresenter presenter(conversation, host.operation());
    EXPECT_EQ(presenter.inputTokensText(), QStringLiteral("0 input"));
    EXPECT_EQ(presenter.outputTokensText(), QStringLiteral("0 output"));

    ASSERT_TRUE(presenter.send(QStringLiteral("q")));
    EXPECT_TRUE(presenter.isProcessing());
    EXPECT_FALSE(presenter.canSend(QStringLiteral("more"))) << "one send at a time";
    EXPECT_TRUE(presenter.showsThinking());
    // Streaming without text yet: neither the bubble nor the thinking row.
    conversation.setStreaming(true);
    EXPECT_FALSE(presenter.showsThinking());
    EXPECT_FALSE(presenter.showsStreamingBubble());
    conversation.appendStreamingText(QStringLiteral("He"));
    EXPECT_TRUE(presenter.showsStreamingBubble());
    conversation.addTokens(12, 3);
    EXPECT_EQ(presenter.inputTokensText(), QStringLiteral("12 input"));

    QStringList failures;
    int ended = 0;
    // Connected after the send began, so only what its end emits is counted.
    QObject::connect(&presenter, &ConversationPresenter::failed, [&](const QString &m) { failures << m; });
    QObject::connect(&presenter, &ConversationPresenter::sendEnded, [&] { ++ended; });
    host.pending.takeFirst()(QStringLiteral("Network error: down"));
    EXPECT_FALSE(presenter.isProcessing());
    EXPECT_EQ(failures, QStringList{"Network error: down"});
    EXPECT_EQ(ended, 1);
}

TEST(ConversationPresenter, ALateResultOfACancelledSendChangesNothing)
{
    Conversation conversation;
    Host host;
    ConversationPresenter presenter(conversation, host.operation());
    // Gives cancel() a stream to stop, and shows that streaming alone does not block a send.
    conversation.setStreaming(true);
    ASSERT_TRUE(presenter.send(QStringLiteral("first")));
    presenter.cancel();
    EXPECT_FALSE(presenter.isProcessing());
    EXPECT_FALSE(conversation.isStreaming()) << "cancel interrupts the conversation";

    ASSERT_TRUE(presenter.send(QStringLiteral("second")));
    QStringList failures;
    QObject::connect(&presenter, &ConversationPresenter::failed, [&](const QString &m) { failures << m; });
    host.pending.takeFirst()(QStringLiteral("Request cancelled")); // the first one, ending late
    EXPECT_TRUE(presenter.isProcessing()) << "the second send still runs";
    EXPECT_TRUE(failures.isEmpty());
    host.pending.takeFirst()(std::nullopt);
    EXPECT_FALSE(presenter.isProcessing());
    // The late "Request cancelled" left no text behind, so the general wording is shown.
    EXPECT_EQ(presenter.alertText(), QStringLiteral("An unknown error occurred"));
}
