/*
 * Asks once whether this program should handle Markdown files and, on "Yes", runs the registering
 * program. askOnce() checks the stored flag and the installed entry, sets the flag and creates an
 * object that carries the options until the clock calls ask(). From there each path, whether a
 * refusal, a success or a reported failure, ends in done(), which emits finished() and schedules
 * the object's deletion.
 */
#include "DefaultMarkdownEditor.h"

#include "Preferences.h"
#include "Prompter.h"

#include <Platform/Clock.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString kDefaultEditorTitle = QStringLiteral("Default Markdown Editor");

} // namespace

QStringList DefaultMarkdownEditor::dataDirsFromEnvironment()
{
    QStringList dirs;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative XDG_DATA_HOME fails the absolute-path test, so the folder under
    // the home directory takes its place.
    dirs << (QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.local/share"));
    QStringList system = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Relative entries are invalid by the specification and would depend on the working folder.
    system.removeIf([](const QString &dir) { return !QDir::isAbsolutePath(dir); });
    // Tested after the filtering, so a list with only relative entries also gets the defaults.
    // "/opt/share::share" keeps just "/opt/share" and gets none.
    if (system.isEmpty())
        system = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    return dirs + system;
}

std::optional<QString> DefaultMarkdownEditor::installedEntry(const QStringList &dataDirs)
{
    for (const QString &dir : dataDirs) {
        // isFile() passes over a folder of that name but accepts a link that leads to a regular
        // file.
        const QFileInfo entry(QDir(dir).filePath(QStringLiteral("applications/") + desktopEntry()));
        if (entry.isFile())
            return entry.filePath();
    }
    return std::nullopt;
}

DefaultMarkdownEditor::DefaultMarkdownEditor(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

void DefaultMarkdownEditor::askOnce(Options options, QObject *parent)
{
    Preferences &prefs = options.preferences;
    // Returning before the flag is set lets a later run still ask once the desktop entry has been
    // installed.
    if (prefs.value(preferenceKey()).toBool() || !installedEntry(options.dataDirs))
        return;
    // Stored before anything is shown: whatever happens next, the question comes once.
    prefs.setValue(preferenceKey(), true);
    auto *question = new DefaultMarkdownEditor(std::move(options), parent);
    question->m_options.clock.schedule(500, question, [question] { question->ask(); });
}

void DefaultMarkdownEditor::ask()
{
    const int answer = m_options.prompter.alert(
        kDefaultEditorTitle, QStringLiteral("Would you like to make ZeltoWorks your default Markdown editor?"),
        {QStringLiteral("Yes"), QStringLiteral("Not Now")}, Prompter::Style::Informational);
    // The answer is compared as a position in the button list, so "Yes" must stay first.
    if (answer == 0)
        registerHandler();
    else
        done();
}

void DefaultMarkdownEditor::registerHandler()
{
    auto *process = new QProcess(this);
    process->setProgram(m_options.xdgMime);
    process->setArguments({QStringLiteral("default"), desktopEntry(), QStringLiteral("text/markdown")});
    // Only standard error stays readable, because its text becomes the failure message below.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const auto fail = [this](const QString &why) {
        m_options.prompter.alert(kDefaultEditorTitle,
                                 QStringLiteral("ZeltoWorks could not be made the default Markdown editor: ") + why,
                                 {QStringLiteral("OK")}, Prompter::Style::Warning);
        done();
    };
    // A process that fails to start never emits finished(), so that case is reported here. A crash
    // emits both signals and is left to the other handler, which keeps done() to one call.
    connect(process, &QProcess::errorOccurred, this, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        fail(QStringLiteral("%1 could not be started (%2).").arg(process->program(), process->errorString()));
    });
    connect(process, &QProcess::finished, this, [this, process, fail](int exitCode, QProcess::ExitStatus status) {
        const QString errors = QString::fromUtf8(process->readAllStandardError()).trimmed();
        if (status == QProcess::NormalExit && exitCode == 0) {
            done();
            return;
        }
        // The program's own words win; with none, exit code 3 reads "xdg-mime ended with status
        // 3." under the default program name.
        fail(errors.isEmpty() ? QStringLiteral("%1 ended with status %2.").arg(process->program()).arg(exitCode)
                              : errors);
    });
    process->start();
}

void DefaultMarkdownEditor::done()
{
    Q_EMIT finished();
    // Deletion waits for the event loop because done() can run inside a signal of the QProcess
    // that this object owns.
    deleteLater();
}

#include "moc_DefaultMarkdownEditor.cpp"
