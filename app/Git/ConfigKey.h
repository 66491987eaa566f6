#pragma once

#include <QByteArray>
#include <optional>

/// A key of `git config --list` cut where git cuts it: section and variable are lower-cased by
/// git; a name keeps its case and may itself hold dots, so it is everything between the first
/// and the last dot ("remote.my.origin.url": section "remote", name "my.origin", variable "url").
struct ConfigKey {
    QByteArray section;
    QByteArray name;
    QByteArray variable;
    bool hasName = false;

    /// nullopt for a key without a dot (no section and variable).
    static std::optional<ConfigKey> split(const QByteArray &key)
    {
        const qsizetype first = key.indexOf('.');
        const qsizetype last = key.lastIndexOf('.');
        if (first < 0)
            return std::nullopt;
        ConfigKey parts{key.left(first), {}, key.mid(last + 1), first != last};
        if (parts.hasName)
            parts.name = key.mid(first + 1, last - first - 1);
        return parts;
    }
};
