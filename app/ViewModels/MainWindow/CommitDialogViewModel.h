#pragma once

#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"
#include "Models/FileItem.h"
#include "Platform/Background.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <memory>

class Repository;
struct AppServices;
class CommitMessageGenerator;

/// What the commit dialog decides: which files are checked, when Commit is allowed, the AI
/// generation of the message, and the personal notes. Main thread.
///
/// The message belongs to the window (read and written through `Binding`), so text typed or
/// generated survives closing the dialog. Commit hands the checked files, in the dialog's row
/// order, to the window's commit action; the dialog never closes itself on Commit.
class CommitDialogViewModel : public QObject {
    Q_OBJECT
public:
    struct Binding {
        std::function<QString()> get;
        std::function<void(const QString &)> set;
    };
    struct Setup {
        QStringList modifiedFiles;                 ///< the rows, in order
        QHash<QString, FileStatus> statusOf;       ///< each row's kind of change (absent: none shown)
        /// The rows git's own status passes over (skip-worktree, assume-unchanged): said on the
        /// row, and ticked only by the user's hand.
        QHash<QString, HiddenFromStatus> hiddenOf;
        QHash<QString, QString> renamedFrom;       ///< a staged rename's new path -> its old path, inside the repository
        QSet<QString> selectedFilesForCommit;      ///< the sidebar's choice
        std::optional<QString> repositoryPath;
        Binding message;
        /// `everyRow`: the files are every row, rows read from a status just now (rowsCurrent()).
        std::function<void(const QStringList &files, bool everyRow)> onCommit;
        std::function<void()> onClose;             ///< sets the window's sheet flag to false
        /// Stops the window's commit under way (the window then says how it ended).
        std::function<void()> onCancelCommit;
        CommitMessageGenerator *generator = nullptr;   ///< not owned; may be null
        /// What git stopped in the middle of: the commit then takes the whole index.
        GitOperation operation = GitOperation::none;
        /// Where a conflicted file is marked resolved (null: it cannot be here).
        std::shared_ptr<const Repository> repository;
    };

    /// Reads its options from the services' preferences, shows generation as activity, and
    /// reports a failed generation through the prompter.
    CommitDialogViewModel(Setup setup, const AppServices &services, QObject *parent = nullptr);

    const QStringList &modifiedFiles() const { return m_setup.modifiedFiles; }

    /// The rows as a status read after the dialog opened found them (the list it opened with
    /// may be older than a commit or reset made outside). A row that stays keeps its tick; a
    /// new one starts as startsTicked() says. Emits
    /// rowsAboutToChange() before the rows change, rowsChanged() after, then changed().
    void setRows(QStringList files, QHash<QString, FileStatus> statusOf, QHash<QString, QString> renamedFrom,
                 GitOperation operation, QHash<QString, HiddenFromStatus> hiddenOf = {});
    /// False from markRowsStale() until setRows(): Commit waits for the fresh list.
    bool rowsCurrent() const { return m_rowsCurrent; }
    /// Commit waits until setRows() brings the rows of a status read now.
    void markRowsStale();
    /// What a row shows for `file`: its path inside the repository (the whole path when it
    /// lies outside), so files of one name stay apart; a rename shows both, "old → new". Each
    /// path in its visible form (FileName::display).
    QString rowPath(const QString &file) const;
    /// The kind of change a row names ("Deleted", "Renamed", "Submodule, ...", ...); "" when unknown.
    QString rowKind(const QString &file) const;
    bool isChecked(const QString &file) const { return m_selected.contains(file); }
    /// A conflicted file cannot be ticked until markResolved() succeeded for it.
    bool isCheckable(const QString &file) const { return !isConflicted(file); }
    /// Whether the row is a conflict not yet marked resolved.
    bool isConflicted(const QString &file) const;
    /// Whether the row is a submodule: what changed inside it is committed in its own
    /// repository, so it starts unticked (ticked, its newly checked-out commit is recorded).
    bool isSubmodule(const QString &file) const { return m_submodules.contains(file); }
    /// Ticks or unticks a row; ticking a conflicted one does nothing.
    void setChecked(const QString &file, bool checked);
    /// Stages the conflicted `file` as resolved, off the UI thread; git refuses while its
    /// markers are in it, and the prompter says why. On success the row can be ticked.
    /// When marker lines stop it, the alert names them and offers to keep them
    /// (keepMarkerLinesButtons()): marked resolved again with exactly those lines kept.
    void markResolved(const QString &file, const QList<ConflictMarkerLine> &keptLines = {});
    static QStringList keepMarkerLinesButtons();
    /// A conflicted submodule's question: Cancel, Keep Ours, Take Theirs, Commit Checked Out Inside.
    static QStringList gitlinkButtons(const GitlinkConflict &sides);
    bool isMarkingResolved() const { return m_markPlanned || m_marking.isRunning(); }
    /// What the dialog says while git is stopped in the middle of an operation; "" otherwise.
    QString operationNotice() const;
    /// The checked files in row order.
    QStringList checkedFiles() const;
    /// "3 of 5 selected".
    QString countText() const;

