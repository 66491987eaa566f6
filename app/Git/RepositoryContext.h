#pragma once

#include "Git/GitConfigCache.h"
#include "Git/GitLog.h"
#include "Git/GitOutcome.h"
#include "Git/GitRunner.h"
#include "Git/RepositoryValues.h"

#include <Platform/GitDirectories.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

/// Where and how git runs for one working tree: the runner its git runs through, its folder, log,
/// program consent, background flag and stop, and what copies share (the kept configuration, the newest status's notes,
/// the gate on git's index lock). A value: each part of a Repository (its reads, its diffs, its
/// actions) is made from a copy and runs git the same way. Nothing here throws; every
/// failure is a GitFailure.
class RepositoryContext {
public:
    /// Runs git through `runner` (never null); `path` without a trailing "/"; `log` receives the
    /// notes and failures of every run.
    RepositoryContext(std::shared_ptr<GitRunner> runner, const QString &path, GitLog log = {});

    /// The runner every run of this context and its copies goes through.
    const std::shared_ptr<GitRunner> &runner() const { return m_runner; }
    QString path() const { return m_path; }
    bool isOpen() const { return m_isOpen; }
    const GitLog &log() const { return m_log; }

    /// Marks the working tree found at `topLevel` open, with the git folder git found for it
    /// (`gitDirectory`, which may lie away from the tree) and the common folder that git folder
    /// names now. Every later run names all three to git (GIT_DIR, GIT_COMMON_DIR,
    /// GIT_WORK_TREE), whatever a caller's environment says: git works there and nowhere else,
    /// whatever the repository's files (core.worktree, core.bare, a rewritten ".git" file or
    /// "commondir") say later. Empty `gitDirectory` (a context nobody opened through git): git
    /// finds the folders itself.
    void openAt(const QString &topLevel, const QString &gitDirectory = {});
    /// The git folders of the open working tree, wherever they lie: those every run names. None
    /// once a tree that held its ".git" at open holds none any more (the folder is no repository
    /// now, whatever the git folder it had still says), or once any of the three names leads to
    /// another folder than it did at open (changedSinceOpen()).
    GitDirectories gitDirectories() const;
    /// Why the git folder, the common folder or the working tree found at open is not the folder
    /// its name leads to now (moved away, replaced, or a link put in its place); nullopt while
    /// each is the one opened. No run of git starts while it says something.
    std::optional<QString> changedSinceOpen() const;
    /// See Repository::setProgramConsent.
    void setProgramConsent(ProgramConsent consent) { m_programConsent = std::move(consent); }
    /// See Repository::setProgramQuestion.
    void setProgramQuestion(std::shared_ptr<ProgramQuestion> question) { m_programQuestion = std::move(question); }
    const std::shared_ptr<ProgramQuestion> &programQuestion() const { return m_programQuestion; }
    /// From here on, the answer the consent gives about a program holds for every later run of
    /// this context and its copies: one action of the user's (a commit stages, then commits) is
    /// asked once, and "without them" holds for that action, not for the next one, which is made
    /// from a context of its own. A run that names a program not yet answered asks again.
    void answerOncePerAction();
    /// The consent's answer about `programs`; without a consent, nothing is allowed.
    ConsentAnswer askConsent(const RepositoryPrograms &programs) const
    {
        return m_programConsent ? m_programConsent(programs) : ConsentAnswer(false);
    }
    /// See Repository::setBackground.
    void setBackground(bool background) { m_background = background; }
    /// See Repository::setStop.
    void setStop(std::stop_token stop) { m_stop = std::move(stop); }
    bool stopRequested() const { return m_stop.stop_requested(); }

    /// Keeps the renames and additions of the newest status read; shared by copies, safe
    /// from any thread.
    void noteStatus(const StatusMap &status) const;
    /// The renames of the newest status noted; nullopt before any.
    std::optional<RenameOrigins> knownRenames() const;
    /// Whether the newest status noted had `rel` newly added to the index. A hint only.
    bool statusSaidAdded(const QString &rel) const;
    /// See Repository::getHiddenEntries(): read with `git ls-files -v`, kept by copies until the
    /// index changes (only a write of the index can set or clear the bits).
    GitOutcome<QHash<QString, HiddenFromStatus>> hiddenEntries() const;
    /// Keeps `entries` as hiddenEntries() of the index whose stamp is `index`, read by the caller
    /// from that index itself.
    void noteHiddenEntries(const FileStamp &index, const QHash<QString, HiddenFromStatus> &entries) const;
    /// The object id of each file of `relative`, in order, as git hashes a file for the index (its
    /// attributes' conversions included), a batch of paths per run; nothing is written.
    GitOutcome<QList<QByteArray>> hashedAsIndexed(const QStringList &relative) const;

