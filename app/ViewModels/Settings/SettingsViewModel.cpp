/*
 * Reads and writes the application's preferences for the settings controls, and runs the import,
 * export and reset of the whole set. Single values written through set() go to the shared
 * Preferences store only when they differ, and the store's change signal is passed on so that
 * controls can refresh. Import and export do their file work on a worker and come back to this
 * object for the store and the alerts; each way out of them here ends in transferFinished. The
 * static functions build choice lists and user-facing texts and keep no state beyond their
 * constant tables.
 */
#include "SettingsViewModel.h"

#include "Services/NotificationCenter.h"
#include "WindowManagement/NotificationNames.h"

#include "Services/Logger.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"
#include "Services/SettingsTransfer.h"

#include <Platform/FileAccess.h>
#include <Security/SendableKey.h>

#include <QDir>

// Delegates with no notification center; set() then stores a font change without posting
// editorFontChanged.
SettingsViewModel::SettingsViewModel(Preferences &prefs, Logger &logger, QObject *parent)
    : SettingsViewModel(prefs, logger, nullptr, parent)
{
}

SettingsViewModel::SettingsViewModel(Preferences &prefs, Logger &logger, NotificationCenter *notifications,
                                     QObject *parent)
    : QObject(parent), m_prefs(prefs), m_logger(logger), m_notifications(notifications)
{
    // Forwards the store's signal whoever caused it, so listeners need to watch only this object
    // and not the store as well.
    connect(&m_prefs, &Preferences::changed, this, &SettingsViewModel::changed);
}

bool SettingsViewModel::boolean(const QString &key) const { return PreferenceDefaults::boolean(m_prefs, key); }
int SettingsViewModel::integer(const QString &key) const { return PreferenceDefaults::integer(m_prefs, key); }
double SettingsViewModel::real(const QString &key) const { return PreferenceDefaults::real(m_prefs, key); }
QString SettingsViewModel::text(const QString &key) const { return PreferenceDefaults::text(m_prefs, key); }

// Stores one value unless the same one is there already. The type is compared too because QVariant
// treats an int 14 and a double 14.0 as equal; a change of type alone is still written. A key with
// nothing stored is written even when the value equals its default.
void SettingsViewModel::set(const QString &key, const QVariant &value)
{
    // Controls re-emit their value when they are refreshed from the store; storing an equal
    // value again would only wake every listener for nothing.
    if (m_prefs.contains(key) && m_prefs.value(key) == value && m_prefs.value(key).typeId() == value.typeId())
        return;
    m_prefs.setValue(key, value);
    // Posted after the write, so a listener that reads the font back gets the new value.
    if (m_notifications && (key == QLatin1String("editorFontName") || key == QLatin1String("editorFontSize")))
        m_notifications->post(NotificationNames::editorFontChanged);
}

const QList<SettingsViewModel::Choice> &SettingsViewModel::autoRefreshChoices()
{
    // The 0 behind "Never" is a real choice and not a missing value; autoRefreshSeconds() turns it
    // into no interval.
    static const QList<Choice> choices{{QStringLiteral("15 seconds"), 15}, {QStringLiteral("30 seconds"), 30},
                                       {QStringLiteral("1 minute"), 60},   {QStringLiteral("5 minutes"), 300},
                                       {QStringLiteral("Never"), 0}};
    return choices;
}

// The refresh interval to use, or nullopt for no refreshing. A stored 60 gives 60 and a stored 0
// gives nullopt, while a stored 45, which is not among the choices, is replaced by the key's
// default.
std::optional<int> SettingsViewModel::autoRefreshSeconds(const Preferences &prefs)
{
    const QString key = QStringLiteral("autoRefreshInterval");
    int seconds = PreferenceDefaults::integer(prefs, key);
    if (indexOf(autoRefreshChoices(), seconds) < 0)
        seconds = PreferenceDefaults::of(key).toInt();
    return seconds > 0 ? std::optional<int>(seconds) : std::nullopt;
}

const QList<SettingsViewModel::Choice> &SettingsViewModel::updateCheckChoices()
{
    static const QList<Choice> choices{
        {QStringLiteral("Every hour"), 3600}, {QStringLiteral("Every day"), 86400}, {QStringLiteral("Every week"), 604800}};
    return choices;
}

const QList<SettingsViewModel::Choice> &SettingsViewModel::themeChoices()
{
    static const QList<Choice> choices{{QStringLiteral("System"), QStringLiteral("system")},
                                       {QStringLiteral("Light"), QStringLiteral("light")},
                                       {QStringLiteral("Dark"), QStringLiteral("dark")}};
    return choices;
}

// Position of the first choice with this value, or -1 when none has it; autoRefreshSeconds()
// relies on the negative result to spot a value that is not offered.
int SettingsViewModel::indexOf(const QList<Choice> &choices, const QVariant &value)
{
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i).value == value)
            return i;
    return -1;
}

