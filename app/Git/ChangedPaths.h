#pragma once

#include "Git/GitOutcome.h"

#include <QSet>
#include <QString>

class RepositoryContext;

/// The paths git's status lists as changed (an untracked folder as the folder), relative to
/// the working tree: what a revert or a switch cut short asks about before it touches a file.
struct ChangedPaths {
    QSet<QString> paths;
    /// Whether `path` (relative) is one of them or lies in an untracked folder listed.
    bool contains(QString path) const;

    static GitOutcome<ChangedPaths> of(const RepositoryContext &context);
};
