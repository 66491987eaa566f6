#pragma once

#include <QtGlobal>

/// Which way a repository operation failed: the kind a failed GitOutcome carries
/// (GitFailure::kind). The repository core words nothing by kind; the failure's text and
/// detail say what happened.
enum class RepositoryError : quint8 {
    gitError,    ///< git failed or could not be started; the text says which, with git's words
    notOpen,     ///< an operation other than open() and getRemoteURL() before a successful open()
    invalidPath, ///< open() found no Git working tree at the folder
    /// open() found a working tree outside the chosen folder that no yes on record covers: the
    /// failure carries the question to ask (GitFailure::question), and a yes opens it next time
    workTreeElsewhere,
};
