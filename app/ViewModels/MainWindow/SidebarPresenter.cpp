/*
 * Works out every sidebar flag from one Input snapshot and keeps no state between calls.
 */
#include "SidebarPresenter.h"

#include "ViewModels/Tree/ModifiedFileNavigator.h"

int SidebarPresenter::changeCount(const FileChangeSummary &s)
{
    // A file named in two lists counts twice; 2 modified and 1 untracked give 3.
    return int(s.conflictedFiles.size() + s.modifiedFiles.size() + s.newFiles.size() + s.untrackedFiles.size()
               + s.deletedFiles.size() + s.renamedFiles.size());
}

SidebarPresenter::State SidebarPresenter::present(const Input &in)
{
    State s;
    s.placeholderVisible = !in.hasRepository;
    // The other flags keep State's defaults.
    if (!in.hasRepository)
        return s;
    // An absent summary and one with empty lists both hide the block, and modified-only mode
    // replaces it.
    s.summaryVisible = in.summary && changeCount(*in.summary) > 0 && !in.showModifiedOnly;
    s.changesBlockVisible = in.showModifiedOnly;
    s.commitEnabled = in.hasCommitSelection;
    // A second push or fetch while one runs would only race the first one for the same refs.
    s.pushEnabled = !in.isPushing;
    s.updateEnabled = !in.isUpdating;
    s.previousEnabled = ModifiedFileNavigator::canNavigateToPrevious(in.modifiedFiles, in.selectedFile);
    s.nextEnabled = ModifiedFileNavigator::canNavigateToNext(in.modifiedFiles, in.selectedFile);
    s.sessionsVisible = in.hasSessions;
    return s;
}
