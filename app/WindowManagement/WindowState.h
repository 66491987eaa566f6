#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

class Preferences;

/// What belongs to one main window: its identifier, four settings the window may
/// hold for itself, and the flags of its own sheets. Main thread only.
///
/// Each setting starts from the window key "window_<UUID>_<name>", else the
/// application-wide key "<name>", else its default; creating the object writes nothing.
/// Once a setting differs from what the window started with, every change stores
/// all four settings under the window keys (never the application-wide keys); a
/// window whose settings were never changed writes nothing.
class WindowState : public QObject {
    Q_OBJECT
public:

    explicit WindowState(const QUuid &windowID, Preferences &prefs, QObject *parent = nullptr);

    QUuid windowID() const { return m_windowID; }
    /// "window_" + the upper-case UUID with hyphens + "_" + `name`.
    static QString windowKey(const QUuid &windowID, const QString &name);

    QString claudeModel() const { return m_settings[0]; }
    QString gitUserName() const { return m_settings[1]; }
    QString gitUserEmail() const { return m_settings[2]; }
    QString gitDefaultRemoteURL() const { return m_settings[3]; }
    void setClaudeModel(const QString &value) { assign(0, value); }
    void setGitUserName(const QString &value) { assign(1, value); }
    void setGitUserEmail(const QString &value) { assign(2, value); }
    void setGitDefaultRemoteURL(const QString &value) { assign(3, value); }

    bool showingSettings() const { return m_showingSettings; }
    bool showingAbout() const { return m_showingAbout; }
    bool showingHelp() const { return m_showingHelp; }

    void setShowingSettings(bool on);
    void setShowingAbout(bool on);
    void setShowingHelp(bool on);

    /// Held for the window's first-run sheet, its execution sheet and its repository; nothing
    /// shows or reads them yet. Like the sheet flags they last as long as the window and are
    /// never stored: a new window starts with both flags off and no path.
    bool showingFirstRunExperience() const { return m_showingFirstRunExperience; }
    bool showingAnthropicExecution() const { return m_showingAnthropicExecution; }
    std::optional<QString> currentRepositoryPath() const { return m_currentRepositoryPath; }

    void setShowingFirstRunExperience(bool on);
    void setShowingAnthropicExecution(bool on);
    void setCurrentRepositoryPath(const std::optional<QString> &path);

    /// Nothing to release: the window keys stay in the store after the window closes.
    void cleanup() {}

Q_SIGNALS:
    void settingsChanged();
    void showingSettingsChanged(bool on);
    void showingAboutChanged(bool on);
    void showingHelpChanged(bool on);
    void showingFirstRunExperienceChanged(bool on);
    void showingAnthropicExecutionChanged(bool on);
    void currentRepositoryPathChanged(const std::optional<QString> &path);

private:
    void assign(int index, const QString &value);
    void saveToDefaults();

    static const QStringList &settingNames();

    QUuid m_windowID;
    Preferences &m_prefs;
    QString m_settings[4];
    QString m_initial[4];
    bool m_wroteKeys = false;
    bool m_showingSettings = false;
    bool m_showingAbout = false;
    bool m_showingHelp = false;
    bool m_showingFirstRunExperience = false;
    bool m_showingAnthropicExecution = false;
    std::optional<QString> m_currentRepositoryPath;
};
