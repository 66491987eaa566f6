#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// A note in the recovery folder for each commit, revert or branch switch under way, removed
/// when it ends, so that a start after a kill (kill -9, a crash, a power cut) can say what it
/// left: the files a commit had staged stay staged when git never made the commit, a revert
/// leaves some files reverted and the rest not (one of them perhaps half-written), and a switch
/// leaves files of the other branch that look like edits.
///
/// Notes are written only once the application named the place (setPlace()); without one,
/// nothing is written. Any thread.
namespace CommitJournal {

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
};

/// Where notes go (the recovery folder) and the running program's session.
void setPlace(const QString &folder, const QString &session);

/// Notes a commit of `files` in `repository`, of which `stagedBefore` were staged already; the
/// note's path for end(), empty when none was written.
QString begin(const QString &repository, const QStringList &files,
              const std::optional<QStringList> &stagedBefore = std::nullopt);
/// Notes a revert of `files` in `repository`; the note's path for end(), empty when none was written.
QString beginRevert(const QString &repository, const QStringList &files);
/// Notes a switch of `repository` from the commit `from` to the branch `branch` at `to`; the
/// note's path for end(), empty when none was written.
QString beginSwitch(const QString &repository, const QString &branch, const QString &from, const QString &to);
/// The commit ended (made, failed or cancelled, with the index put back): its note goes.
void end(const QString &note);

/// Notes of programs that no longer run, oldest first; they are removed once read.
QList<Entry> collectEnded(const QString &folder);

} // namespace CommitJournal
