// A settings file anyone may hand the user, imported. Whatever it holds: the plan refuses
// secrets and names the store would rewrite, the summary shows every value it will store, the
// store then holds exactly those values, and an export of them imports them back.
#include "FuzzCheck.h"

#include <Services/Preferences.h>
#include <Services/SettingsTransfer.h>

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

// The most values the summary lists by name; it counts the rest.
constexpr qsizetype kListed = 40;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));

    const SettingsTransfer::ImportPlan plan = SettingsTransfer::planImport(json);
    ZW_FUZZ_CHECK(!plan.error || (plan.values.isEmpty() && plan.skipped.isEmpty()), "a refused file that stores values");
    QSet<QString> keys;
    for (const auto &[key, value] : plan.values) {
        ZW_FUZZ_CHECK(!key.isEmpty(), "a value without a name accepted");
        ZW_FUZZ_CHECK(!SettingsTransfer::isSecretKey(key), "a secret accepted");
        ZW_FUZZ_CHECK(!key.startsWith(u'/') && !key.endsWith(u'/') && !key.contains(u"//"),
                      "a name the store rewrites accepted");
        ZW_FUZZ_CHECK(value.isValid(), "an accepted value that is no value");
        ZW_FUZZ_CHECK(!keys.contains(key), "one name accepted twice");
        keys.insert(key);
    }
    if (plan.error)
        return 0;
    const QString summary = SettingsTransfer::summary(plan);
    for (qsizetype i = 0; i < qMin(plan.values.size(), kListed); ++i)
        ZW_FUZZ_CHECK(summary.contains(plan.values.at(i).first + QStringLiteral(": ")), "a value stored but not shown");

    const QString file = folder.filePath(QStringLiteral("preferences.json"));
    QFile::remove(file);
    Preferences prefs(file);
    const SettingsTransfer::ImportReport report = SettingsTransfer::apply(prefs, plan);
    ZW_FUZZ_CHECK(report.applied.size() == plan.values.size(), "a planned value not stored");
    ZW_FUZZ_CHECK(QSet<QString>(report.applied.begin(), report.applied.end()) == keys, "stored other names than shown");
    const QStringList stored = prefs.allKeys();
    ZW_FUZZ_CHECK(QSet<QString>(stored.begin(), stored.end()) == keys, "the store holds other names");
    for (const auto &[key, value] : plan.values)
        ZW_FUZZ_CHECK(prefs.value(key) == value, "the store holds another value than shown");

    const SettingsTransfer::ExportResult exported = SettingsTransfer::exportJson(prefs);
    const SettingsTransfer::ImportPlan again = SettingsTransfer::planImport(exported.json);
    ZW_FUZZ_CHECK(!again.error && again.skipped.isEmpty(), "an export that does not import back");
    // An export holds every setting of the table, so it brings back at least what was imported.
    QSet<QString> back;
    for (const auto &[key, value] : again.values)
        back.insert(key);
    for (const auto &[key, value] : plan.values) {
        bool skipped = false;
        for (const QString &line : exported.skipped)
            skipped = skipped || line.startsWith(key + QStringLiteral(": "));
        ZW_FUZZ_CHECK(back.contains(key) || skipped, "an export that lost a value");
    }
    return 0;
}
