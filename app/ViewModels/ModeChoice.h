#pragma once

class Preferences;

/// The first-run question of how to work (Code Mode or Zelto Mode), kept under "OperationMode".
namespace ModeChoice {

/// True while no repository is open and no mode string has been stored.
bool isNeeded(const Preferences &prefs, bool hasRepository);

/// Asks through the Prompter and stores "code" or "zelto"; a dismissal stores nothing.
void ask(Preferences &prefs);

} // namespace ModeChoice
