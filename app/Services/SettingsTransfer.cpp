#include "SettingsTransfer.h"

#include "PreferenceDefaults.h"
#include "Preferences.h"

#include "Platform/FileAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace SettingsTransfer {

namespace {

// Settings files are small; anything larger than this is not one.
constexpr qint64 kMaxSettingsFile = 4 * 1024 * 1024;

// Settings the user sets that have no entry in the defaults table, with a value of their type.
const QList<PreferenceDefaults::Entry> &extraKeys()
{
    static const QList<PreferenceDefaults::Entry> keys{
        {QStringLiteral("gitUserName"), QString()},
        {QStringLiteral("gitUserEmail"), QString()},
        {QStringLiteral("gitDefaultRemoteURL"), QString()},
        {QStringLiteral("ZeltoDriveGitHubUsername"), QString()},
        {QStringLiteral("ZeltoDrivePath"), QString()},
        {QStringLiteral("OperationMode"), QString()},
        {QStringLiteral("selectedGPTProvider"), QString()},
        {QStringLiteral("showTipsOnStartup"), true},
    };
    return keys;
}

// The type a known setting's value must have; an invalid QVariant for a name that is not one.
QVariant typeOf(const QString &key)
{
    const QVariant def = PreferenceDefaults::of(key);
    if (def.isValid())
        return def;
    for (const PreferenceDefaults::Entry &entry : extraKeys())
        if (entry.key == key)
            return entry.value;
    return {};
}

// A name from the file as it is shown: quoted and escaped when it holds anything but letters,
// digits and a few separators, so a name cannot pass itself off as another line of the list.
QString shownName(const QString &key)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,80}$"));
    if (plain.match(key).hasMatch())
        return key;
    const QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact));
    return quoted.mid(1, quoted.size() - 2);
}

// The store collapses repeated slashes in a name and drops leading and trailing ones, so such
// a name would be stored under another key than the one checked here ("/tabWidth" as
// "tabWidth", past the type check of the known key).
bool storedUnchanged(const QString &key)
{
    return !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/')) && !key.contains(QStringLiteral("//"));
}

bool isFiniteNumber(const QJsonValue &v) { return v.isDouble() && qIsFinite(v.toDouble()); }

// Walks a value for what JSON and the store cannot hold; returns why, or nullopt.
std::optional<QString> unstorable(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("no value (null)");
    if (v.isDouble() && !qIsFinite(v.toDouble()))
        return QStringLiteral("not a finite number");
    if (v.isArray()) {
        for (const QJsonValue &item : v.toArray())
            if (auto why = unstorable(item))
                return why;
    } else if (v.isObject()) {
        const QJsonObject object = v.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (auto why = unstorable(it.value()))
                return why;
    }
    return std::nullopt;
}

// The key's expected type, checked against the member; returns why it does not fit.
std::optional<QString> wrongType(const QString &key, const QJsonValue &v)
{
    const QVariant def = typeOf(key);
    switch (def.typeId()) {
    case QMetaType::Bool:
        return v.isBool() ? std::nullopt : std::optional<QString>(QStringLiteral("expected true or false"));
    case QMetaType::Int: {
        const double d = v.toDouble();
        if (isFiniteNumber(v) && d == std::floor(d) && qAbs(d) <= std::numeric_limits<int>::max())
            return std::nullopt;
        return QStringLiteral("expected a whole number");
    }
    case QMetaType::Double:
        return isFiniteNumber(v) ? std::nullopt : std::optional<QString>(QStringLiteral("expected a number"));
    default:
        return v.isString() ? std::nullopt : std::optional<QString>(QStringLiteral("expected text"));
    }
}

// A stored value as the export writes it; nullopt, with the reason, when it has no JSON form.
std::optional<QJsonValue> exportedForm(QVariant value, QString *why)
{
    if (value.typeId() == QMetaType::QByteArray) {
        // Bytes that hold a JSON document travel as that document's text.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(value.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError) {
            *why = QStringLiteral("binary data");
            return std::nullopt;
        }
        value = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    }
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (const std::optional<QString> reason = unstorable(json)) {
        *why = *reason;
        return std::nullopt;
    }
    return json;
}

QVariant storedForm(const QString &key, const QJsonValue &v)
{
    const QVariant def = PreferenceDefaults::of(key);
    if (def.typeId() == QMetaType::Int)
        return static_cast<int>(v.toDouble());
    if (def.typeId() == QMetaType::Double)
        return v.toDouble();
    return v.toVariant();
}

} // namespace

