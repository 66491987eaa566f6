#pragma once

#include "Git/RepositoryPrograms.h"

#include <QString>
#include <QStringList>

#include <memory>

class Preferences;
class Prompter;
class QObject;

/// Whether a user action may run the programs a repository's own configuration names (its
/// hooks, ssh command, helpers, drivers): the question, asked through the prompter on the UI
/// thread before the action's git work starts (ProgramPlan), and the memory of its answer. A yes is kept
/// in the preferences (trustedProgramsPreference(): the working tree's real path -> the exact
/// programs allowed), so a changed configuration asks again; "Run Without Them" holds for the
/// action that asked (and any that waited for the same question) only, so the next action asks
/// again; Cancel (or a dismissed question) runs nothing and holds for nothing. The same consent
/// asks, in a question of its own, whether to open a working tree that git places outside the
/// folder the user chose (RepositoryPrograms::workTreeElsewhere); a yes there is kept as well.
namespace ProgramConsentQuestion {

/// The question a window hands its repositories, used on the UI thread only: one question on
/// screen at a time, and actions that need the same answer while it is asked take that answer.
/// A yes given is kept for the session as well as in the preferences. `owner` is the window's
/// object: once it is gone nothing is asked and the action is cancelled. `prompter` and
/// `preferences` must outlive `owner`.
std::shared_ptr<ProgramQuestion> make(Prompter &prompter, Preferences &preferences, QObject *owner);

QString title();
/// Names each program and where it is set, and those that cannot be switched off.
QString message(const RepositoryPrograms &programs);
/// "Cancel" (the default: nothing runs, nothing changes), "Run Without Them" and "Allow".
QStringList buttons();
/// The buttons of the question about `programs`: buttons(), or only "Cancel" and "Allow" when
/// one of them cannot be switched off (RepositoryPrograms::canRunWithout): running without it
/// would not be what was said.
QStringList buttons(const RepositoryPrograms &programs);

/// The question about a working tree elsewhere: names the folder chosen, the folder git would
/// work on and the setting that says so.
QString workTreeTitle();
QString workTreeMessage(const RepositoryPrograms &programs);
/// "Cancel" (the default: not opened) and "Open".
QStringList workTreeButtons();

/// Whether the user allowed these programs (or more) for this working tree before.
bool allowedBefore(const Preferences &preferences, const RepositoryPrograms &programs);
/// Keeps a yes for exactly these programs, beside the earlier ones for the working tree (another
/// action's question named others).
void remember(Preferences &preferences, const RepositoryPrograms &programs);

} // namespace ProgramConsentQuestion