// Builds the font list in order of preference: the known families that are installed, then other
// installed names that look monospaced. With "Fira Code", "Ubuntu Mono" and "Arial" available and
// "Hack" current, the result is Hack, Monospace, Ubuntu Mono, Fira Code.
QStringList SettingsViewModel::monospacedFamilies(const QStringList &available, const QString &current)
{
    static const QStringList preferred{QStringLiteral("Monospace"),       QStringLiteral("DejaVu Sans Mono"),
                                       QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono"),
                                       QStringLiteral("Ubuntu Mono"),     QStringLiteral("Courier New")};
    // Matched with case, anywhere in the family name.
    static const QStringList fragments{QStringLiteral("Mono"), QStringLiteral("Code"), QStringLiteral("Courier")};
    QStringList list;
    // "Monospace" is the desktop's own alias: always there, even when no family lists it.
    list << preferred.first();
    for (const QString &name : preferred.mid(1))
        if (available.contains(name))
            list << name;
    for (const QString &name : available) {
        // Keeps out the preferred families added above, and a name that is listed twice.
        if (list.contains(name))
            continue;
        for (const QString &fragment : fragments)
            if (name.contains(fragment)) {
                list << name;
                // A name can hold several fragments, such as both "Code" and "Mono"; without the
                // break it would be added once for each.
                break;
            }
    }
    // The font in use stays selectable even when it is not installed or does not look monospaced.
    if (!current.isEmpty() && !list.contains(current))
        list.prepend(current);
    return list;
}

double SettingsViewModel::editorFontSize() const
{
    const double stored = real(QStringLiteral("editorFontSize"));
    // A size of zero or less cannot be drawn, so the default takes its place. The limits of
    // setEditorFontSize() are not applied on reading.
    return stored > 0 ? stored : PreferenceDefaults::of(QStringLiteral("editorFontSize")).toDouble();
}

void SettingsViewModel::setEditorFontSize(double points)
{
    set(QStringLiteral("editorFontSize"), qBound<double>(kMinFontSize, points, kMaxFontSize));
}

bool SettingsViewModel::twoPhaseEditable() const { return boolean(QStringLiteral("enableAICommitMessages")); }

bool SettingsViewModel::showsUpdateDetails() const { return boolean(QStringLiteral("SUEnableAutomaticChecks")); }

QString SettingsViewModel::updatesUnavailableReason()
{
    return QStringLiteral("ZeltoWorks is updated by your system's package manager, together with the rest of "
                          "your software, so it does not check for or download updates itself.");
}

bool SettingsViewModel::debugLogging() const { return boolean(QStringLiteral("enableDebugLogging")); }

