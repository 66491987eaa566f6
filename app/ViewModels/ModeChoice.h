#pragma once

class AppState;
class Preferences;

/// The first-run question of how to work (Code Mode or Zelto Mode), kept under "OperationMode".
namespace ModeChoice {

/// True while no repository is open and no mode string has been stored.
bool isNeeded(const Preferences &prefs, bool hasRepository);

/// Asks through the Prompter; a choice switches `appState` (when given) to that mode and
/// stores the mode's raw value ("Code Mode" or "Zelto Mode"); a dismissal changes nothing.
void ask(Preferences &prefs, AppState *appState = nullptr);

} // namespace ModeChoice
