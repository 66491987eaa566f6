#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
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

/// Every stored preference as JSON. Text that is itself a JSON document stays text, so it
/// reads back unchanged; values JSON cannot hold (non-finite numbers, raw bytes) are skipped.
ExportResult exportJson(const Preferences &prefs);

/// Writes exportJson() to `path` atomically. Returns the reason on failure.
std::optional<QString> exportToFile(const Preferences &prefs, const QString &path, QStringList *skipped = nullptr);

struct ImportReport {
    std::optional<QString> error; ///< the file as a whole was refused; nothing was stored
    QStringList applied;          ///< keys stored, in file order
    QStringList skipped;          ///< "key: reason" for members that were not stored
};

/// Stores each member of a JSON object as a preference. A key the program knows must carry its
/// type (whole numbers for whole-number keys); any value must be finite and not null. A document
/// that is not one JSON object is refused whole.
ImportReport importJson(Preferences &prefs, const QByteArray &json);

/// Reads `path` (a regular file, size-capped) and imports it.
ImportReport importFromFile(Preferences &prefs, const QString &path);

/// One user-facing sentence or two about an import.
QString describe(const ImportReport &report);

/// Removes every stored preference; each reader falls back to its default.
void reset(Preferences &prefs);

} // namespace SettingsTransfer
