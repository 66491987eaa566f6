/*
 * Reads the editor font and drawing options from the preferences at each call, caching neither,
 * and turns a changed preference key into the matching signal.
 */
#include "EditorSettings.h"

#include "EditorAutoSave.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"

#include <QFontDatabase>

namespace {
const QString kFontName = QStringLiteral("editorFontName");
const QString kFontSize = QStringLiteral("editorFontSize");
} // namespace

EditorSettings::EditorSettings(const Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    // m_prefs is a reference, so the preferences must outlive this object; `this` as the context
    // ends the connection with it.
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == kFontName || key == kFontSize)
            Q_EMIT fontChanged();
        if (EditorOptions::isOptionKey(key))
            Q_EMIT optionsChanged();
    });
}

QFont EditorSettings::font() const
{
    const QString family = PreferenceDefaults::text(m_prefs, kFontName);
    // An absent size reads as 0, as does a stored 0: both give the 12-point default.
    const double stored = PreferenceDefaults::real(m_prefs, kFontSize);
    // QFont quietly substitutes another font for a missing family, possibly a proportional one, so
    // the name is looked up first.
    QFont font = QFontDatabase::families().contains(family) ? QFont(family)
                                                             : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    // setPointSizeF() needs a size above zero, so a negative stored size gets the default too.
    font.setPointSizeF(stored > 0 ? stored : 12);
    return font;
}

EditorOptions EditorSettings::options() const { return EditorOptions::from(m_prefs); }

EditorAutoSave *EditorSettings::autoSave(EditorDocument &document, Clock &clock, QObject *parent) const
{
    return new EditorAutoSave(document, m_prefs, clock, parent);
}

#include "moc_EditorSettings.cpp"
