#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class Preferences;

/// The one default of every preference key that more than one place reads.
///
/// Readers never spell a default of their own: they ask here, so the settings sheet, the
/// features that act on a key and the start-up seeding can never disagree about what an
/// absent key means. A stored value of another type than the default's reads as the default.
namespace PreferenceDefaults {

struct Entry {
    QString key;
    QVariant value; ///< its type is the key's type (bool, int, double, QString)
};

/// Every key with a default, in the order the settings sheet shows them.
const QList<Entry> &all();

/// The default of `key`; an invalid QVariant for a key without one.
QVariant of(const QString &key);

/// The stored value of `key` when it has the default's type, else the default.
bool boolean(const Preferences &prefs, const QString &key);
int integer(const Preferences &prefs, const QString &key);
double real(const Preferences &prefs, const QString &key);
QString text(const Preferences &prefs, const QString &key);

} // namespace PreferenceDefaults
