#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QJsonObject;

/// A note in the recovery folder for each commit, revert or branch switch under way, so that a
/// start after a kill (kill -9, a crash, a power cut, a signal that stopped git) can say what it
/// left: the files a commit had staged stay staged when git never made the commit, a revert
/// leaves some files reverted and the rest not (one of them perhaps half-written), and a switch
/// leaves files of the other branch that look like edits. A note lives until the work it names
/// is finished or put back, or the user chose to leave it: whatever ends a program meanwhile
/// (its own or a later start's, while it asks or finishes), the next start finds it.
///
/// Notes are written only once the application named the place (setPlace()); without one,
/// nothing is written. One journal per program, handed to whoever starts such work (AppServices),
/// read on the window's thread; the work takes its place() along.
class CommitJournal {
public:

    /// One commit that was under way.
    struct Entry {
        QString file;       ///< the note
        QString session;    ///< the program that wrote it (RecoverySession)
        QString repository; ///< the working tree
        QStringList files;  ///< the files ticked for it, or being reverted
        /// For a commit: which of `files` were staged before it began (nullopt: not known), so
        /// the next start can tell what the app staged from what the user or the agent had.
        std::optional<QStringList> stagedBefore;
        bool reverting = false; ///< a revert of `files` (beginRevert())
        /// Set for a branch switch under way (beginSwitch()): the branch it went to and the
        /// commits it went from and to; empty for a commit.
        QString switchedTo;
        QString from;
        QString to;
        /// The switch made a new local branch following the remote branch `switchedTo`
        /// ("origin/topic"), which git creates only once the tree is written.
        bool tracking = false;
    };

    /// Where notes go (the recovery folder) and the running program's session, as one value a
    /// background task takes with it: its notes go where the journal said when the work began.
    /// An empty place writes nothing.
    struct Place {
        QString folder;
        QString session;

        /// Notes a commit of `files` in `repository`, of which `stagedBefore` were staged
        /// already; the note's path for end(), empty when none was written.
        QString begin(const QString &repository, const QStringList &files,
                      const std::optional<QStringList> &stagedBefore = std::nullopt) const;
        /// Notes a revert of `files` in `repository`; the note's path for end(), empty when none
        /// was written.
        QString beginRevert(const QString &repository, const QStringList &files) const;
        /// Notes a switch of `repository` from the commit `from` to the branch `branch` at `to`
        /// (with `tracking`, to a new branch following the remote branch `branch`); the note's
        /// path for end(), empty when none was written.
        QString beginSwitch(const QString &repository, const QString &branch, const QString &from, const QString &to,
                            bool tracking = false) const;

    private:
        QString write(QJsonObject object) const;
    };

    /// Names the place once the program's recovery session is open; an empty one stops the notes.
    void setPlace(const QString &folder, const QString &session) { m_place = {folder, session}; }
    Place place() const { return m_place; }

    /// The work the note names ended with nothing left half done (made, failed with everything put
    /// back, finished, put back, or left as it is by the user's choice): the note goes.
    static void end(const QString &note);

    /// Notes of programs that no longer run, oldest first, each taken for the running program's
    /// `session` first (one rename, so of two starts at once exactly one gets it; Entry::file is
    /// where it is now). A taken note stays until end(): a program that ends before then, however,
    /// leaves it to the next start.
    static QList<Entry> takeEnded(const QString &folder, const QString &session);

private:
    Place m_place;
};
