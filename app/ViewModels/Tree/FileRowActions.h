#pragma once

#include "Models/FileItem.h"
#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"

#include <Platform/Clock.h>

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class Repository;
struct AppServices;
class Logger;
class NotificationCenter;
class OwnWrites;
class Prompter;
class SpecTemplateManager;

/// The Git and file actions of the sidebar's rows and of the change summary's sections.
///
/// Questions and failures go through the services' Prompter on the main thread; git and file
/// work runs on the thread pool and its outcome is applied on the main thread, so the
/// window never waits. Each action that changed something successfully ends with the
/// `refresh` hook. Every action emits `finished` exactly once when it has fully ended
/// (also when it was cancelled or did nothing), after its alerts and hooks ran.
class FileRowActions : public QObject {
    Q_OBJECT
public:
    enum class ActivityType { github, general };

    /// What the actions need from the window: the open repository, its refresh, and the
    /// activity tracker. Any hook may be left empty.
    struct Hooks {
        std::function<std::optional<Repository>()> repository; ///< nullopt while none is open
        std::function<void()> refresh;
        std::function<void(const QString &)> setErrorMessage;
        std::function<void(const QString &)> revealPlanForSpec;
        std::function<QUuid(const QString &description, ActivityType type)> startOperation;
        std::function<void(const QUuid &id, bool success, const QString &message)> endOperation;
        std::function<void(const QString &planPath)> selectFileInTree; ///< default: posts "selectFileInTree"
        /// The window's selected file (absolute), so a rename can move the selection with it.
        std::function<std::optional<QString>()> selectedFile;
    };

    /// Uses the services' prompter, log, notifications and clock (they must outlive the object).
    FileRowActions(Hooks hooks, const AppServices &services, QObject *parent = nullptr);

    // Row actions.
    void addToGit(const FileItem &item);
    void renameFile(const FileItem &item);
    void performRename(const FileItem &item, const QString &newName);
    void revertFile(const FileItem &item);
    void deleteFile(const FileItem &item);
    void addToGitignore(const FileItem &item);
    void revealPlan(const FileItem &item);
    /// Shows the item in the desktop's file manager; says why when nothing could.
    void showInFileManager(const FileItem &item);
    void refreshFolder(const FileItem &item);

    // Creation actions on a folder row. "New Spec..." asks for a name (at least four characters)
    // and writes a spec from the default template into the repository's spec folder.
    void createNewSpec(const FileItem &folder);
    void createNewFile(const FileItem &folder);
    /// Creates `name` (already completed) in `folder` from the template of `fileType`.
    void performCreateFile(const FileItem &folder, const QString &name, int fileType);
    void createNewFolder(const FileItem &folder);
    void performCreateFolder(const FileItem &folder, const QString &name);

    // Actions of the "Untracked Files" section (reported through the tracker only).
    void addFileToGitFromSection(const QString &path);
    void addToGitignoreFromSection(const QString &path);

    /// `path` relative to `repositoryPath` when it lies below it ("/" separated), else whole.
    static QString relativePath(const QString &path, const QString &repositoryPath);
    /// What the rename alert says of a failed move, by its kind: "Repository is not open",
    /// "Invalid repository path", or "Git error: " + the failure's text.
    static QString renameFailureText(const GitFailure &failure);
    /// The plan file that belongs to the spec at `specPath`: the one beside it, else the one in
    /// the ".plans" folder; when neither exists, where the one beside it would be.
    static QString planPathForSpec(const QString &specPath);

Q_SIGNALS:
    void finished();

private:
    /// Moves the window's selection along with a rename of it, or of a folder above it.
    void followRename(const QString &from, const QString &to);
    std::optional<Repository> repository() const;
    QUuid startOperation(const QString &description, ActivityType type);
    void endOperation(const QUuid &id, bool success, const QString &message);
    void refresh();
    /// The refused-name alert; true when `name` was refused.
    bool refuseName(const QString &title, const QString &name);
    void done() { Q_EMIT finished(); }

    Hooks m_hooks;
    Prompter &m_prompter;
    Logger &m_logger;
    NotificationCenter &m_notifications;
    Clock &m_clock;
    SpecTemplateManager &m_specTemplates;
    OwnWrites &m_ownWrites;
};
