/*
 * Keeps the operation mode and the flags of the sheets being shown, and signals each real change.
 * The mode is read from the preferences once, in the constructor, and setOperationMode() writes it
 * back; the flags live in memory only. Saving and reading share operationModeRawValue(), so a
 * stored text finds its mode again.
 */
#include "AppState.h"

#include "Services/Preferences.h"

namespace {
const QString kOperationModeKey = QStringLiteral("OperationMode");
}

QString operationModeRawValue(OperationMode mode)
{
    return mode == OperationMode::zelto ? QStringLiteral("Zelto Mode") : QStringLiteral("Code Mode");
}

// The match is exact, case included: "Zelto Mode" gives zelto, while "zelto mode" gives nothing.
std::optional<OperationMode> operationModeFromRawValue(const QString &raw)
{
    for (OperationMode mode : allOperationModes())
        if (raw == operationModeRawValue(mode))
            return mode;
    return std::nullopt;
}

// operationModeFromRawValue() searches this list alone, so a mode left out of it could be saved
// but not read back.
QList<OperationMode> allOperationModes() { return {OperationMode::code, OperationMode::zelto}; }

AppState::AppState(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    // Only a string counts; a number or other type keeps Code Mode like an unknown text.
    const QVariant stored = m_prefs.value(kOperationModeKey);
    if (stored.typeId() == QMetaType::QString)
        m_operationMode = operationModeFromRawValue(stored.toString()).value_or(OperationMode::code);
}

AppState::AppState(QObject *parent) : AppState(Preferences::shared(), parent) {}

// The early return keeps a repeated value silent. The member is set before the signal, so a
// directly connected slot already reads the new value.
#define ZW_APPSTATE_SETTER(setter, member, signal)                                                                     \
    void AppState::setter(bool on)                                                                                     \
    {                                                                                                                  \
        if (member == on)                                                                                              \
            return;                                                                                                    \
        member = on;                                                                                                   \
        Q_EMIT signal(on);                                                                                             \
    }

ZW_APPSTATE_SETTER(setShowingSettings, m_showingSettings, showingSettingsChanged)
ZW_APPSTATE_SETTER(setShowingAbout, m_showingAbout, showingAboutChanged)
ZW_APPSTATE_SETTER(setShowingHelp, m_showingHelp, showingHelpChanged)
ZW_APPSTATE_SETTER(setShowingTipOfTheDay, m_showingTipOfTheDay, showingTipOfTheDayChanged)
ZW_APPSTATE_SETTER(setShowingZeltoDriveSettings, m_showingZeltoDriveSettings, showingZeltoDriveSettingsChanged)

#undef ZW_APPSTATE_SETTER

void AppState::setOperationMode(OperationMode mode)
{
    assignOperationMode(mode);
    // Written even when the mode is unchanged, because the early return in assignOperationMode()
    // ends only that call.
    m_prefs.setValue(kOperationModeKey, operationModeRawValue(mode));
}

// Changes the mode and signals it without touching the preferences.
void AppState::assignOperationMode(OperationMode mode)
{
    if (m_operationMode == mode)
        return;
    m_operationMode = mode;
    Q_EMIT operationModeChanged(mode);
}
