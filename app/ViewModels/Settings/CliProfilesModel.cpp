/*
 * Offers the CLI's colour profile, its two colours and its font size for editing, with the
 * preferences as the only store: getters read them afresh and setters write straight to them. A
 * Preferences::changed for one of the four keys is passed on as changed(). Choosing a profile
 * copies its colours into the separate colour keys, so the colours read back come from those keys
 * and not from the profile table.
 */
#include "CliProfilesModel.h"

#include "Extensions/ColorAdaptive.h"
#include "ViewModels/Terminal/CliAppearance.h"
#include "Services/PreferenceDefaults.h"
#include "Services/Preferences.h"

#include <limits>

using CliAppearance::kBackgroundKey;
using CliAppearance::kFontSizeKey;
using CliAppearance::kProfileKey;
using CliAppearance::kTextKey;

const QList<CliProfilesModel::Profile> &CliProfilesModel::profiles()
{
    // Row order matters, as profileIndex() returns positions in this list. The empty colours of
    // "custom" mark it as a profile that brings none of its own.
    static const QList<Profile> table{
        {QStringLiteral("green"), QStringLiteral("Classic Green"), QStringLiteral("#00FF00"), QStringLiteral("#0D0D0D")},
        {QStringLiteral("amber"), QStringLiteral("Amber"), QStringLiteral("#FFB000"), QStringLiteral("#1A0F00")},
        {QStringLiteral("blue"), QStringLiteral("Blue"), QStringLiteral("#00BFFF"), QStringLiteral("#000033")},
        {QStringLiteral("white"), QStringLiteral("White on Black"), QStringLiteral("#FFFFFF"), QStringLiteral("#000000")},
        {QStringLiteral("matrix"), QStringLiteral("Matrix"), QStringLiteral("#00FF41"), QStringLiteral("#0D0D0D")},
        {QStringLiteral("solarized"), QStringLiteral("Solarized Dark"), QStringLiteral("#839496"), QStringLiteral("#002B36")},
        {QStringLiteral("custom"), QStringLiteral("Custom"), QString(), QString()},
    };
    return table;
}

const QStringList &CliProfilesModel::previewLines()
{
    static const QStringList lines{QStringLiteral("[claude]> Execute the instructions in spec.md"),
                                   QStringLiteral("Processing..."), QStringLiteral("✅ Command copied to clipboard")};
    return lines;
}

CliProfilesModel::CliProfilesModel(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == kProfileKey || key == kTextKey || key == kBackgroundKey || key == kFontSizeKey)
            Q_EMIT changed();
    });
}

QString CliProfilesModel::profile() const { return PreferenceDefaults::text(m_prefs, kProfileKey); }

int CliProfilesModel::profileIndex() const
{
    const QString name = profile();
    for (qsizetype i = 0; i < profiles().size(); ++i)
        if (profiles()[i].name == name)
            return int(i);
    // A stored name that matches no row has no position; "matrix", for comparison, gives 4.
    return -1;
}

void CliProfilesModel::chooseProfile(const QString &name)
{
    m_prefs.setValue(kProfileKey, name);
    applyProfile(profile());
}

void CliProfilesModel::applyProfile(const QString &name)
{
    for (const Profile &p : profiles()) {
        // "custom" matches by name but is skipped for its empty text colour, so the loop ends
        // without a write and the current colours stay. "amber" writes #FFB000 and #1A0F00.
        if (p.name != name || p.textColor.isEmpty())
            continue;
        m_prefs.setValue(kTextKey, p.textColor);
        m_prefs.setValue(kBackgroundKey, p.backgroundColor);
        return;
    }
}

bool CliProfilesModel::showsCustomColors() const { return profile() == QLatin1String("custom"); }

QColor CliProfilesModel::textColor() const { return colorFromHex(PreferenceDefaults::text(m_prefs, kTextKey)); }

QColor CliProfilesModel::backgroundColor() const
{
    return colorFromHex(PreferenceDefaults::text(m_prefs, kBackgroundKey));
}

void CliProfilesModel::setTextColor(const QColor &color)
{
    // A colour that has no hex form is replaced by the key's default. The profile key is left
    // alone.
    m_prefs.setValue(kTextKey, colorToHex(color).value_or(PreferenceDefaults::of(kTextKey).toString()));
}

void CliProfilesModel::setBackgroundColor(const QColor &color)
{
    m_prefs.setValue(kBackgroundKey, colorToHex(color).value_or(PreferenceDefaults::of(kBackgroundKey).toString()));
}

double CliProfilesModel::fontSize() const
{
    // real() already answers the default for a value that is no finite number.
    const double size = PreferenceDefaults::real(m_prefs, kFontSizeKey);
    // Zero and negative sizes are finite, so they get past real() and are replaced here.
    return size > 0 ? size : PreferenceDefaults::of(kFontSizeKey).toDouble();
}

int CliProfilesModel::sliderValue() const
{
    // Bounds only the value returned: a stored size beyond the limits stays stored, and fontSize()
    // still returns it. A fraction is cut off.
    return int(qBound(double(kMinFontSize), fontSize(), double(kMaxFontSize)));
}

QString CliProfilesModel::fontSizeText() const
{
    // A size from an imported file may be far beyond what an int holds; show the largest one.
    const double whole = qMin(fontSize(), double(std::numeric_limits<int>::max()));
    // The cap has to come before the cast, since converting a double too large for int is
    // undefined. The cast truncates: 13.9 reads "13 pt".
    return QStringLiteral("%1 pt").arg(int(whole));
}

void CliProfilesModel::setFontSize(int points)
{
    m_prefs.setValue(kFontSizeKey, double(qBound(kMinFontSize, points, kMaxFontSize)));
}

#include "moc_CliProfilesModel.cpp"
