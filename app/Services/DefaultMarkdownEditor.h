#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class Clock;
class Preferences;
class Prompter;

/// The one-time question "Default Markdown Editor": asked half a second after the Markdown
/// editor first appears, once per preferences store ("HasPromptedForDefaultMarkdownEditor").
/// "Yes" makes the installed desktop entry the desktop's handler of text/markdown the
/// freedesktop way (`xdg-mime default zeltoworks.desktop text/markdown`, an argument list, run
/// asynchronously). A program that is not installed (no desktop entry in the XDG data folders)
/// has nothing to register: the question is not asked and nothing is stored.
///
/// Main thread only. A failure of xdg-mime is shown as an alert.
class DefaultMarkdownEditor : public QObject {
    Q_OBJECT
public:
    struct Options {
        Preferences &preferences;
        Prompter &prompter;
        Clock &clock;
        /// The XDG data folders, most important first (see dataDirsFromEnvironment()).
        QStringList dataDirs;
        /// The program that registers the handler.
        QString xdgMime = QStringLiteral("xdg-mime");
    };

    static QString preferenceKey() { return QStringLiteral("HasPromptedForDefaultMarkdownEditor"); }
    static QString desktopEntry() { return QStringLiteral("zeltoworks.desktop"); }
    /// $XDG_DATA_HOME (or ~/.local/share), then each folder of $XDG_DATA_DIRS (or
    /// /usr/local/share and /usr/share).
    static QStringList dataDirsFromEnvironment();
    /// The installed desktop entry: the first `applications/zeltoworks.desktop` in `dataDirs`.
    static std::optional<QString> installedEntry(const QStringList &dataDirs);

    /// Asks the question later when it is due; otherwise does nothing. The object removes
    /// itself once it is done (at once when nothing is due).
    static void askOnce(Options options, QObject *parent);

Q_SIGNALS:
    /// The question has been answered and, after "Yes", xdg-mime has ended (for tests).
    void finished();

private:
    explicit DefaultMarkdownEditor(Options options, QObject *parent);
    void ask();
    void registerHandler();
    void done();

    Options m_options;
};
