/*
 * Builds the editors' drawing options from the stored preferences and tells which preference keys
 * feed them, both from the same three names.
 */
#include "EditorOptions.h"

#include "Services/PreferenceDefaults.h"
#include "ViewModels/Settings/SettingsViewModel.h"

#include <QtGlobal>

namespace {

const QString kLineNumbers = QStringLiteral("showLineNumbers");
const QString kHighlight = QStringLiteral("highlightCurrentLine");
const QString kTabWidth = QStringLiteral("tabWidth");

} // namespace

EditorOptions EditorOptions::from(const Preferences &prefs)
{
    EditorOptions options;
    options.showLineNumbers = PreferenceDefaults::boolean(prefs, kLineNumbers);
    options.highlightCurrentLine = PreferenceDefaults::boolean(prefs, kHighlight);
    // An imported file may hold any number; the editor takes what the stepper could have set.
    options.tabWidth = qBound(SettingsViewModel::kMinTabWidth, PreferenceDefaults::integer(prefs, kTabWidth),
                              SettingsViewModel::kMaxTabWidth);
    return options;
}

bool EditorOptions::isOptionKey(const QString &key)
{
    // A key that from() reads belongs here too: EditorSettings emits optionsChanged() just for the
    // keys accepted here, so an open editor would miss a change to any other.
    return key == kLineNumbers || key == kHighlight || key == kTabWidth;
}
