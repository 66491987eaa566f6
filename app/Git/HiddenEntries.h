#pragma once

#include "Models/FileItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// The index entries git's own status passes over (skip-worktree, assume-unchanged), and how
/// their files compare with the index. Pure: the reads are Repository's.
namespace HiddenEntries {

/// The entries of `git ls-files -v -z` output whose tag carries either bit: relative path ->
/// bits. A name that is not UTF-8 keeps its bytes (FileName).
QHash<QString, HiddenFromStatus> parseTags(const QByteArray &lsFilesVZ);

/// Of `tagged`, those at or below a path of `scope` (relative; an empty scope holds every one),
/// in path order.
QStringList within(const QHash<QString, HiddenFromStatus> &tagged, const QStringList &scope);

/// One entry of `git ls-files -s -z` output.
struct IndexEntry {
    QByteArray mode;
    QByteArray id;
};
/// The stage-0 entries of `git ls-files -s -z` output by relative path.
QHash<QString, IndexEntry> parseStage(const QByteArray &lsFilesSZ);

/// The paths git may be handed in one argument list: a long list goes in pieces.
QList<QStringList> inPieces(const QStringList &paths, qsizetype piece = 500);

} // namespace HiddenEntries
