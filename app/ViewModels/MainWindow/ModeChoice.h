#pragma once

#include <QString>
#include <QStringList>

class AppState;
class Preferences;

/// The first-run question of how to work (Code Mode or Zelto Mode), kept under "OperationMode".
namespace ModeChoice {

/// True while no repository is open and no mode string has been stored.
bool isNeeded(const Preferences &prefs, bool hasRepository);

/// The question's texts; the buttons stand in the order of the modes ("Code Mode" first).
QString title();
QString message();
QStringList buttons();

/// Applies the answer: the index of the chosen button switches `appState` (when given) to that
/// mode and stores the mode's raw value; any other index (-1: the question was dismissed)
/// changes nothing, so the question comes again at the next start.
void apply(Preferences &prefs, AppState *appState, int answer);

} // namespace ModeChoice