// Writes the store directly and not through set(), so the running logger is switched and the line
// is logged even when the stored value was already the same.
void SettingsViewModel::setDebugLogging(bool enabled)
{
    m_prefs.setValue(QStringLiteral("enableDebugLogging"), enabled);
    m_logger.setDebugEnabled(enabled);
    m_logger.log(QStringLiteral("Debug logging ") + (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")),
                 LogLevel::info, LogCategory::general);
}

// Explains why a typed secret was not saved, or returns an empty text when it is usable. For a
// field "API key" and a reason "it is blank", the text starts "The API key field is blank: it was
// not saved."
QString SettingsViewModel::unsavedFieldText(const QString &field, const QString &typed, bool stored,
                                            const QString &kind)
{
    QString why = SendableKey::whyUnusable(typed);
    if (why.isEmpty())
        return {};
    // Cuts up to and including the first space. With no space, indexOf gives -1 and nothing is
    // removed.
    why.remove(0, why.indexOf(QLatin1Char(' ')) + 1); // "it is blank": the field is
    return QStringLiteral("The %1 field %2: it was not saved. %3")
        .arg(field, why,
             stored ? QStringLiteral("The stored %1 is kept.").arg(kind) : QStringLiteral("No %1 is stored.").arg(kind));
}

QString SettingsViewModel::logFolderText()
{
    QString folder = Logger::defaultLogFolder();
    const QString home = QDir::homePath();
    // The slash is part of the test so that a home of /home/ann does not match /home/anna/logs.
    if (folder.startsWith(home + QLatin1Char('/')))
        folder.replace(0, home.size(), QStringLiteral("~"));
    return QStringLiteral("Logs are stored in %1/").arg(folder);
}

// Reads the chosen file on a worker, then reports or asks on return. The prompter is held by
// reference until then, so it must outlive the read.
void SettingsViewModel::importSettings(Prompter &prompter)
{
    const std::optional<QString> path =
        prompter.chooseOpenFile(QStringLiteral("Import Settings"), QDir::homePath(), QStringLiteral("JSON (*.json)"));
    if (!path) {
        Q_EMIT transferFinished();
        return;
    }
    // Read and checked on a worker; stored here, where the store's listeners live.
    Background::run(
        this, [file = *path] { return SettingsTransfer::planImportFromFile(file); },
        [this, &prompter, file = *path](const SettingsTransfer::ImportPlan &read) {
            // Compared here, where the store lives: only what would change is asked about.
            const SettingsTransfer::ImportPlan plan = SettingsTransfer::leaveOutUnchanged(read, m_prefs);
            // Nothing to change, but some values already match: this is told as information and
            // not as a failure. Skipped entries are still listed.
            if (!plan.error && plan.values.isEmpty() && !plan.unchanged.isEmpty()) {
                SettingsTransfer::ImportReport report;
                report.skipped = plan.skipped;
                report.unchanged = plan.unchanged;
                m_logger.log(QStringLiteral("Nothing to import from %1: every value is already set").arg(file),
                             LogLevel::info, LogCategory::general);
                prompter.alert(QStringLiteral("Nothing to Import"), SettingsTransfer::describe(report),
                               {QStringLiteral("OK")}, Prompter::Style::Informational);
                Q_EMIT transferFinished();
                return;
            }
            // Also reached without an error, when the file held no usable value at all.
            if (plan.error || plan.values.isEmpty()) {
                SettingsTransfer::ImportReport report;
                report.error = plan.error;
                report.skipped = plan.skipped;
                m_logger.log(QStringLiteral("Nothing imported from %1").arg(file), LogLevel::warning, LogCategory::general);
                prompter.alert(QStringLiteral("Import Failed"), SettingsTransfer::describe(report), {QStringLiteral("OK")},
                               Prompter::Style::Warning);
                Q_EMIT transferFinished();
                return;
            }
            // A settings file from elsewhere can change what later runs (the Claude Code
            // parameters, the default folders): the user sees every value before it is stored.
            const int answer = prompter.alert(QStringLiteral("Import These Settings?"), SettingsTransfer::summary(plan),
                                              {QStringLiteral("Import"), QStringLiteral("Cancel")},
                                              Prompter::Style::Warning);
            // The answer is the index of the button, so 0 is Import. Any other answer stores
            // nothing and goes straight to transferFinished.
            if (answer == 0) {
                const SettingsTransfer::ImportReport report = SettingsTransfer::apply(m_prefs, plan);
                m_logger.log(QStringLiteral("Imported %1 settings from %2").arg(report.applied.size()).arg(file),
                             LogLevel::info, LogCategory::general);
                prompter.alert(QStringLiteral("Settings Imported"), SettingsTransfer::describe(report));
            }
            Q_EMIT transferFinished();
        });
}

void SettingsViewModel::exportSettings(Prompter &prompter)
{
    const std::optional<QString> path =
        prompter.chooseSaveFile(QStringLiteral("Export Settings"), QDir::home().filePath(SettingsTransfer::defaultFileName()),
                                QStringLiteral("JSON (*.json)"));
    if (!path) {
        Q_EMIT transferFinished();
        return;
    }
    // The snapshot is taken here; only the write runs on a worker.
    const SettingsTransfer::ExportResult result = SettingsTransfer::exportJson(m_prefs);
    // The worker gets its own copies of the path and the JSON and never touches the store, so a
    // setting changed during the write does not alter the file.
    Background::run(
        this, [file = *path, json = result.json] { return FileAccess::writeAtomically(file, json); },
        [this, &prompter, file = *path, skipped = result.skipped](const std::optional<QString> &error) {
            // A failed write is reported alone, without the values left out. A complete export
            // shows no alert.
            if (error)
                prompter.alert(QStringLiteral("Export Failed"),
                               QStringLiteral("The settings could not be written to %1: %2").arg(file, *error),
                               {QStringLiteral("OK")}, Prompter::Style::Warning);
            else if (!skipped.isEmpty())
                prompter.alert(QStringLiteral("Settings Exported"),
                               QStringLiteral("Some values were left out:\n") + skipped.join(QLatin1Char('\n')));
            Q_EMIT transferFinished();
        });
}

void SettingsViewModel::resetSettings(Prompter &prompter)
{
    const int answer = prompter.alert(
        QStringLiteral("Reset All Settings?"),
        QStringLiteral("This will reset all settings to their default values. This action cannot be undone."),
        {QStringLiteral("Reset"), QStringLiteral("Cancel")}, Prompter::Style::Warning);
    if (answer == 0)
        SettingsTransfer::reset(m_prefs);
}

// Starts the panel at the current folder. A cancelled panel or an empty result leaves the stored
// path alone; otherwise it is normalized first, so "/home/ann/src/" is stored as "/home/ann/src".
void SettingsViewModel::chooseDefaultRepositoryPath(Prompter &prompter)
{
    const QString key = QStringLiteral("defaultRepositoryPath");
    const std::optional<QString> folder = prompter.chooseFolder(QStringLiteral("Default Repository Location"), text(key));
    if (folder && !folder->isEmpty())
        set(key, QDir::cleanPath(*folder));
}

#include "moc_SettingsViewModel.cpp"
