/*
 * Copies the command-line tool into place by running the system's install program as a child
 * process, first through pkexec and, if that is unavailable or refused, as the plain user. start()
 * asks for confirmation, run() launches a command, and onProcessFinished() reports the result or
 * turns to offerUserInstall(), which may call run() a second time. m_running spans the whole
 * sequence, including the questions. Each way out goes through finish(), which clears the flag and
 * emits the signal.
 */
#include "ToolInstaller.h"

#include "ZeltoTool.h"

#include "Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kInstallTitle = QStringLiteral("Install Zelto CLI");

// pkexec's own exit codes when the user dismissed the dialog or was not authorised.
bool isAuthorisationRefused(int exitCode) { return exitCode == 126 || exitCode == 127; }

// Falls back to the bare name when the lookup fails, so a command can still be built and the
// failure shows up when it is run.
QString installProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("install"));
    return found.isEmpty() ? QStringLiteral("install") : found;
}

// Shortens paths for messages only. The slash in the test matters: with home /home/sam,
// /home/sam/.local/bin becomes ~/.local/bin, while /home/sammy/bin stays as it is.
QString displayPath(const QString &path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + QLatin1Char('/')) ? QStringLiteral("~") + path.mid(home.size()) : path;
}

} // namespace

ToolInstaller::Locations ToolInstaller::defaultLocations()
{
    Locations locations;
    locations.toolPath = ZeltoTool::find(QCoreApplication::applicationDirPath(), qEnvironmentVariable("PATH"));
    locations.systemDestination = QStringLiteral("/usr/local/bin/zelto");
    locations.userDestination = QDir::homePath() + QStringLiteral("/.local/bin/zelto");
    return locations;
}

ToolInstaller::ToolInstaller(Locations locations, Prompter &prompter, QObject *parent)
    : QObject(parent), m_locations(std::move(locations)), m_prompter(prompter)
{
}

// The program comes first in the list because run() takes the first element as the program and the
// rest as its arguments. Here that is pkexec, and install is merely its first argument.
QStringList ToolInstaller::privilegedCommand(const QString &pkexec, const QString &tool, const QString &destination)
{
    // -D creates /usr/local/bin when it is missing; "--" keeps a path starting with "-" a path.
    return {pkexec, installProgram(), QStringLiteral("-D"), QStringLiteral("-m"), QStringLiteral("0755"),
            QStringLiteral("--"), tool, destination};
}

QStringList ToolInstaller::userCommand(const QString &tool, const QString &destination)
{
    return {installProgram(), QStringLiteral("-D"), QStringLiteral("-m"), QStringLiteral("0755"), QStringLiteral("--"),
            tool, destination};
}

// Both sides are normalised as text, so an entry "/home/sam/.local/bin/" matches the folder
// without its final slash. Symbolic links are not resolved, and empty entries are skipped.
bool ToolInstaller::isOnPath(const QString &folder, const QString &pathVariable)
{
    const QString wanted = QDir::cleanPath(folder);
    const QStringList entries = pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString &entry) { return QDir::cleanPath(entry) == wanted; });
}

void ToolInstaller::start()
{
    if (m_running)
        return;
    // Set before the question is shown, so another start() that arrives while it is open returns
    // at once.
    m_running = true;
    const int choice = m_prompter.alert(
        kInstallTitle,
        QStringLiteral("This will install the 'zelto' command-line tool to /usr/local/bin.\n\n"
                       "You will be prompted for your administrator password.\n\n"
                       "After installation, you can use 'zelto' from any terminal window."),
        {QStringLiteral("Install"), QStringLiteral("Cancel")}, Prompter::Style::Informational);
    // 0 is the first button, "Install"; any other result counts as a refusal.
    if (choice != 0) {
        finish(false);
        return;
    }
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        offerUserInstall(QStringLiteral("Administrator rights cannot be requested here (pkexec is not installed)."));
        return;
    }
    run(Stage::system, privilegedCommand(pkexec, m_locations.toolPath, m_locations.systemDestination));
}