QString defaultFileName() { return QStringLiteral("ZeltoWorks-settings.json"); }

bool isSecretKey(const QString &key)
{
    // Names that say "token" about something other than a credential.
    static const QStringList harmless{QStringLiteral("token_usage_data"), QStringLiteral("usePersonalAccessToken"),
                                      QStringLiteral("hasGitHubToken")};
    if (harmless.contains(key))
        return false;
    const QString lower = key.toLower();
    for (const char *marker : {"token", "apikey", "api_key", "password", "secret"})
        if (lower.contains(QLatin1String(marker)))
            return true;
    return false;
}

ExportResult exportJson(const Preferences &prefs)
{
    ExportResult result;
    QJsonObject object;
    // Every setting of the table, also one at its default, so the file restores the defaults
    // too; of the others, the ones the user has set. What is not a setting (window places,
    // history, usage counts, trust given on this machine) stays here.
    QList<std::pair<QString, QVariant>> settings;
    for (const PreferenceDefaults::Entry &entry : PreferenceDefaults::all()) {
        const QVariant stored = prefs.value(entry.key);
        settings.append({entry.key, stored.isValid() && !wrongType(entry.key, QJsonValue::fromVariant(stored))
                                        ? stored
                                        : entry.value});
    }
    for (const PreferenceDefaults::Entry &entry : extraKeys())
        if (prefs.contains(entry.key))
            settings.append({entry.key, prefs.value(entry.key)});
    for (const auto &[key, value] : settings) {
        if (isSecretKey(key)) {
            result.skipped << key + QStringLiteral(": a secret belongs in the secret store");
            continue;
        }
        QString why;
        const std::optional<QJsonValue> json = exportedForm(value, &why);
        if (!json) {
            result.skipped << key + QStringLiteral(": ") + why;
            continue;
        }
        object.insert(key, *json);
    }
    result.json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return result;
}

std::optional<QString> exportToFile(const Preferences &prefs, const QString &path, QStringList *skipped)
{
    ExportResult result = exportJson(prefs);
    if (skipped)
        *skipped = result.skipped;
    return FileAccess::writeAtomically(path, result.json);
}

ImportPlan planImport(const QByteArray &json)
{
    ImportPlan plan;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        plan.error = QStringLiteral("The file is not valid JSON (%1 at offset %2).")
                         .arg(error.errorString())
                         .arg(error.offset);
        return plan;
    }
    if (!doc.isObject()) {
        plan.error = QStringLiteral("The file holds no settings: it must be one JSON object of setting names and values.");
        return plan;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        std::optional<QString> why;
        if (isSecretKey(key))
            why = QStringLiteral("secrets are not imported");
        // Only the settings this program has are taken: a name it does not know would be
        // stored where nothing shows it, for whatever reads that name later.
        else if (!typeOf(key).isValid() || !storedUnchanged(key)) {
            plan.ignored << shownName(key);
            continue;
        } else if ((why = unstorable(it.value())))
            ;
        else
            why = wrongType(key, it.value());
        if (why)
            plan.skipped << shownName(key) + QStringLiteral(": ") + *why;
        else
            plan.values.append({key, storedForm(key, it.value())});
    }
    return plan;
}

ImportPlan planImportFromFile(const QString &path)
{
    ImportPlan plan;
    const FileAccess::ReadResult read = FileAccess::readRegularFile(path, kMaxSettingsFile + 1);
    if (!read.ok() && read.status != FileAccess::ReadResult::Status::tooLarge) {
        plan.error = QStringLiteral("The file could not be read: %1").arg(read.error);
        return plan;
    }
    if (read.bytes.size() > kMaxSettingsFile) {
        plan.error = QStringLiteral("The file is too large to be a settings file.");
        return plan;
    }
    return planImport(read.bytes);
}

ImportPlan leaveOutUnchanged(ImportPlan plan, const Preferences &prefs)
{
    QList<std::pair<QString, QVariant>> changing;
    for (auto &entry : plan.values) {
        QString why;
        const QVariant def = PreferenceDefaults::of(entry.first);
        const std::optional<QJsonValue> current = prefs.contains(entry.first) ? exportedForm(prefs.value(entry.first), &why)
            : def.isValid()                                                 ? std::optional(QJsonValue::fromVariant(def))
                                                                            : std::nullopt;
        // Numbers compare by value, so 6 and 6.0 are one whole number, as the store keeps it.
        if (current && *current == QJsonValue::fromVariant(entry.second))
            plan.unchanged << entry.first;
        else
            changing.append(std::move(entry));
    }
    plan.values = std::move(changing);
    return plan;
}

