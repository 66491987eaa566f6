#pragma once

#include "Git/GitOutcome.h"

#include <QStringList>

class RepositoryContext;

/// The old paths of the staged renames whose new path is in `paths` (relative): a revert or an
/// unstage brings a rename back whole.
GitOutcome<QStringList> stagedRenameSources(const RepositoryContext &context, const QStringList &paths);
