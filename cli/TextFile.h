#pragma once

#include <QString>

/// Reading a whole text file given on the command line.
struct TextFile {
    /// The file's text: UTF-8 (or UTF-16/32 with a byte-order mark); bytes that are not valid
    /// UTF-8 are read as Latin-1 rather than lost. Only a regular file is read, never one of
    /// the system's /proc, /sys or /dev, and a named symbolic link only when its real location
    /// stays inside the folder that holds it: a name in a stranger's folder must not send a
    /// key or the process's environment away. Throws ToolError naming the path as given and
    /// the reason when the file cannot be read.
    static QString read(const QString &path);
};
