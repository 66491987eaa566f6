#pragma once

#include <QString>

class Preferences;

/// How the editors draw their text, as the settings sheet's Appearance tab chose it: the line
/// numbers, the current line's highlight and the width of a tab. Every editor shows the same,
/// and follows a change at once.
struct EditorOptions {
    bool showLineNumbers = true;
    bool highlightCurrentLine = true;
    int tabWidth = 4; ///< in spaces, within the range the sheet offers

    /// The stored choices (each key's default when absent or of another type).
    static EditorOptions from(const Preferences &prefs);
    /// True for the preference keys the options are read from.
    static bool isOptionKey(const QString &key);

    bool operator==(const EditorOptions &) const = default;
};
