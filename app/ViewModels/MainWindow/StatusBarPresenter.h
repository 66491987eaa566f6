#pragma once

#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"

#include <QString>
#include <optional>

/// The texts of the window's status bar.
class StatusBarPresenter {
public:
    struct State {
        QString fileLabel;      ///< the selected file's absolute path (visible, FileName::display), or "No file selected"
        QString fileToolTip;    ///< the whole path as fileLabel shows it; empty without a selection
        QString versionText;    ///< "v1.1.0 (1)"
        bool gitUserVisible = false;
        QString gitUserName;   ///< as names are shown (VisibleText::name), cut to fit
        QString gitUserWhole;  ///< the whole of it, for the tool tip and the reader
    };

    /// `appVersion`/`buildNumber` fall back to "1.1.0" and "1" when empty.
    static State present(const std::optional<QString> &selectedFile, const std::optional<QString> &gitUserName,
                         const QString &appVersion, const QString &buildNumber);

    /// The branch's standing in the status area: "↑1 ↓2" (commits ahead, behind its upstream),
    /// "✓" when level with it, "" without an upstream.
    static QString upstreamCounts(const std::optional<UpstreamState> &state);
    /// The same in words: "'main' is 2 commits behind 'origin/main'", "... 1 commit ahead of
    /// and 2 behind ...", "... is up to date with ..."; "The branch has no upstream branch."
    static QString upstreamDescription(const std::optional<UpstreamState> &state);
    /// What a fetch that succeeded says: that it fetched, where the branch now stands, and,
    /// when it is behind, that the new commits are not in it yet.
    /// What the status bar says while git is stopped in the middle of `operation`, with the
    /// way out: "A merge is in progress: resolve each conflict, mark it resolved in the commit
    /// dialog, then commit." "" for none.
    static QString operationText(GitOperation operation);
    /// As above, saying why git stopped (an edit step, a failed exec, an empty pick, a patch
    /// that did not apply) and which of Continue, Skip and Abort go on from there.
    static QString operationText(const OperationStop &stop);
    /// What the status bar says of where git stands: as above (or the operation's own text),
    /// and, with `conflicts` left while no operation is under way (a stash applied, a switch
    /// that merged), that they are outside any operation and what git takes from there.
    static QString operationText(const OperationStop &stop, bool conflicts);
    /// "Continue", "Skip", "Abort".
    static QString stepLabel(OperationStep step);
    /// The steps offered where git stopped (RepositoryActions::stepsFrom()).
    static QList<OperationStep> steps(const OperationStop &stop);
    /// What a step's button does, for its name and tip: "Continue the rebase (git rebase --continue)".
    static QString stepName(GitOperation operation, OperationStep step);
    static QString fetchedText(const std::optional<UpstreamState> &state);
    /// What git is applying at `stop`, as a Skip would drop it: "'Topic edits README' (ee0c30e)",
    /// "the patch 'Fix the parser'", "the command 'make test'"; "the current step" when git's
    /// files do not say. Visible text (VisibleText::of).
    static QString stoppedWork(const OperationStop &stop);
    /// The question asked before a step that drops work (Skip; Abort), naming what it drops;
    /// its buttons are "Cancel" (the default) and `confirm`. nullopt for Continue.
    struct StepQuestion {
        QString title;
        QString message;
        QString confirm;
    };
    static std::optional<StepQuestion> stepQuestion(const OperationStop &stop, OperationStep step);
    /// What is said once `step` went through from `stop`: "Skipped 'Topic edits README'
    /// (ee0c30e): it is left out of the rebase."
    static QString stepDoneText(const OperationStop &stop, OperationStep step);
    /// What the changes leave out when the repository has submodules, in plain words (the
    /// reason is Repository::submoduleNote()); "" without submodules.
    static QString submoduleText(bool hasSubmodules);
    /// Why: the note the log gives (Repository::submoduleNote()); "" without submodules.
    static QString submoduleReason(bool hasSubmodules);
};
