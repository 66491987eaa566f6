#include "LaunchAtStartup.h"

#include "AtomicWrite.h"
#include "Preferences.h"
#include "Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A desktop entry's Exec value quotes an argument with a reserved character in double quotes,
// escaping the four characters that keep a meaning inside them; "%" is doubled, as in any
// Exec value. Then the escapes of every string value: a backslash doubled, and a line feed, tab
// or carriage return written as "\n", "\t", "\r", so none of them can end the line and start a
// key of its own. No other control character has an escape: nullopt.
std::optional<QString> execArgument(QString argument)
{
    for (const QChar c : argument) {
        if ((c.unicode() < 0x20 || c.unicode() == 0x7f) && c != QLatin1Char('\n') && c != QLatin1Char('\t')
            && c != QLatin1Char('\r'))
            return std::nullopt;
    }
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    if (std::none_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); }))
        return argument;
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    quoted.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    quoted.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString LaunchAtStartup::autostartFolderFromEnvironment()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (QDir::isAbsolutePath(config) ? config : QDir::homePath() + QStringLiteral("/.config"))
        + QStringLiteral("/autostart");
}

std::optional<QByteArray> LaunchAtStartup::entryFor(const QString &program)
{
    const std::optional<QString> exec = execArgument(program);
    if (!exec)
        return std::nullopt;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=ZeltoWorks\n"
                          "Comment=Review and commit what your AI coding agent changed\n"
                          "Exec=%1\n"
                          "Icon=zeltoworks\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*exec)
        .toUtf8();
}

LaunchAtStartup::LaunchAtStartup(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    connect(&m_options.preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == preferenceKey())
            apply();
    });
    apply();
}

QString LaunchAtStartup::entryPath() const
{
    return QDir(m_options.autostartFolder).filePath(QStringLiteral("zeltoworks.desktop"));
}

void LaunchAtStartup::apply()
{
    const bool on = m_options.preferences.value(preferenceKey()).toBool();
    const QString path = entryPath();
    const QString folder = m_options.autostartFolder;
    const std::optional<QByteArray> entry = entryFor(m_options.program);
    OwnWrites *ownWrites = m_options.ownWrites;
    // A later change of the preference wins over a write still under way.
    m_write.run([on, path, folder, entry, ownWrites]() -> std::optional<QString> {
            const QFileInfo info(path);
            if (on && !entry)
                return QStringLiteral("its path holds a control character that a desktop entry cannot carry.");
            if (!on) {
                if (!info.exists() && !info.isSymLink())
                    return std::nullopt;
                QFile file(path);
                return file.remove() ? std::nullopt : std::optional<QString>(file.errorString());
            }
            if (info.isFile() && !info.isSymLink()) {
                QFile current(path);
                if (current.open(QIODevice::ReadOnly) && current.readAll() == *entry)
                    return std::nullopt;
            }
            if (!QDir().mkpath(folder))
                return QStringLiteral("The folder %1 could not be created.").arg(folder);
            return writeFileAtomically(path, *entry, ownWrites);
        },
        [this, on](const std::optional<QString> &failure) {
            if (failure)
                m_options.prompter.alert(
                    QStringLiteral("Launch at Startup"),
                    (on ? QStringLiteral("ZeltoWorks could not be set to start when you log in: ")
                        : QStringLiteral("ZeltoWorks could not be kept from starting when you log in: "))
                        + *failure,
                    {QStringLiteral("OK")}, Prompter::Style::Warning);
            Q_EMIT applied();
        });
}

#include "moc_LaunchAtStartup.cpp"
