#pragma once

#include "Extensions/NamedColor.h"

#include <QHash>
#include <QIcon>
#include <QString>

/// The small symbol and its colour that mark a file in the file tree.
struct FileIcon {
    QString systemName; ///< symbol name, drawn through Icons
    NamedColor color = NamedColor::gray;

    bool operator==(const FileIcon &other) const = default;
};

/// Chooses a file's icon from one fixed table keyed by lower-cased extension or whole
/// file name. Built once; lookups are thread-safe (the table is never changed).
class FileIconProvider {
public:
    /// Builds the table; whoever draws file rows keeps one.
    FileIconProvider();

    /// The icon of the file at `path` (an absolute path or just a file name); never fails.
    /// The lower-cased whole name is looked up first, then the lower-cased extension (the text
    /// after the last "."; ".gitignore" has the extension "gitignore"; no extension finds the
    /// default entry), then a few special names; otherwise the default "doc" in gray.
    FileIcon icon(const QString &path) const;

    /// The same icon drawn at `size` by `size` pixels in its colour for the given appearance.
    QIcon iconImage(const QString &path, int size, bool darkAppearance) const;

    /// The default entry, given for names that match nothing.
    static FileIcon defaultIcon();

private:
    QHash<QString, FileIcon> m_map;
};
