#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QList>
#include <utility>
#include <optional>

class Preferences;

/// Export, import and reset of the whole preferences store.
///
/// Secrets live in the secret store, never in preferences; a key whose name marks it as a
/// secret is still left out of an export and refused by an import, so a shared settings file
/// can neither leak one nor plant one.
namespace SettingsTransfer {

/// The default file name offered when exporting.
QString defaultFileName();

/// True for a key whose value would be a credential ("…Token", "…APIKey", "…Password", …).
bool isSecretKey(const QString &key);

struct ExportResult {
    QByteArray json;     ///< one pretty-printed JSON object, key → value
    QStringList skipped; ///< "key: reason" for values that were left out
};

/// Every setting as JSON: each key of the defaults table (its stored value, or its default),
/// then the other settings the user has set; never window places, history or usage counts.
/// Values JSON cannot hold (non-finite numbers, raw bytes) are skipped.
ExportResult exportJson(const Preferences &prefs);

/// Writes exportJson() to `path` atomically. Returns the reason on failure.
std::optional<QString> exportToFile(const Preferences &prefs, const QString &path, QStringList *skipped = nullptr);

struct ImportReport {
    std::optional<QString> error; ///< the file as a whole was refused; nothing was stored
    QStringList applied;          ///< keys stored, in file order
    QStringList skipped;          ///< "key: reason" for members that were not stored
    QStringList unchanged;        ///< keys whose stored value already was the file's
    QStringList ignored;          ///< names in the file that are not settings of this program
};

/// What an import would store, decided before anything is stored, so it can be shown first.
struct ImportPlan {
    std::optional<QString> error;              ///< the file as a whole is refused
    QList<std::pair<QString, QVariant>> values; ///< each accepted member in its stored form, in file order
    QStringList skipped;                       ///< "key: reason" for members that would not be stored
    QStringList unchanged;                     ///< accepted members the store already holds (leaveOutUnchanged)
    QStringList ignored;                       ///< names that are not settings of this program, as shown
};

/// The plan for a JSON document: each member of one JSON object that names a setting of this
/// program (the defaults table and the few settings outside it; any other name is ignored and
/// listed), carrying its type (whole numbers for whole-number keys), finite and not null. A document that is not one JSON object is refused whole. Pure.
ImportPlan planImport(const QByteArray &json);

/// Reads `path` (a regular file, size-capped, never waiting on a FIFO) and plans its import.
/// Blocking: call it off the UI thread.
ImportPlan planImportFromFile(const QString &path);

/// The plan without the values already in effect in `prefs` (the stored value, or the default
/// when none is stored; compared as the export writes them, so a file exported from this store
/// changes nothing); their keys move to `unchanged`.
ImportPlan leaveOutUnchanged(ImportPlan plan, const Preferences &prefs);

/// Why a setting needs the user's attention before it is taken from a file: it reaches a
/// command line the program runs, or starts something at login. nullopt for the others.
std::optional<QString> reachOf(const QString &key);

/// Every value a plan would store, whole, one "key: value" line each (the value as compact
/// JSON), those reachOf() names first, marked with ⚠ and the reason; then what it would skip
/// and the names it ignores, for the user to read before agreeing; with nothing to store,
/// that nothing would change.
QString summary(const ImportPlan &plan);

/// Stores a plan's values (nothing for a refused one) and says what happened.
ImportReport apply(Preferences &prefs, const ImportPlan &plan);

/// apply(leaveOutUnchanged(planImport(json))).
ImportReport importJson(Preferences &prefs, const QByteArray &json);

/// apply(leaveOutUnchanged(planImportFromFile(path))).
ImportReport importFromFile(Preferences &prefs, const QString &path);

/// One user-facing sentence or two about an import.
QString describe(const ImportReport &report);

/// Removes every stored preference; each reader falls back to its default.
void reset(Preferences &prefs);

} // namespace SettingsTransfer
