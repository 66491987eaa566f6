#pragma once

#include <QString>

/// Every named notification the application posts on NotificationCenter, defined once.
/// Each name's string is what subscribers compare against.
namespace NotificationNames {

// Application-wide names: every open main window observes the first five.
inline const QString repositorySelected = QStringLiteral("repositorySelected"); ///< object: folder path
inline const QString refreshRepository = QStringLiteral("refreshRepository");
inline const QString revertLastSession = QStringLiteral("revertLastSession");
inline const QString toggleDiffView = QStringLiteral("toggleDiffView");
inline const QString cloneRepository = QStringLiteral("cloneRepository");
inline const QString showSettings = QStringLiteral("showSettings"); ///< userInfo "windowID"
inline const QString showAbout = QStringLiteral("showAbout");       ///< userInfo "windowID"
inline const QString showHelp = QStringLiteral("showHelp");         ///< userInfo "windowID"
inline const QString saveFile = QStringLiteral("saveFile");
/// The focused window switches its tree between all files and the modified files only.
inline const QString toggleModifiedFilesOnly = QStringLiteral("toggleModifiedFilesOnly"); ///< userInfo "windowID"
/// The focused window opens its create-spec dialog.
inline const QString showSpecLibrary = QStringLiteral("showSpecLibrary"); ///< userInfo "windowID"

// Names owned by other screens.
inline const QString selectFileInTree = QStringLiteral("selectFileInTree");
/// The terminal panel: every main window shows its panel on "showTerminal". "executeInTerminal"
/// (userInfo: TerminalCommand::userInfoDict()) is the name of a run request; a run line goes to
/// the panel of the window it was made in, never by a broadcast to every window's shell.
inline const QString showTerminal = QStringLiteral("showTerminal");
inline const QString executeInTerminal = QStringLiteral("executeInTerminal");
inline const QString editorFontChanged = QStringLiteral("EditorFontChanged");
inline const QString tokenUsageUpdated = QStringLiteral("tokenUsageUpdated"); ///< after each recorded reply
inline const QString repositoryClosed = QStringLiteral("repositoryClosed"); ///< userInfo "windowID"

// The window-scoped forms of the names above (NotificationMapping), for notifications that
// address one window only. Nothing posts or observes them: no window has a WindowContext, so
// NotificationRouter posts every name under its plain form.
inline const QString windowRefresh = QStringLiteral("windowRefresh");
inline const QString windowFileChanged = QStringLiteral("windowFileChanged");
inline const QString windowRepositoryChanged = QStringLiteral("windowRepositoryChanged");
inline const QString windowSaveRequested = QStringLiteral("windowSaveRequested");
inline const QString windowToggleDiffView = QStringLiteral("windowToggleDiffView");
inline const QString windowRevertLastSession = QStringLiteral("windowRevertLastSession");
inline const QString windowCloneRepository = QStringLiteral("windowCloneRepository");

/// The user-info key that carries a window's identifier (a QUuid).
inline const QString windowIDKey = QStringLiteral("windowID");

} // namespace NotificationNames
