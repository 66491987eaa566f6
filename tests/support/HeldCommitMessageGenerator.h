#pragma once

#include <Services/CommitMessageGenerator.h>

#include <QObject>
#include <QPointer>

/// A commit message generator with a key that answers when the test says: the reply waits in
/// `done`, and `context` is where it was asked to go. A cancel drops the reply.
struct HeldCommitMessageGenerator : CommitMessageGenerator {
    QPointer<QObject> context;
    Done done;
    int cancels = 0;
    void cancel(QObject *of) override
    {
        if (of == context) {
            ++cancels;
            done = nullptr;
        }
    }
    bool isAuthenticated() const override { return true; }
    void generateCommitMessage(const QString &, QObject *to, Done reply) override
    {
        context = to;
        done = std::move(reply);
    }
};
