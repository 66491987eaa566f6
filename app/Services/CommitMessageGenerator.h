#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

/// Writes a commit message from a diff (the commit dialog's AI helper).
class CommitMessageGenerator {
public:
    /// `message` on success; otherwise nullopt and `error` says why.
    using Done = std::function<void(const std::optional<QString> &message, const QString &error)>;

    virtual ~CommitMessageGenerator() = default;

    /// True while a key is available, so generation can be offered.
    virtual bool isAuthenticated() const = 0;
    /// Why no key could be read (the keyring did not answer, none runs); empty when one was
    /// read or none is stored.
    virtual QString keyUnreadable() const { return {}; }

    /// Starts a generation; `done` runs later on `context`'s thread, never when `context` is gone.
    virtual void generateCommitMessage(const QString &diff, QObject *context, Done done) = 0;
    /// Ends the generations started for `context` at once: their requests are closed and their
    /// `done` never runs.
    virtual void cancel(QObject *context) = 0;
};
