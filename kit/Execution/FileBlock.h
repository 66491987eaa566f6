#pragma once

#include <QList>
#include <QString>

/// One file a reply asks to write: a fenced block opened by "```file:" + path on its own line.
struct FileBlock {
    QString path;     ///< as written after "file:"; trailing spaces kept, the CR of a CRLF line end not
    QString content;  ///< exactly as written, with the line end before the closing fence

    /// Every block of `reply`, in order. A block's content cannot hold a backtick: three in a
    /// row close it, and a single one or a pair leave it unmatched (nothing of it is taken).
    static QList<FileBlock> parseAll(const QString &reply);

    friend bool operator==(const FileBlock &, const FileBlock &) = default;
};
