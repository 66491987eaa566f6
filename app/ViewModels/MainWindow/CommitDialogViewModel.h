#pragma once

#include "Models/FileItem.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>
#include <memory>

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
        QHash<QString, QString> renamedFrom;       ///< a staged rename's new path -> its old path, inside the repository
        QSet<QString> selectedFilesForCommit;      ///< the sidebar's choice
        std::optional<QString> repositoryPath;
        Binding message;
        std::function<void(const QStringList &files)> onCommit;
        std::function<void()> onClose;             ///< sets the window's sheet flag to false
        CommitMessageGenerator *generator = nullptr;   ///< not owned; may be null
    };

    /// Reads its options from the services' preferences, shows generation as activity, and
    /// reports a failed generation through the prompter.
    CommitDialogViewModel(Setup setup, const AppServices &services, QObject *parent = nullptr);

    const QStringList &modifiedFiles() const { return m_setup.modifiedFiles; }
    /// What a row shows for `file`: its path inside the repository (the whole path when it
    /// lies outside), so files of one name stay apart; a rename shows both, "old → new".
    QString rowPath(const QString &file) const;
    /// The kind of change a row names ("Deleted", "Renamed", ...); "" when unknown.
    QString rowKind(const QString &file) const;
    bool isChecked(const QString &file) const { return m_selected.contains(file); }
    void setChecked(const QString &file, bool checked);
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
    /// The Generate button shows while AI messages are enabled, a key is there and nothing runs.
    bool generateVisible() const;

    /// Runs when the dialog is shown: generates when allowed and the message is empty.
    void appeared();
    void generateCommitMessage();
    /// Notes, two line feeds and the message in two-phase mode with notes; else the message.
    QString combinedMessage() const;
    /// Writes the combined message into the window's message, then hands over the checked files.
    void commit();
    void close();

    /// The text put in an empty message field when generation failed.
    static QString fallbackMessage(const QString &error);

    /// The preferences "enableAICommitMessages" and "twoPhaseCommit" (shared defaults).
    bool aiEnabled() const;
    bool twoPhase() const;

Q_SIGNALS:
    void changed();

private:
    void finishGeneration(const std::optional<QString> &generated, const QString &error, const QUuid &activity);

    Setup m_setup;
    // A copy of the window's services, held by pointer so that a view including this header
    // needs no service header.
    std::shared_ptr<const AppServices> m_services;
    QSet<QString> m_selected;
    QString m_personalNotes;
    bool m_generating = false;
};
