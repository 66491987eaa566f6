#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

/// Installs the command-line tool `zelto` for every user of the machine:
/// `pkexec install -D -m 0755 -- <tool> /usr/local/bin/zelto`, started as an argument
/// list (no shell), asynchronously. When pkexec is missing or the administrator
/// rights are refused, offers to install to ~/.local/bin/zelto without privileges
/// and says whether that folder is on PATH.
///
/// Every question and result is shown through the shared Prompter. finished() is
/// emitted exactly once per start(), after the last alert.
class Prompter;

class ToolInstaller : public QObject {
    Q_OBJECT
public:
    struct Locations {
        QString toolPath;          ///< the tool to copy
        QString systemDestination; ///< normally /usr/local/bin/zelto
        QString userDestination;   ///< normally ~/.local/bin/zelto
    };

    /// The tool beside this executable (else the first `zelto` on PATH) and the two usual destinations.
    static Locations defaultLocations();

    /// An installer that asks and reports through `prompter` (not owned).
    ToolInstaller(Locations locations, Prompter &prompter, QObject *parent = nullptr);

    /// Asks for confirmation, then installs. Returns at once.
    void start();
    bool isRunning() const { return m_running; }

    /// The privileged install as program + arguments.
    static QStringList privilegedCommand(const QString &pkexec, const QString &tool, const QString &destination);
    /// The unprivileged install as program + arguments.
    static QStringList userCommand(const QString &tool, const QString &destination);
    /// True when `folder` is one of the entries of `pathVariable` (colon-separated).
    static bool isOnPath(const QString &folder, const QString &pathVariable);

Q_SIGNALS:
    /// `installed` tells whether the tool was copied.
    void finished(bool installed);

private:
    enum class Stage { system, user };

    void run(Stage stage, const QStringList &command);
    void onProcessFinished(Stage stage, int exitCode, QProcess::ExitStatus status);
    void offerUserInstall(const QString &reason);
    void finish(bool installed);

    Locations m_locations;
    Prompter &m_prompter;
    QPointer<QProcess> m_process;
    bool m_running = false;
};
