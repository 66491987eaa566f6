#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class Preferences;

/// The look that the terminal panel and the console share, read from the preferences at each
/// use so that a change shows in what is drawn next. A stored colour that is not a colour reads
/// as the default one.
namespace CliAppearance {

/// The preference keys of that look, for whoever stores them or listens for their changes.
inline const QString kProfileKey = QStringLiteral("cliProfile");
inline const QString kTextKey = QStringLiteral("cliTextColor");
inline const QString kBackgroundKey = QStringLiteral("cliBackgroundColor");
inline const QString kFontSizeKey = QStringLiteral("cliFontSize");

QColor background(const Preferences &prefs);
QColor text(const Preferences &prefs);
/// Error text is this red whatever the text colour is.
QColor error();
/// The fixed-width system font at the stored size (12 points when none, zero or negative).
QFont font(const Preferences &prefs);

} // namespace CliAppearance
