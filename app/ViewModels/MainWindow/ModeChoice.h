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

/// The question bound to the store it reads and writes, for the placeholder that asks it: the
/// placeholder learns whether to ask and hands the answer back, and touches no setting itself.
class ModeQuestion {
public:
    explicit ModeQuestion(Preferences &prefs) : m_prefs(&prefs) {}

    bool isNeeded(bool hasRepository) const { return ModeChoice::isNeeded(*m_prefs, hasRepository); }
    /// ModeChoice::apply with the button index of the answer (-1: dismissed).
    void answer(AppState *appState, int answer) const { ModeChoice::apply(*m_prefs, appState, answer); }

private:
    Preferences *m_prefs;
};
