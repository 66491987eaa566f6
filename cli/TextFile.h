#pragma once

#include <QString>

/// Reading a whole text file given on the command line.
struct TextFile {
    /// The file's text: UTF-8 (or UTF-16/32 with a byte-order mark); bytes that are not valid
    /// UTF-8 are read as Latin-1 rather than lost. Throws ToolError naming the path as given
    /// and the system's reason when the file cannot be read.
    static QString read(const QString &path);
};
