/*
 * Settles the first-run choice of mode: the alert's button index becomes a mode, which goes to the
 * running state first and is then stored as a string, and that stored string is what makes
 * isNeeded() answer false.
 */
#include "ModeChoice.h"

#include "Models/AppState.h"
#include "Services/Preferences.h"
#include "Services/Prompter.h"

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

void ask(Preferences &prefs, AppState *appState)
{
    const int answer = Prompter::shared().alert(
        QStringLiteral("Choose How You Work"),
        QStringLiteral("Code Mode shows the repository's files and their changes. Zelto Mode shows the topic board."),
        {QStringLiteral("Code Mode"), QStringLiteral("Zelto Mode")}, Prompter::Style::Informational);
    // The index follows the button list: 0 is Code Mode, 1 is Zelto Mode. Another answer returns
    // before anything is written.
    if (answer != 0 && answer != 1)
        return;
    const OperationMode mode = answer == 0 ? OperationMode::code : OperationMode::zelto;
    if (appState)
        appState->assignOperationMode(mode);
    prefs.setValue(kKey, operationModeRawValue(mode));
}

} // namespace ModeChoice
