#pragma once

#include <optional>

#include "Platform/Background.h"

#include <QObject>
#include <QString>

class OwnWrites;
class Preferences;
class Prompter;

/// "Launch at startup" as the desktop knows it: while the preference "launchAtStartup" is on,
/// an XDG autostart entry (`<autostart folder>/zeltoworks.desktop`) starts this program when
/// the user logs in; while it is off, there is none. The entry names the program that is running
/// (the installed one, when it is installed), so it follows a move of the program at the next
/// start. Follows every change of the preference; the file work runs off the UI thread, and a
/// failure is shown as an alert.
class LaunchAtStartup : public QObject {
    Q_OBJECT
public:
    struct Options {
        Preferences &preferences;
        Prompter &prompter;
        QString autostartFolder; ///< see autostartFolderFromEnvironment()
        QString program;         ///< the absolute path of the program to start
        /// Where the entry's write is noted first (none: not noted); must outlive this.
        OwnWrites *ownWrites = nullptr;
    };

    static QString preferenceKey() { return QStringLiteral("launchAtStartup"); }
    /// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
    static QString autostartFolderFromEnvironment();
    /// The autostart entry that starts `program`; nullopt when the path holds a control character
    /// that a desktop entry has no escape for (a line feed, tab or carriage return is escaped).
    static std::optional<QByteArray> entryFor(const QString &program);

    /// Brings the entry in line with the preference now, and after every change of it.
    explicit LaunchAtStartup(Options options, QObject *parent = nullptr);

    QString entryPath() const;

Q_SIGNALS:
    /// The entry was written or removed (or that failed); for tests.
    void applied();

private:
    void apply();

    Options m_options;
    Background::Task m_write{this};
};
