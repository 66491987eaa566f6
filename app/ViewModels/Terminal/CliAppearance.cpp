/*
 * Turns stored preference values into a font and colours that can be drawn with.
 */
#include "CliAppearance.h"

#include "Services/Preferences.h"

#include <QFontDatabase>

namespace {
QColor colourFrom(const Preferences &prefs, const QString &key, const QString &fallback)
{
    const QColor colour = QColor::fromString(prefs.stringValue(key, fallback));
    // Text that fromString cannot parse, such as "12 monkeys", gives an invalid colour; the
    // fallback is then parsed unchecked, so it must itself be valid.
    return colour.isValid() ? colour : QColor::fromString(fallback);
}
}

namespace CliAppearance {

QColor background(const Preferences &prefs)
{
    return colourFrom(prefs, kBackgroundKey, QStringLiteral("#0D0D0D"));
}

QColor text(const Preferences &prefs)
{
    return colourFrom(prefs, kTextKey, QStringLiteral("#00FF00"));
}

QColor error()
{
    return QColor(0xFF, 0, 0);
}

QFont font(const Preferences &prefs)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const double size = prefs.doubleValue(kFontSizeKey, 12);
    // setPointSizeF refuses sizes of zero or below, so a stored -3 becomes 12.
    result.setPointSizeF(size > 0 ? size : 12);
    return result;
}

} // namespace CliAppearance
