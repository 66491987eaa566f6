#pragma once

#include "Git/GitOutcome.h"
#include "Git/RepositoryValues.h"

#include <QString>
#include <QStringList>

class RepositoryContext;

/// What git stopped in, as every action part needs to know it: a commit finishes an operation,
/// a switch refuses to start inside one, a step resumes it. Read from the context alone, so the
/// parts share these without knowing each other.
namespace GitOperations {

/// The operation under way in the repository's git folder, the one the user has to finish named first.
GitOperation inProgress(const RepositoryContext &context);
/// "A rebase is in progress", and so on; "" for none.
QString text(GitOperation operation);
/// The git command that finishes or drops it ("rebase", "cherry-pick"); "" for none.
QString command(GitOperation operation);
/// The paths the index holds unmerged, each once, in order.
GitOutcome<QStringList> unmergedPaths(const RepositoryContext &context);
/// A user's step of an operation (continue, skip, abort), with no editor to wait on.
GitOutcome<> runWithoutEditor(const RepositoryContext &context, const QStringList &args);

} // namespace GitOperations
