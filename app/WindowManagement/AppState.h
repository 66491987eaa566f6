#pragma once

#include <QObject>
#include <QString>
#include <optional>

class Preferences;

/// How the main windows work: files, diffs and editors, or the topic board.
enum class OperationMode { code, zelto };

/// "Code Mode" / "Zelto Mode".
QString operationModeRawValue(OperationMode mode);
/// The mode for an exact raw value (case and spaces count); nullopt otherwise.
std::optional<OperationMode> operationModeFromRawValue(const QString &raw);
/// Both modes, in picker order.
QList<OperationMode> allOperationModes();

/// The state every main window shares: the sheets that open in every window at once and
/// the operation mode (kept under the preference "OperationMode").
/// The settings, about and help flags here are application-wide twins of those in WindowState:
/// no window shows a sheet for them (each window owns its settings, about and help sheets), so
/// raising one shows nothing.
/// One per process, owned by the application object; main thread only.
/// Each setter emits its signal only when the value changes; no flag is stored.
class AppState : public QObject {
    Q_OBJECT
public:
    /// Reads the stored mode once from `prefs`; a missing or unknown value gives Code
    /// Mode and is left as it is.
    explicit AppState(Preferences &prefs, QObject *parent = nullptr);

    bool showingSettings() const { return m_showingSettings; }
    bool showingAbout() const { return m_showingAbout; }
    bool showingHelp() const { return m_showingHelp; }
    bool showingTipOfTheDay() const { return m_showingTipOfTheDay; }
    bool showingZeltoDriveSettings() const { return m_showingZeltoDriveSettings; }
    OperationMode operationMode() const { return m_operationMode; }

    void setShowingSettings(bool on);
    void setShowingAbout(bool on);
    void setShowingHelp(bool on);
    void setShowingTipOfTheDay(bool on);
    void setShowingZeltoDriveSettings(bool on);

    /// Switches every window to `mode` and stores its raw value under "OperationMode".
    void setOperationMode(OperationMode mode);
    /// Switches the mode without storing it (for a caller that stores the value itself).
    void assignOperationMode(OperationMode mode);

Q_SIGNALS:
    void showingSettingsChanged(bool on);
    void showingAboutChanged(bool on);
    void showingHelpChanged(bool on);
    void showingTipOfTheDayChanged(bool on);
    void showingZeltoDriveSettingsChanged(bool on);
    void operationModeChanged(OperationMode mode);

private:
    Preferences &m_prefs;
    bool m_showingSettings = false;
    bool m_showingAbout = false;
    bool m_showingHelp = false;
    bool m_showingTipOfTheDay = false;
    bool m_showingZeltoDriveSettings = false;
    OperationMode m_operationMode = OperationMode::code;
};
