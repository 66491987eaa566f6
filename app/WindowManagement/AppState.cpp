/*
 * Holds the flags and the operation mode that the main windows share, and turns the mode into the
 * text kept in the preferences and back. The constructor reads that text once; afterwards the
 * member is what counts, and a preference changed by other code does not reach it. The setters
 * compare before they signal, so a slot that sets the same value again ends the chain there.
 */
#include "AppState.h"

#include "Extensions/AssignIfChanged.h"
#include "Services/Preferences.h"

namespace {
const QString kOperationModeKey = QStringLiteral("OperationMode");
}

QString operationModeRawValue(OperationMode mode)
{
    return mode == OperationMode::zelto ? QStringLiteral("Zelto Mode") : QStringLiteral("Code Mode");
}

std::optional<OperationMode> operationModeFromRawValue(const QString &raw)
{
    // Compares with the text operationModeRawValue() writes, so reading and writing cannot drift
    // apart.
    for (OperationMode mode : allOperationModes())
        if (raw == operationModeRawValue(mode))
            return mode;
    return std::nullopt;
}

QList<OperationMode> allOperationModes() { return {OperationMode::code, OperationMode::zelto}; }

AppState::AppState(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    // Only a string counts; a number or other type keeps Code Mode like an unknown text.
    const QVariant stored = m_prefs.value(kOperationModeKey);
    if (stored.typeId() == QMetaType::QString)
        m_operationMode = operationModeFromRawValue(stored.toString()).value_or(OperationMode::code);
}

void AppState::setShowingSettings(bool on)
{
    if (assignIfChanged(m_showingSettings, on))
        Q_EMIT showingSettingsChanged(on);
}

void AppState::setShowingAbout(bool on)
{
    if (assignIfChanged(m_showingAbout, on))
        Q_EMIT showingAboutChanged(on);
}

void AppState::setShowingHelp(bool on)
{
    if (assignIfChanged(m_showingHelp, on))
        Q_EMIT showingHelpChanged(on);
}

void AppState::setShowingTipOfTheDay(bool on)
{
    if (assignIfChanged(m_showingTipOfTheDay, on))
        Q_EMIT showingTipOfTheDayChanged(on);
}

void AppState::setShowingZeltoDriveSettings(bool on)
{
    if (assignIfChanged(m_showingZeltoDriveSettings, on))
        Q_EMIT showingZeltoDriveSettingsChanged(on);
}

void AppState::setOperationMode(OperationMode mode)
{
    // The signal goes out before the value is stored, so a slot that reads the preference still
    // finds the previous text. The store happens even for an unchanged mode, which writes out a
    // default that was never stored.
    assignOperationMode(mode);
    m_prefs.setValue(kOperationModeKey, operationModeRawValue(mode));
}

void AppState::assignOperationMode(OperationMode mode)
{
    if (m_operationMode == mode)
        return;
    // Assigned before the signal, so a slot asking operationMode() gets the new mode.
    m_operationMode = mode;
    Q_EMIT operationModeChanged(mode);
}

#include "moc_AppState.cpp"