// Serves both stages; the stage travels with the callback so that onProcessFinished() knows which
// destination was used and whether a fallback remains. The call returns right after launching, and
// the outcome arrives through one of the two connections below.
void ToolInstaller::run(Stage stage, const QStringList &command)
{
    auto *process = new QProcess(this);
    m_process = process;
    process->setProgram(command.first());
    process->setArguments(command.mid(1));
    // With an empty standard input the child cannot sit waiting for text that nobody can type.
    process->setStandardInputFile(QProcess::nullDevice());
    // Nothing reads the output until the end; merged so one pipe drains everything.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::finished, this, [this, stage, process](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        onProcessFinished(stage, exitCode, status);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // QProcess does not emit finished() when the program fails to start, so that case has to
        // end the run here. Other errors, such as a crash, are followed by finished(); handling
        // them here too would report twice.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        m_prompter.alert(QStringLiteral("Installation Error"),
                         QStringLiteral("An error occurred: ") + process->errorString(),
                         {QStringLiteral("OK")}, Prompter::Style::Critical);
        finish(false);
    });
    process->start();
}

void ToolInstaller::onProcessFinished(Stage stage, int exitCode, QProcess::ExitStatus status)
{
    // Read before any alert or second run(), because run() points m_process at a new process. The
    // deleteLater() in the callback is deferred, so the object still exists here.
    const QString output = m_process ? QString::fromUtf8(m_process->readAll()).trimmed() : QString();
    // Both tests are needed, since the exit code means nothing after a crash.
    const bool ok = status == QProcess::NormalExit && exitCode == 0;
    if (ok) {
        const QString folder = QFileInfo(stage == Stage::system ? m_locations.systemDestination
                                                                : m_locations.userDestination).absolutePath();
        QString text = QStringLiteral("The 'zelto' command has been installed successfully.\n\n");
        // Only the user stage looks at PATH, where the folder may well be missing; the message
        // then gives the full path to run instead.
        if (stage == Stage::system || isOnPath(folder, qEnvironmentVariable("PATH")))
            text += QStringLiteral("You can now use 'zelto --help' in any terminal window.");
        else
            text += displayPath(folder) + QStringLiteral(" is not on your PATH: add it to your shell's PATH, or run '")
                + displayPath(m_locations.userDestination) + QStringLiteral(" --help'.");
        m_prompter.alert(QStringLiteral("Installation Successful"), text, {QStringLiteral("OK")},
                         Prompter::Style::Informational);
        finish(true);
        return;
    }
    // Limited to the system stage, because 126 and 127 have this meaning only when pkexec was the
    // program run. The installation stays in progress here: offerUserInstall() either ends it or
    // starts the second stage.
    if (stage == Stage::system && status == QProcess::NormalExit && isAuthorisationRefused(exitCode)) {
        offerUserInstall(QStringLiteral("Administrator rights were not granted."));
        return;
    }
    QString text = QStringLiteral("Failed to install the zelto command. Please try again or install manually.");
    if (!output.isEmpty())
        text += QStringLiteral("\n\n") + output;
    m_prompter.alert(QStringLiteral("Installation Failed"), text, {QStringLiteral("OK")},
                     Prompter::Style::Warning);
    finish(false);
}

// Reached when pkexec is missing or was refused. A failure of the user stage does not lead back
// here, so there is at most one fallback.
void ToolInstaller::offerUserInstall(const QString &reason)
{
    const QString folder = QFileInfo(m_locations.userDestination).absolutePath();
    const QString pathNote = isOnPath(folder, qEnvironmentVariable("PATH"))
        ? displayPath(folder) + QStringLiteral(" is on your PATH.")
        : displayPath(folder) + QStringLiteral(" is not on your PATH yet; you would need to add it.");
    const int choice = m_prompter.alert(
        kInstallTitle,
        reason + QStringLiteral("\n\nInstall 'zelto' for your user only, to ") + displayPath(m_locations.userDestination)
            + QStringLiteral(", without administrator rights?\n\n") + pathNote,
        {QStringLiteral("Install for Me"), QStringLiteral("Cancel")}, Prompter::Style::Warning);
    if (choice != 0) {
        finish(false);
        return;
    }
    run(Stage::user, userCommand(m_locations.toolPath, m_locations.userDestination));
}

// Clears the flag before emitting, so a slot connected to finished() can call start() again
// straight away.
void ToolInstaller::finish(bool installed)
{
    m_running = false;
    Q_EMIT finished(installed);
}

#include "moc_ToolInstaller.cpp"