    QString message() const { return m_setup.message.get(); }
    void setMessage(const QString &message);
    QString personalNotes() const { return m_personalNotes; }
    void setPersonalNotes(const QString &notes);
    bool notesVisible() const;

    bool canCommit() const;
    bool isGenerating() const { return m_generating; }
    /// The Generate button shows while AI messages are enabled, a key is there (or the keyring
    /// could not say whether one is) and nothing runs.
    bool generateVisible() const;
    /// Why the shown Generate button cannot be used (the keyring could not give the key); empty
    /// when it can. The button is disabled with this as its tool tip.
    QString generateUnavailable() const;

    /// Runs when the dialog is shown, with an empty message: offers git's own message for what
    /// git stopped in the middle of, else generates when allowed.
    void appeared();
    /// Asks the AI helper for a message from the checked files' changes: one text of at most
    /// kMaxAIInputBytes, the files beyond it summed up by count and name (see
    /// RepositoryDiff::changesText).
    void generateCommitMessage();
    /// Stops waiting for a generation: its result, whenever it comes, is dropped, and the
    /// message stays as it is.
    void cancelGeneration();
    /// A generated message that was not put in because the message changed while it was being
    /// generated (what the user typed is never replaced); empty when there is none.
    QString offeredMessage() const { return m_offered; }
    /// Puts the offered message in place of the message, as a generation that found the message
    /// unchanged does.
    void useOfferedMessage();
    /// Lets the offered message go; the message stays as it is.
    void dismissOfferedMessage();
    /// The most the AI helper is sent of the changes (200 KB, some 50,000 tokens).
    static constexpr qint64 kMaxAIInputBytes = 200 * 1024;
    /// Notes, two line feeds and the message in two-phase mode with notes; else the message.
    QString combinedMessage() const;
    /// Writes the combined message into the window's message, then hands over the checked files.
    void commit();
    /// Closes the dialog; a commit under way is stopped, not left to land unseen.
    void close();

    /// The text put in an empty message field when generation failed.
    static QString fallbackMessage(const QString &error);

    /// The preferences "enableAICommitMessages" and "twoPhaseCommit" (shared defaults).
    bool aiEnabled() const;
    bool twoPhase() const;

Q_SIGNALS:
    void changed();
    /// A generated message has just replaced the message as a whole (not an offer taken by
    /// the user's own choice): the field shows it selected, so typing replaces it.
    void generatedPlaced();
    /// The rows are about to be replaced (setRows()); rowsChanged() follows.
    void rowsAboutToChange();
    /// The rows themselves changed (setRows()).
    void rowsChanged();

private:
    void finishGeneration(const std::optional<QString> &generated, const QString &error);
    /// Whether a row the dialog has not shown before starts ticked: the sidebar's choice, or
    /// without one every row but what only the user ticks (ticksOnlyByHand); never a conflict
    /// or a submodule.
    bool startsTicked(const QString &file) const;
    void putGenerated(QString generated);
    /// Finds the submodules among the rows (a tracked change that is a folder on disk).
    void findSubmodules();

    Setup m_setup;
    // A copy of the window's services, held by pointer so that a view including this header
    // needs no service header.
    std::shared_ptr<const AppServices> m_services;
    QSet<QString> m_selected;
    QSet<QString> m_submodules;
    QString m_personalNotes;
    bool m_generating = false;
    Background::Task m_marking{this};
    // From the click until the work starts: the question about the repository's programs
    // comes first (ProgramPlan).
    bool m_markPlanned = false;
    /// markResolved() of a conflicted submodule: asks which commit it records, then stages it.
    void resolveSubmodule(const QString &file);
    Background::Task m_prepared{this};          // git's message for the operation in progress
    Background::Task m_generation{this};        // the changes read, then the reply; a cancel voids both
    QString m_messageAtStart;                   // the message when the running generation started
    QString m_offered;
    QUuid m_activity;
    bool m_rowsCurrent = true;
};
