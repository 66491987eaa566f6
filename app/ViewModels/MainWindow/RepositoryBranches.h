#pragma once

#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"
#include "Platform/Background.h"
#include "RepositorySnapshot.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Repository;
class RepositoryActions;
class Logger;

/// The branches of the window's working copy: the checked-out one, the lists to switch to,
/// the upstream state, and the switches and creations the repository menu asks for. A part
/// of RepositoryViewModel: the loader hands it the repository it acts on and publishes what
/// loads and refreshes read; what a branch change means for the window (a failure, a notice,
/// a tree to read again) goes out as signals its owner connects.
class RepositoryBranches : public QObject {
    Q_OBJECT
public:
    /// What one read of the branches found; each part is absent when git could not tell.
    struct Info {
        std::optional<QString> current;
        std::optional<BranchList> all;
        /// Read (the outer optional) and found (the inner one).
        std::optional<std::optional<UpstreamState>> upstream;
        /// The command git stopped in the middle of (read with the rest, so it is never absent).
        GitOperation operation = GitOperation::none;
    };

    /// Neither is owned; both must outlive the model. A read published whole is one change of
    /// `batch`.
    RepositoryBranches(Logger &logger, SnapshotBatch &batch, QObject *parent = nullptr);

    /// Reads the branches of `repo` (run off the UI thread); failures are logged and leave
    /// their part absent.
    static Info read(const Repository &repo, Logger &logger);
    /// Logs `text` as a warning and writes it to stdout, where these notes have always gone.
    static void note(Logger &logger, const QString &text);

    QString currentBranch() const { return m_currentBranch; }
    QStringList availableBranches() const { return m_availableBranches; }
    QStringList remoteBranches() const { return m_remoteBranches; }
    std::optional<UpstreamState> upstreamState() const { return m_upstreamState; }
    /// The merge, rebase, cherry-pick or revert the working tree is in the middle of.
    GitOperation operation() const { return m_operation; }

    /// The notice after a switch to `branch` that carried the changes of `paths` along.
    static QString carriedChangesText(const QString &branch, const QStringList &paths);

    /// Publishes each part of `info` that was read.
    void publish(const Info &info);
    /// Empties every property and the notice, drops the reloads and changes still running (the
    /// repository was closed or replaced), and acts on `repository` from now on (null: none).
    void reset(std::shared_ptr<Repository> repository);
    /// Drops the results of reloads and changes still running, leaving what is shown.
    void cancel();
    /// Reads the branches again off the UI thread, without touching the working tree or the
    /// index and without any command the repository configures, and publishes them (after a
    /// push, or when HEAD or a ref changed on disk). A newer reload voids an older one.
    void reload();

    /// Shows `text` as the window's git notice for as long as it holds: until the checked-out
    /// branch changes, and, when `about` is given (the upstream state the text describes),
    /// until the published upstream state differs from it. "" clears it.
    void showNotice(const QString &text, std::optional<std::optional<UpstreamState>> about = std::nullopt);

    /// See RepositoryViewModel::switchToBranch, createBranch and trackRemoteBranch. Each goes
    /// through changeBranch(), and so through RepositoryActions' one guard.
    void switchToBranch(const QString &name);
    void createBranch(const QString &name);
    void trackRemoteBranch(const QString &remoteBranch);

    /// Where a branch change left the tree: the checked-out branch and the changes it carried.
    struct Moved {
        QString branch;
        QStringList carried;
    };

Q_SIGNALS:
    void currentBranchChanged();
    void availableBranchesChanged();
    void remoteBranchesChanged();
    void upstreamStateChanged();
    void operationChanged();
    /// The window's git notice is now `text` ("" clears it).
    void noticeChanged(const QString &text);
    /// A branch change failed: the window shows `prefix` and the failure's text.
    void changeFailed(const QString &prefix, const GitFailure &failure);
    /// A branch change moved the working tree: it is read again.
    void treeMoved();

private:
    /// Runs `move` off the UI thread; on success publishes the branch, says what came along
    /// and asks for the tree to be read again; on failure reports `failurePrefix` and the
    /// reason. A newer change makes an older one's result stale.
    void changeBranch(const QString &failurePrefix, std::function<GitOutcome<Moved>(RepositoryActions)> move);
    void setCurrentBranch(const QString &branch);
    void setAvailableBranches(const BranchList &branches);
    void setUpstreamState(const std::optional<UpstreamState> &state);
    void setOperation(GitOperation operation);

    Logger &m_logger;
    SnapshotBatch &m_batch;
    std::shared_ptr<Repository> m_repository;
    Background::Task m_reload{this};
    Background::Task m_change{this};
    // What the notice on screen describes; it goes when that no longer holds.
    bool m_noticeShown = false;
    QString m_noticeBranch;
    std::optional<std::optional<UpstreamState>> m_noticeUpstream;
    QString m_currentBranch;
    QStringList m_availableBranches;
    QStringList m_remoteBranches;
    std::optional<UpstreamState> m_upstreamState;
    GitOperation m_operation = GitOperation::none;
};