    /// An automatic run (see GitRunner), differing from the usual one as `variant` says; at
    /// least 0, `maxOutputBytes` stops git once its output is longer (GitRunOptions).
    GitResult git(const QStringList &args, bool mergeChannels = false, const GitRunVariant &variant = {},
                  qint64 maxOutputBytes = -1) const;
    /// As git(), with `input` on git's standard input.
    GitResult gitReading(const QStringList &args, const QByteArray &input, const GitRunVariant &variant = {},
                         qint64 maxOutputBytes = -1) const;
    /// As git(), past a stop already requested: what a stopped action reads to learn what git
    /// did before it ended (where HEAD is now), never to go on with the action.
    GitResult gitAfterStop(const QStringList &args) const;
    /// A run the user asked for: the one place where the program consent is consulted. `action`
    /// is what the run is part of (see GitRunner::Options::action).
    GitResult userAction(const QStringList &args, bool mergeChannels = false,
                         std::optional<GitAction> action = std::nullopt,
                         const GitRunVariant &variant = {}) const;
    /// What user actions of the kinds `kinds` would let the repository run, as
    /// GitRunner::programsFor() gathers it for each (the programs of all of them, each once), or
    /// the refusal a run of one of them would meet before any question (its text "git was not
    /// run: ..."). Starts only configuration reads.
    GitOutcome<RepositoryPrograms> programsFor(const QList<GitAction> &kinds) const;
    /// The failure of a run: `text` for the user (git's failure message when empty), the
    /// command, folder and git's output as detail; logged as an error. When the repository's
    /// programs were switched off for the run, the text says so after git's own reason, and the
    /// failure says the action may ask again (GitFailure::mayAskAgain).
    GitFailure failure(const QStringList &args, const GitResult &result, const QString &text = {}) const;
    /// The failure for a git that did not start; nullopt when it started.
    std::optional<GitFailure> notStarted(const QStringList &args, const GitResult &result) const;
    /// "The repository is not open." while it is not; nullopt once it is.
    std::optional<GitFailure> requireOpen() const;

    /// The checked-out branch; "HEAD" when HEAD is detached.
    GitOutcome<QString> currentBranch() const;

    /// Path of `file` relative to the working tree, compared by whole path components after
    /// "." and ".." are resolved; nullopt when it lies outside it. The root itself gives "".
    std::optional<QString> relativePathInside(const QString &file) const;
    /// Relative path for read-only use: outside the tree it falls back to the file name (logged).
    QString relativePath(const QString &file) const;
    /// Relative path for an operation that changes files: outside the tree it is refused.
    GitOutcome<QString> relativePathForChange(const QString &file, const QString &operation) const;
    /// Paths relative to the tree for add and commit, or why one of them is refused.
    GitOutcome<QStringList> relativePaths(const QStringList &files) const;

protected:
    // Read directly by the parts made from a context.
    std::shared_ptr<GitRunner> m_runner;
    QString m_path;
    GitLog m_log;
    /// Held by each of our runs that may take git's index lock; shared by every context of the
    /// same working tree.
    std::shared_ptr<std::mutex> m_indexGate;

private:
    GitResult read(const QStringList &args, bool mergeChannels, const GitRunVariant &variant, qint64 maxOutputBytes,
                   const QByteArray &input) const;

    ProgramConsent m_programConsent;
    std::shared_ptr<ProgramQuestion> m_programQuestion;
    /// How userAction() runs git, for the run and for the gathering before its question alike.
    GitRunner::Options userActionOptions(std::optional<GitAction> action, bool mergeChannels,
                                         const GitRunVariant &variant) const;
    /// What automatic runs read of the repository's configuration, kept until a file of it
    /// changes; copies share it.
    std::shared_ptr<GitConfigCache> m_configCache = std::make_shared<GitConfigCache>();
    struct StatusNotes;
    std::shared_ptr<StatusNotes> m_statusNotes;
    bool m_isOpen = false;
    bool m_background = false;
    std::stop_token m_stop;
    /// See openAt(); empty before.
    QString m_gitDirectory;
    /// The git folders found at open, the common folder as it was read then; what each of them
    /// and the working tree were (empty pin: they could not be told at open, and every run is
    /// refused).
    GitDirectories m_opened;
    std::optional<GitDirectories::Pin> m_pin;
    /// What the folders found at open are now.
    std::optional<GitDirectories::Pin> pinNow() const;
    /// Whether the working tree held a ".git" when it was opened (it does not when core.worktree
    /// placed it away from its git folder).
    bool m_heldItsGitFolder = true;
    /// What every run names to git: the git folder, common folder and working tree found at
    /// open; unset before.
    std::optional<GitRunLocation> location() const;
    /// The refusal of a run before git starts: once changedSinceOpen() says something, or while
    /// the index the run would read (the variant's, else the git folder's) is no regular file;
    /// nullopt otherwise.
    std::optional<GitResult> refusedBeforeStart(const GitRunVariant &variant) const;
};
