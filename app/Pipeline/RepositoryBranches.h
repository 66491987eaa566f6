#pragma once

#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"
#include "Platform/Background.h"
#include "RepositorySnapshot.h"
#include "Services/CommitJournal.h"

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
/// of RepositoryViewModel: the loader hands it the repository it acts on and puts what loads
/// and refreshes read into their snapshot through apply(); its own reads and changes are
/// snapshots of their own. What a branch change means for the window beyond the snapshot (a
/// failure, a tree to read again) goes out as signals its owner connects.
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
        /// Why it stopped there.
        OperationStop stop;
        /// The notice of a lock git left on the index ("" for none); absent when not looked at.
        std::optional<QString> leftoverLock;
    };

    /// None is owned; each must outlive the model. A read published whole is one new snapshot
    /// of `store`. A switch under way leaves its note in `journal` (none: no note).
    RepositoryBranches(Logger &logger, SnapshotStore &store, const CommitJournal *journal = nullptr,
                       QObject *parent = nullptr);

    /// Reads the branches of `repo` (run off the UI thread); failures are logged and leave
    /// their part absent.
    static Info read(const Repository &repo, Logger &logger);
    /// Logs `text` as a warning and writes it to stdout, where these notes have always gone.
    static void note(Logger &logger, const QString &text);

    /// The notice after a switch to `branch` that carried the changes of `paths` along.
    static QString carriedChangesText(const QString &branch, const QStringList &paths);

    /// Puts each part of `info` that was read into `snapshot`, and takes the notice out when
    /// it no longer holds.
    void apply(const Info &info, RepositorySnapshot &snapshot);
    /// Publishes each part of `info` that was read, as a snapshot of its own.
    void publish(const Info &info);
    /// Drops the reloads and changes still running (the repository was closed or replaced),
    /// forgets what the notice was about, and acts on `repository` from now on (null: none).
    /// The snapshot that shows the new repository is its loader's to make.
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
    /// As showNotice(), into `snapshot`, a change the caller is making.
    void setNotice(RepositorySnapshot &snapshot, const QString &text,
                   std::optional<std::optional<UpstreamState>> about = std::nullopt);
    /// The notice of a lock git left on the index follows the file: `lockNotice` is what a
    /// look at it just found (RepositoryActions::leftoverLockNotice(), "" once it is gone). The
    /// notice shows while the lock is there, unless another one is shown, and goes with it.
    void followLock(RepositorySnapshot &snapshot, const QString &lockNotice);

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
    /// A branch change failed: the window shows `prefix` and the failure's text.
    void changeFailed(const QString &prefix, const GitFailure &failure);
    /// A branch change moved the working tree: it is read again.
    void treeMoved();
    /// A switch, a new branch or a track the user asked for took effect: `said` is what a screen
    /// reader is told ("Switched to branch 'topic'", or with the changes that came along).
    void switched(const QString &said);

private:
    /// Runs `move` off the UI thread once the question about the repository's programs was
    /// answered (ProgramPlan); on success publishes the branch, says what came along and asks
    /// for the tree to be read again; on failure reports `failurePrefix` and the reason. A newer
    /// change, a reset or a cancel makes an older one's result stale, question and all.
    void changeBranch(const QString &failurePrefix, std::function<GitOutcome<Moved>(RepositoryActions)> move);
    void setCurrentBranch(RepositorySnapshot &snapshot, const QString &branch);
    void setUpstreamState(RepositorySnapshot &snapshot, const std::optional<UpstreamState> &state);

    Logger &m_logger;
    SnapshotStore &m_store;
    const CommitJournal *m_journal;
    CommitJournal::Place journalPlace() const { return m_journal ? m_journal->place() : CommitJournal::Place{}; }
    std::shared_ptr<Repository> m_repository;
    Background::Task m_reload{this};
    Background::Task m_change{this};
    // What the notice on screen describes; it goes when that no longer holds.
    bool m_noticeShown = false;
    QString m_noticeBranch;
    std::optional<std::optional<UpstreamState>> m_noticeUpstream;
    bool m_noticeIsLock = false; ///< the notice shown is followLock()'s
};
