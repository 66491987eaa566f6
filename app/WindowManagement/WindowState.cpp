/*
 * Keeps the four settings and the sheet flags of one window, and stores the settings under keys of
 * that window. The constructor fills both the current and the initial values; the public setters
 * go through assign(), which signals first and then decides from the two arrays whether to store.
 * The sheet flags and the repository path only signal.
 */
#include "WindowState.h"

#include "Services/PreferenceDefaults.h"
#include "Extensions/AssignIfChanged.h"
#include "Services/Preferences.h"

const QStringList &WindowState::settingNames()
{
    // The order is the index into m_settings and m_initial and the number the header's getters and
    // setters use: 0 is the model, 3 the default remote URL. Reordering only this list would store
    // values under the wrong keys.
    static const QStringList names{QStringLiteral("claudeModel"), QStringLiteral("gitUserName"),
                                   QStringLiteral("gitUserEmail"), QStringLiteral("gitDefaultRemoteURL")};
    return names;
}

QString WindowState::windowKey(const QUuid &windowID, const QString &name)
{
    return QStringLiteral("window_") + windowID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('_') + name;
}

WindowState::WindowState(const QUuid &windowID, Preferences &prefs, QObject *parent)
    : QObject(parent), m_windowID(windowID), m_prefs(prefs)
{
    for (int i = 0; i < 4; ++i) {
        const QString &name = settingNames().at(i);
        // Only index 0, the model, asks PreferenceDefaults; the three git settings fall back to
        // empty text.
        const QString fallback = i == 0 ? PreferenceDefaults::of(name).toString() : QString();
        const QVariant own = m_prefs.value(windowKey(windowID, name));
        const QVariant shared = m_prefs.value(name);
        // Only text counts as a stored setting; another type falls through like an absent key.
        if (own.typeId() == QMetaType::QString)
            m_settings[i] = own.toString();
        else if (shared.typeId() == QMetaType::QString)
            m_settings[i] = shared.toString();
        else
            m_settings[i] = fallback;
        // Not changed after the constructor, so assign() can tell an edit from a return to the
        // start.
        m_initial[i] = m_settings[i];
    }
}

void WindowState::assign(int index, const QString &value)
{
    if (m_settings[index] == value)
        return;
    m_settings[index] = value;
    Q_EMIT settingsChanged();
    // For a user name that began as "A", setting "B" makes `edited` true and stores all four;
    // setting "A" again makes it false, and m_wroteKeys alone causes the write.
    bool edited = false;
    for (int i = 0; i < 4; ++i)
        edited = edited || m_settings[i] != m_initial[i];
    // Keys already written must follow the value back to where it started, or they would keep a stale edit.
    if (edited || m_wroteKeys)
        saveToDefaults();
}

void WindowState::saveToDefaults()
{
    // All four go together, so a window made later with this identifier no longer picks up the
    // application-wide value for any of them.
    for (int i = 0; i < 4; ++i)
        m_prefs.setValue(windowKey(m_windowID, settingNames().at(i)), m_settings[i]);
    m_wroteKeys = true;
}

void WindowState::setShowingSettings(bool on)
{
    if (assignIfChanged(m_showingSettings, on))
        Q_EMIT showingSettingsChanged(on);
}

void WindowState::setShowingAbout(bool on)
{
    if (assignIfChanged(m_showingAbout, on))
        Q_EMIT showingAboutChanged(on);
}

void WindowState::setShowingHelp(bool on)
{
    if (assignIfChanged(m_showingHelp, on))
        Q_EMIT showingHelpChanged(on);
}

void WindowState::setShowingFirstRunExperience(bool on)
{
    if (assignIfChanged(m_showingFirstRunExperience, on))
        Q_EMIT showingFirstRunExperienceChanged(on);
}

void WindowState::setShowingAnthropicExecution(bool on)
{
    if (assignIfChanged(m_showingAnthropicExecution, on))
        Q_EMIT showingAnthropicExecutionChanged(on);
}

void WindowState::setCurrentRepositoryPath(const std::optional<QString> &path)
{
    if (assignIfChanged(m_currentRepositoryPath, path))
        Q_EMIT currentRepositoryPathChanged(path);
}

#include "moc_WindowState.cpp"
