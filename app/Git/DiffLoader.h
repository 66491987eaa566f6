#pragma once

#include "Git/DiffSource.h"

#include <QByteArray>
#include <QString>
#include <stop_token>

/// Loads a file's current text and its diff and parses them. Blocking (reads the file and runs
/// git through `getDiff`): call it off the UI thread and apply the result on the main thread.
class DiffLoader {
public:
    DiffLoader() = delete;

    /// Where a diff comes from (DiffSource).
    using GetDiff = DiffSource;

    /// Without `getDiff` (no open repository) the result has no processed diff. The current
    /// text is read only from a regular file inside the working tree (a link gives where it
    /// points, as git shows it), within FileAccess's cap (a file that is not
    /// valid UTF-8 is read as ISO Latin 1); a FIFO, socket or device (also behind a link) is
    /// not read and gives an errorMessage saying what it is. A missing file (deleted) or a
    /// folder (a submodule) has no text but still gets its diff. A diff that git could not
    /// express in lines (binary; an untracked file too large or not a regular file) gives
    /// a notice and no lines, or an errorMessage when there is no diff text at all. When
    /// `getDiff` fails, the result carries its text and no processed diff, and keeps
    /// `previous`'s diff text. `stop` is handed to `getDiff`.
    static DiffLoadResult load(const QString &path, const GetDiff &getDiff, const DiffLoadResult &previous = {},
                               std::stop_token stop = {});

    /// `bytes` as UTF-8, or as ISO Latin 1 when they are not valid UTF-8.
    static QString decodeText(const QByteArray &bytes);
};
