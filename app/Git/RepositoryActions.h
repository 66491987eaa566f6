#pragma once

#include "Git/RepositoryBranchActions.h"
#include "Git/RepositoryCommit.h"
#include "Git/RepositoryContext.h"
#include "Git/RepositoryFileActions.h"
#include "Git/RepositoryResolve.h"

/// The part of a Repository that changes things at the user's request (or answers questions
/// those changes need), as one object: commits (RepositoryCommit), what git stopped in
/// (RepositoryResolve), branches and their remote (RepositoryBranchActions) and single files
/// (RepositoryFileActions), each a class of its own made from the repository's context. Made
/// from the repository (Repository::actions()), it runs git the way the repository does;
/// synchronous, off the UI thread.
class RepositoryActions : public RepositoryCommit,
                          public RepositoryResolve,
                          public RepositoryBranchActions,
                          public RepositoryFileActions {
public:
    /// Each answer about the repository's programs holds for every run of this object, whichever
    /// part runs it: one action asks once (RepositoryContext::answerOncePerAction); make one for
    /// each action.
    explicit RepositoryActions(::RepositoryContext context) : RepositoryActions(OneAction(std::move(context))) {}

private:
    /// The context every part is made from, its answers shared by all of them.
    struct OneAction {
        explicit OneAction(::RepositoryContext made) : context(std::move(made)) { context.answerOncePerAction(); }
        ::RepositoryContext context;
    };
    explicit RepositoryActions(const OneAction &one)
        : RepositoryCommit(one.context), RepositoryResolve(one.context), RepositoryBranchActions(one.context),
          RepositoryFileActions(one.context)
    {
    }
};
