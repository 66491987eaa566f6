#pragma once

#include "Git/Repository.h"
#include "Platform/Background.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Logger;

/// The branches of the window's working copy: the checked-out one, the lists to switch to,
/// the upstream state, and the switches and creations the repository menu asks for. A part
/// of RepositoryViewModel, which publishes what loads and refreshes read and hands each
/// branch change what it needs of the window through Hooks.
class RepositoryBranches : public QObject {
    Q_OBJECT
public:
    /// What one read of the branches found; each part is absent when git could not tell.
    struct Info {
        std::optional<QString> current;
        std::optional<BranchList> all;
        /// Read (the outer optional) and found (the inner one).
        std::optional<std::optional<UpstreamState>> upstream;
    };

    /// What a branch change needs of the window it acts for.
    struct Hooks {
        /// The open working copy (null when none).
        std::function<std::shared_ptr<Repository>()> repository;
        /// Shows `prefix` and the failure's text, and logs git's detail.
        std::function<void(const QString &prefix, const GitFailure &failure)> reportFailure;
        /// Shows `text` as the window's error.
        std::function<void(const QString &text)> showError;
        /// Shows `text` as the window's git notice ("" clears it).
        std::function<void(const QString &text)> showNotice;
        /// Re-reads the working copy after a change.
        std::function<void()> refresh;
    };

    /// Results of changes started before `generation` moved on are dropped (not owned; it
    /// and `logger` must outlive the model).
    RepositoryBranches(Logger &logger, const Generation &generation, Hooks hooks, QObject *parent = nullptr);

    /// Reads the branches of `repo` (run off the UI thread); failures are logged and leave
    /// their part absent.
    static Info read(const Repository &repo, Logger &logger);
    /// Logs `text` as a warning and writes it to stdout, where these notes have always gone.
    static void note(Logger &logger, const QString &text);

    QString currentBranch() const { return m_currentBranch; }
    QStringList availableBranches() const { return m_availableBranches; }
    QStringList remoteBranches() const { return m_remoteBranches; }
    std::optional<UpstreamState> upstreamState() const { return m_upstreamState; }

    /// The notice after a switch to `branch` that carried the changes of `paths` along.
    static QString carriedChangesText(const QString &branch, const QStringList &paths);

    /// Publishes each part of `info` that was read.
    void publish(const Info &info);
    /// Empties every property and the notice, and drops the reloads still running (the
    /// repository was closed or replaced).
    void clear();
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

private:
    /// Runs `move` off the UI thread; on success publishes the branch, says what came along
    /// and refreshes; on failure shows `failurePrefix` and the reason.
    void changeBranch(const QString &failurePrefix, std::function<GitOutcome<Moved>(RepositoryActions)> move);
    void setCurrentBranch(const QString &branch);
    void setAvailableBranches(const BranchList &branches);
    void setUpstreamState(const std::optional<UpstreamState> &state);

    Logger &m_logger;
    const Generation &m_generation;
    Background::Task m_reload;
    Hooks m_hooks;
    // What the notice on screen describes; it goes when that no longer holds.
    bool m_noticeShown = false;
    QString m_noticeBranch;
    std::optional<std::optional<UpstreamState>> m_noticeUpstream;
    QString m_currentBranch;
    QStringList m_availableBranches;
    QStringList m_remoteBranches;
    std::optional<UpstreamState> m_upstreamState;
};
