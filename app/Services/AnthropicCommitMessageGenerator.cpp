/*
 * Adapts AnthropicClient to the commit dialog's generator interface by forwarding its calls and
 * translating the client's result into the dialog's pair of text and error.
 */
#include "AnthropicCommitMessageGenerator.h"

#include "AnthropicClient.h"

AnthropicCommitMessageGenerator::AnthropicCommitMessageGenerator(AnthropicClient &client)
    : m_client(client)
{
}

bool AnthropicCommitMessageGenerator::isAuthenticated() const
{
    return m_client.isAuthenticated();
}

QString AnthropicCommitMessageGenerator::keyUnreadable() const
{
    return m_client.keyUnreadableReason();
}

void AnthropicCommitMessageGenerator::generateCommitMessage(const QString &diff, QObject *context, Done done)
{
    m_client.generateCommitMessage(diff, context, [done](const AnthropicResult<QString> &result) {
        if (!done)
            return;
        // Success passes the text with an empty error; failure passes nullopt with the
        // description.
        if (result)
            done(result.value(), QString());
        else
            done(std::nullopt, result.error().description());
    });
}

void AnthropicCommitMessageGenerator::cancel(QObject *context)
{
    m_client.cancel(context);
}
