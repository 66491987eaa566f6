#pragma once

#include "CommitMessageGenerator.h"

class AnthropicClient;

/// The commit dialog's generator backed by the Messages API client.
class AnthropicCommitMessageGenerator final : public CommitMessageGenerator {
public:
    /// Generates through `client`, which must outlive the generator.
    explicit AnthropicCommitMessageGenerator(AnthropicClient &client);

    bool isAuthenticated() const override;
    QString keyUnreadable() const override;
    /// On failure `error` is the client error's user-facing description.
    void generateCommitMessage(const QString &diff, QObject *context, Done done) override;
    void cancel(QObject *context) override;

private:
    AnthropicClient &m_client;
};
