/*
 * Decides whether the question of the working mode is due and carries out its answer. Storing the
 * mode as a string in apply() is what makes isNeeded() false from then on.
 */
#include "ModeChoice.h"

#include "WindowManagement/AppState.h"
#include "Services/Preferences.h"

namespace ModeChoice {

namespace {
const QString kKey = QStringLiteral("OperationMode");
}

bool isNeeded(const Preferences &prefs, bool hasRepository)
{
    if (hasRepository)
        return false;
    // Any stored string counts as a choice, even one this version does not know.
    return prefs.value(kKey).typeId() != QMetaType::QString;
}

QString title() { return QStringLiteral("Choose How You Work"); }

QString message()
{
    return QStringLiteral("Code Mode shows the repository's files and their changes. Zelto Mode shows the topic board.");
}

QStringList buttons() { return {operationModeRawValue(OperationMode::code), operationModeRawValue(OperationMode::zelto)}; }

void apply(Preferences &prefs, AppState *appState, int answer)
{
    // The index follows the order in buttons(), 0 for code and 1 for zelto, so the two must change
    // together. Other values leave before anything is switched or stored.
    if (answer != 0 && answer != 1)
        return;
    const OperationMode mode = answer == 0 ? OperationMode::code : OperationMode::zelto;
    if (appState)
        appState->assignOperationMode(mode);
    prefs.setValue(kKey, operationModeRawValue(mode));
}

} // namespace ModeChoice