std::optional<QString> reachOf(const QString &key)
{
    static const QStringList commandLine{QStringLiteral("claudeCodeParameters"), QStringLiteral("zeltoCLIParameters"),
                                         QStringLiteral("anthropicAPIParameters"), QStringLiteral("openAIAPIParameters"),
                                         QStringLiteral("grokAPIParameters"), QStringLiteral("externalMergeTool")};
    if (commandLine.contains(key))
        return QStringLiteral("goes on a command line this program runs");
    if (key == QLatin1String("launchAtStartup"))
        return QStringLiteral("starts ZeltoWorks when you log in");
    return std::nullopt;
}

QString summary(const ImportPlan &plan)
{
    // Every change is listed whole, the ones that reach a command line or the login first:
    // the dialog scrolls, so nothing is left out to make the list short.
    const auto line = [](const QString &key, const QVariant &value) {
        // As JSON, so text shows its quotes and a line break or control character shows as an
        // escape instead of hiding the rest of the line.
        QString shown = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(
            QJsonDocument::Compact));
        shown = shown.mid(1, shown.size() - 2);
        return key + QStringLiteral(": ") + shown;
    };
    QStringList marked;
    QStringList lines;
    for (const auto &[key, value] : plan.values) {
        if (const std::optional<QString> reach = reachOf(key))
            marked << QStringLiteral("\u26A0 ") + line(key, value) + QStringLiteral("\n    (this setting %1)").arg(*reach);
        else
            lines << line(key, value);
    }
    QString text;
    if (plan.values.isEmpty())
        text = QStringLiteral("Nothing would change: every setting in the file already has that value.");
    else
        text = (plan.values.size() == 1 ? QStringLiteral("This setting will be replaced:\n")
                                        : QStringLiteral("These %1 settings will be replaced:\n").arg(plan.values.size()))
            + (marked + lines).join(QLatin1Char('\n'));
    if (!plan.values.isEmpty() && !plan.unchanged.isEmpty())
        text += plan.unchanged.size() == 1
            ? QStringLiteral("\n\n1 other setting already has the file's value.")
            : QStringLiteral("\n\n%1 other settings already have the file's values.").arg(plan.unchanged.size());
    if (!plan.skipped.isEmpty())
        text += QStringLiteral("\n\nNot imported:\n") + plan.skipped.join(QLatin1Char('\n'));
    if (!plan.ignored.isEmpty())
        text += QStringLiteral("\n\nIgnored, not settings of ZeltoWorks:\n") + plan.ignored.join(QLatin1Char('\n'));
    return text;
}

ImportReport apply(Preferences &prefs, const ImportPlan &plan)
{
    ImportReport report;
    report.error = plan.error;
    report.skipped = plan.skipped;
    report.unchanged = plan.unchanged;
    report.ignored = plan.ignored;
    if (plan.error)
        return report;
    for (const auto &[key, value] : plan.values) {
        prefs.setValue(key, value);
        report.applied << key;
    }
    if (!report.applied.isEmpty())
        prefs.sync();
    return report;
}

ImportReport importJson(Preferences &prefs, const QByteArray &json)
{
    return apply(prefs, leaveOutUnchanged(planImport(json), prefs));
}

ImportReport importFromFile(Preferences &prefs, const QString &path)
{
    return apply(prefs, leaveOutUnchanged(planImportFromFile(path), prefs));
}

QString describe(const ImportReport &report)
{
    if (report.error)
        return QStringLiteral("Nothing was imported. ") + *report.error;
    QString text;
    if (report.applied.isEmpty() && !report.unchanged.isEmpty())
        text = QStringLiteral("Nothing was changed: every setting in the file already had that value.");
    else if (report.applied.isEmpty())
        text = QStringLiteral("Nothing was imported.");
    else
        text = report.applied.size() == 1 ? QStringLiteral("Imported 1 setting.")
                                          : QStringLiteral("Imported %1 settings.").arg(report.applied.size());
    if (!report.skipped.isEmpty())
        text += QStringLiteral("\nSkipped %1:\n").arg(report.skipped.size()) + report.skipped.join(QLatin1Char('\n'));
    if (!report.ignored.isEmpty())
        text += QStringLiteral("\nIgnored %1, not settings of ZeltoWorks:\n").arg(report.ignored.size())
            + report.ignored.join(QLatin1Char('\n'));
    return text;
}

void reset(Preferences &prefs)
{
    for (const QString &key : prefs.allKeys())
        prefs.remove(key);
    prefs.sync();
}

} // namespace SettingsTransfer
