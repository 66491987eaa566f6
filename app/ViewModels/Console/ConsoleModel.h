#pragma once

#include "ViewModels/MainWindow/ToolbarPresenter.h"


#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class APIKeyState;
class Preferences;

/// A text console with a prompt that names the selected AI provider. It answers four built-in
/// commands with text ("help", "clear", "execute <spec>", "test": whether the provider's tool
/// is installed or its key stored; nothing is sent anywhere), keeps the entered commands
/// for Up and Down, and runs no process: "execute" only puts the provider's run line on the
/// clipboard, built by the same builder as the editor's run button.
///
/// The console's whole text lives here. The view shows it, hands back what the user typed
/// before each key the console handles, and shows it again when the console replaces it.
/// Only the last line counts: a command is what follows the first "> " on it. Main thread only.
class ConsoleModel : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        /// The `zelto` that run lines start (nullopt: not found).
        std::function<std::optional<QString>()> toolPath;
        /// Whether a key is stored: the application's key presence, which "test" asks to look
        /// again (null: no key is stored).
        APIKeyState *keyState = nullptr;
        /// The folders searched for Claude Code, in PATH form.
        std::function<QString()> searchPath;
        std::function<void(const QString &)> copyToClipboard;
    };

    /// A console for `workingDirectory` (what "help" names; nullopt: none), on the provider
    /// preference, which it reads afresh for every prompt and command.
    ConsoleModel(Preferences &prefs, std::optional<QString> workingDirectory, Hooks hooks, QObject *parent = nullptr);

    QString text() const { return m_text; }
    /// The text as the user has edited it.
    void setText(const QString &text);

    /// Runs the command on the last line (if any) and ends with a new prompt line.
    void pressReturn();
    /// Puts an earlier (-1) or later (+1) command after the last line's prompt; stops at the
    /// oldest and at the newest.
    void navigateHistory(int direction);
    /// True while "test" waits for its answer: the text is the console's until it is in.
    bool isBusy() const { return m_busy; }

    QString provider() const;
    /// "[" + the provider's short name + "]> ".
    QString prompt() const;
    QStringList history() const { return m_history; }

    static QString welcomeText(const QString &prompt);

    /// The console's look, from the terminal appearance settings, read at each call.
    QFont font() const;
    QColor background() const;
    QColor textColor() const;

Q_SIGNALS:
    /// The console changed its text (not sent for setText()).
    void textReplaced();
    void busyChanged(bool busy);
    /// The background or the text colour setting changed.
    void coloursChanged();

private:
    void execute(const QString &command);
    void showHelp();
    void executeSpec(const QString &spec);
    void testProvider();
    void holdForAnswer();
    /// Looks for `provider`'s key in each of `sources` in turn, freshly read, and answers with
    /// the first that holds one.
    void lookForKey(const QString &provider, QList<ToolbarPresenter::KeySource> sources, bool unreadable);
    void answered(const QString &line);
    void finishLine();

    Preferences &m_prefs;
    std::optional<QString> m_workingDirectory;
    Hooks m_hooks;
    QString m_text;
    QStringList m_history;
    qsizetype m_historyIndex = -1;
    bool m_busy = false;
};
